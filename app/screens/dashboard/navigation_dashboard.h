#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

struct SessionAuth;

// The navigation state of the main screen, without any widget: the current group, the
// current page of each group, and the reload counters that make a page fresh when its
// entry is chosen again more than 60 seconds after its group was last chosen.
class NavigationDashboard {
public:
    // How a page is framed in the page area.
    enum class Cadre { zoneEntiere, grandeCarte, moyenneCarte, carteFixe, carteEtroite };

    // What the page area shows for the current group and tab.
    struct Page {
        enum class Genre { ecran, enConstruction, restreint, vide };
        Genre genre = Genre::vide;
        QString ecran; // the screen's class name (Genre::ecran)
        QString cle;   // a page with a new key is a fresh screen; empty: no key
        Cadre cadre = Cadre::zoneEntiere;
        QString titre; // for the under-construction page
        bool operator==(const Page&) const = default;
    };

    static constexpr int secondesAvantRechargement = 60;

    // The groups tried for the start page, in order: 1, 11, 8, 10, 2, 12, 9.
    static const QList<int>& ordreGroupesDepart();
    // The first group of that order that the user may open; 0 when none.
    static int navIndexParDefaut(const SessionAuth& session);
    // The first sales page that the user's codes open (tables of the cash-desk mode); 0 when
    // the user holds none of them.
    static int premierTabVente(const SessionAuth& session, bool modeVenteCaisse);
    // The group's title on the main screen; empty for a number without one.
    static QString titreGroupe(int groupe);

    // The start: the default group, its reload counter at 1, and for sales its first page.
    void demarrer(const SessionAuth& session, bool modeVenteCaisse);
    void naviguerVers(int groupe, int onglet, const QDateTime& maintenant);

    int navIndex() const { return navIndex_; }
    int onglet(int groupe) const { return onglets_.value(groupe, 0); }
    int rechargements(int groupe) const { return rechargements_.value(groupe, 0); }

    Page page(const SessionAuth& session) const;

private:
    int navIndex_ = 0;
    QHash<int, int> rechargements_;
    QHash<int, QDateTime> derniereNavigation_;
    QHash<int, int> onglets_;
};
