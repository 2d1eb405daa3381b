#pragma once

#include <QException>
#include <QString>

#include <exception>
#include <stdexcept>

// Base of the failures that services throw: a French message meant for the user.
class Erreur : public std::runtime_error {
public:
    explicit Erreur(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// The French text of any exception, for a snack bar or a log line.
inline QString messageErreur(const std::exception& e)
{
    if (auto* erreur = dynamic_cast<const Erreur*>(&e)) return erreur->message();
    return QString::fromUtf8(e.what());
}

// The French text of a caught exception, looking through the wrapper that worker
// threads put around the exceptions they pass on.
inline QString messageErreur(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const QUnhandledException& enveloppe) {
        if (enveloppe.exception()) return messageErreur(enveloppe.exception());
        return QStringLiteral("Erreur inattendue.");
    } catch (const std::exception& e) {
        return messageErreur(e);
    } catch (...) {
        return QStringLiteral("Erreur inattendue.");
    }
}
