#pragma once

#include "core/data/nav_group.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class AuthService;
class MenuUtilisateur;
class NomCoupe;
class QHBoxLayout;
class QTimer;
class QToolButton;

// The clock of the menu bar: "HH:mm:ss" of the shop's clock, ticking every second.
class HorlogeBarre : public QWidget {
    Q_OBJECT

public:
    explicit HorlogeBarre(QWidget* parent = nullptr);
    QString texte() const { return texte_->text(); }
    void rafraichir();

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;

private:
    QLabel* texte_;
    QTimer* minuterie_;
};

// The bar across the top of the main screen in wide windows: one button per group that the
// user may open, each with a drop-down of its entries; the clock; the shop's name; the theme
// switch; the bell and the user menu. It owns no data: choosing an entry hands the (group,
// tab) back through `naviguer`. Nothing is shown locked: what the user may not open is absent.
//
// A drop-down is two layers over the window: a transparent barrier below the bar that
// closes it on a click, and the panel of entries under its button. While one is open, the
// pointer moving onto another group button switches to that group's drop-down.
class AppMenuBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int hauteur = 44;
    static constexpr int nombrePositions = 8;
    // The shop's name takes at most this width, and at least the smaller of this and its own.
    static constexpr int largeurNomMax = 220;
    static constexpr int largeurNomMin = 72;

    using Navigation = std::function<void(int groupe, int onglet)>;

    AppMenuBar(AuthService& auth, int groupeCourant, Navigation naviguer, std::function<void()> basculerTheme,
               bool sombre, bool modeVenteCaisse, QWidget* parent = nullptr);
    ~AppMenuBar() override;

    void setGroupeCourant(int groupe);
    void setSombre(bool sombre);

    // The group button at a position (0 to 7); nullptr when it is not shown.
    QPushButton* boutonPosition(int position) const;
    int positionOuverte() const { return positionOuverte_; }
    QWidget* panneau() const { return panneau_; }
    QWidget* barriere() const { return barriere_; }
    MenuUtilisateur* menuUtilisateur() const { return menuUtilisateur_; }
    // The groups show their icons alone (labels as tooltips): the width cannot hold the labels.
    bool groupesEnIcones() const;

    void _open(int position);
    void _close();

Q_SIGNALS:
    void changerMotDePasseDemande();
    void deconnexionDemandee();

protected:
    void paintEvent(QPaintEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void majBoutique();
    void disposer();
    void majBoutons();
    void retirerCouches();

    AuthService& auth_;
    int groupeCourant_;
    Navigation naviguer_;
    bool sombre_;
    QList<NavGroup> groupes_;
    QList<QPushButton*> boutons_; // by position; nullptr where absent
    int positionOuverte_ = -1;
    bool ouverture_ = false; // inside _open
    QPointer<QWidget> barriere_;
    QPointer<QWidget> panneau_;
    HorlogeBarre* horloge_;
    NomCoupe* boutique_;
    QToolButton* theme_;
    QToolButton* boutonNotifications_;
    MenuUtilisateur* menuUtilisateur_;
};
