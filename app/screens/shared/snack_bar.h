#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QTimer;

// A short message at the bottom of a window, gone after a few seconds or on a click. One
// at a time per window: a new message replaces the one shown.
//
//     SnackBar::afficher(this, QStringLiteral("Enregistré"));
//     SnackBar::afficher(this, message, SnackBar::Type::erreur);
class SnackBar : public QFrame {
    Q_OBJECT

public:
    enum class Type { info, succes, erreur };

    // Shows `texte` over the window that holds `contexte`; returns the bar (owned by it).
    static SnackBar* afficher(QWidget* contexte, const QString& texte, Type type = Type::info,
                              int dureeMs = 4000);

    QString texte() const;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void mousePressEvent(QMouseEvent* evenement) override;

private:
    SnackBar(QWidget* fenetre, const QString& texte, Type type, int dureeMs);
    void placer();

    QLabel* libelle_;
    QTimer* minuterie_;
};
