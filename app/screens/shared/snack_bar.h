#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QTimer;

// A short message at the bottom of a window, gone after a few seconds or on a click. One
// at a time per window: a new message replaces the one shown.
//
//     SnackBar::afficher(this, QStringLiteral("Enregistré"));
//     SnackBar::afficher(this, message, SnackBar::Type::erreur);
//     SnackBar::afficher(this, message, SnackBar::Type::succes, 6000,
//                        {{QStringLiteral("Fermer"), {}}, {QStringLiteral("Ouvrir le dossier"), ouvrir}});
class SnackBar : public QFrame {
    Q_OBJECT

public:
    // `info` on a neutral dark grey; `infoMarque` on the brand's dark blue (what the sale
    // screens tell that is neither an error nor a success).
    enum class Type { info, succes, erreur, infoMarque };

    // A text button at the right of the message: `faire` runs (when given), then the bar goes.
    struct Action {
        QString libelle;
        std::function<void()> faire;
    };

    // Shows `texte` over the window that holds `contexte`; returns the bar (owned by it).
    static SnackBar* afficher(QWidget* contexte, const QString& texte, Type type = Type::info,
                              int dureeMs = 4000, const QList<Action>& actions = {});

    QString texte() const;
    Type type() const { return type_; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void mousePressEvent(QMouseEvent* evenement) override;

private:
    SnackBar(QWidget* fenetre, const QString& texte, Type type, int dureeMs, const QList<Action>& actions);
    void placer();

    Type type_;
    QLabel* libelle_;
    int largeurActions_ = 0;
    QTimer* minuterie_;
};
