#pragma once

#include <QToolButton>

#include <functional>

class QMenu;

// The pieces that the menu bar and the narrow header share.

// The theme switch: a sun with "Mode clair" in the dark theme, a moon with "Mode sombre"
// otherwise; a press calls `basculer`.
QToolButton* creerBoutonTheme(QWidget* parent, bool sombre, const QColor& couleur, std::function<void()> basculer);
void majBoutonTheme(QToolButton* bouton, bool sombre, const QColor& couleur);

// The notification bell; its press does nothing yet.
QToolButton* creerBoutonNotifications(QWidget* parent, const QColor& couleur);

// The user menu: a round avatar that opens, `ecart` pixels below it, "Changer mot de passe"
// (action "changer_mdp") and, after a divider, "Déconnexion" (action "deconnexion").
class MenuUtilisateur : public QToolButton {
    Q_OBJECT

public:
    MenuUtilisateur(int diametre, int ecart, QWidget* parent = nullptr);
    QMenu* menuDeroulant() const { return menu_; }

Q_SIGNALS:
    void changerMotDePasse();
    void deconnexion();

private:
    QMenu* menu_;
    int ecart_;
};
