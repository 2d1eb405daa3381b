/*
 * Keeps text values by key as UTF-8 files through a DossierSecret, and turns its exceptions into
 * false or none plus a warning in the log. CopieCoffreWindows forwards the CopieSecours interface
 * to the static functions, so both routes reach the same entries.
 */
#include "core/secrets/coffre_windows.h"

#include "core/secrets/dossier_secret.h"
#include "core/utils/erreur.h"

#include <QDebug>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString prefixeCible = QStringLiteral("TARMELON/secours/");

DossierSecret entrees() { return DossierSecret(QStringLiteral("config/secours")); }

// Overwrites in place, which needs a buffer held by this QByteArray alone: begin() on shared data
// detaches and the zeros go into a new copy.
void effacer(QByteArray& octets) { std::fill(octets.begin(), octets.end(), '\0'); }

class CopieCoffreWindows : public CopieSecours {
public:
    bool ecrire(const QString& cle, const QString& valeur) override { return CoffreWindows::ecrire(cle, valeur); }
    std::optional<QString> lire(const QString& cle) override { return CoffreWindows::lire(cle); }
};

} // namespace

QString CoffreWindows::cible(const QString& cle) { return prefixeCible + cle; }

QString CoffreWindows::dossier() { return entrees().chemin(); }

bool CoffreWindows::ecrire(const QString& cle, const QString& valeur)
{
    QByteArray blob = valeur.toUtf8();
    try {
        entrees().ecrire(cle, blob);
        effacer(blob);
        return true;
    } catch (const std::exception& e) {
        effacer(blob);
        qWarning().noquote() << QStringLiteral("[Coffre] écriture \"%1\" : %2").arg(cle, messageErreur(e));
        return false;
    }
}

std::optional<QString> CoffreWindows::lire(const QString& cle)
{
    try {
        std::optional<QByteArray> blob = entrees().lire(cle);
        // A missing entry leaves here, before anything is logged.
        if (!blob) return std::nullopt;
        // A leading U+FEFF is part of the value, not a byte-order mark to drop.
        QStringDecoder utf8(QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        // decode() returns a lazy object; assigning it to a QString runs the conversion. It must
        // therefore come before the wipe, and hasError() means something only after it.
        QString texte = utf8.decode(*blob);
        effacer(*blob);
        // Caught just below, so invalid bytes end as a logged none.
        if (utf8.hasError()) throw Erreur(QStringLiteral("séquence UTF-8 invalide"));
        return texte;
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[Coffre] lecture \"%1\" : %2").arg(cle, messageErreur(e));
        return std::nullopt;
    }
}

CopieSecours& CopieSecours::coffreWindows()
{
    static CopieCoffreWindows copie;
    return copie;
}
