#pragma once

#include "core/utils/tache.h"

#include <QDate>
#include <QScopeGuard>
#include <QStackedWidget>

#include <type_traits>
#include <utility>

#include <functional>

class ChampDate;
class EchecChargement;
class QHBoxLayout;
class QLabel;
class QTableView;

// The body of a list screen: the table of the wide layout or the cards of the narrow one, the
// wait while a load runs, the text shown when nothing is listed, the failure of the last load
// (`EchecChargement`: "Chargement impossible." and "Réessayer", never the empty text). The
// screen gives it its views and tells it its state; the page shows the one view that state
// calls for. Loads started through `charger` are numbered: only the newest one's answer is
// handed back, and the wait stays until it comes; a failed one shows the failure by itself.
class PageListe : public QStackedWidget {
    Q_OBJECT

public:
    enum class Attente { barre, anneau };
    enum class Vue { table, cartes, attente, echec, vide, rien };

    explicit PageListe(QWidget* parent = nullptr, Attente attente = Attente::barre);

    // The view of the wide layout; the cards of the narrow one (none: the table at every width).
    void setTable(QWidget* table);
    void setCartes(QWidget* cartes);
    // The page of an empty list: a centred label named `nom`, or a page of the screen's own.
    QLabel* setTexteVide(const QString& texte, const QString& nom);
    void setPageVide(QWidget* page);

    void setEtroit(bool etroit);
    bool etroit() const { return etroit_; }
    // Whether the list holds no row.
    void setVide(bool vide);
    // Whether nothing was ever read (a first load that failed): a blank page.
    void setSansDonnees(bool sansDonnees);
    // The last load failed with `detail` (the error's text): the failure page until a load
    // succeeds or `effacerEchec`. A load through `charger` sets and clears it by itself; a
    // screen calls it when its answer itself says the read failed.
    void setEchec(const QString& detail);
    void effacerEchec();
    bool enEchec() const { return echoue_; }
    // What the failure page's "Réessayer" runs: the screen's load with its current filters.
    void setRelance(std::function<void()> relance);
    // The list's counts and totals shown outside the page: hidden while the page is in
    // failure (they were not read), shown again once a load succeeds.
    void setChiffres(const QList<QWidget*>& chiffres);
    EchecChargement* pageEchec() const { return echec_; }
    void setChargement(bool chargement);
    bool chargement() const { return chargement_; }
    Vue vue() const;

    // The numbering of the loads a screen runs by itself: a new number, and whether a number
    // is still the newest.
    quint64 nouveauChargement() { return ++numero_; }
    bool estActuel(quint64 numero) const { return numero == numero_; }
    // Loads started through `charger` whose answer has not come back, the replaced ones too.
    int chargementsEnCours() const { return enCours_; }

    // Runs `travail` through `lancerTache`, the wait shown meanwhile unless `silencieux`;
    // `succes` (the result) or `echec` (the message) runs for the newest load only, after
    // which the page shows the view the screen's state calls for: a success clears the
    // failure page before `succes` runs, a failure shows it before `echec` runs.
    template <class Travail, class Succes, class Echec>
    void charger(Travail travail, Succes succes, Echec echec, bool silencieux = false)
    {
        using T = std::invoke_result_t<Travail>;
        const quint64 numero = nouveauChargement();
        ++enCours_;
        if (!silencieux) setChargement(true);
        lancerTache(
            this, std::move(travail),
            [this, numero, succes = std::move(succes)](T valeur) mutable {
                // The view follows the state even when the screen's handler throws (a fault
                // that lancerTache reports, never the load's failure).
                const auto maj = qScopeGuard([this] { majVue(); });
                if (repondre(numero)) {
                    echoue_ = false;
                    succes(std::move(valeur));
                }
            },
            [this, numero, echec = std::move(echec)](const QString& message) mutable {
                const auto maj = qScopeGuard([this] { majVue(); });
                if (repondre(numero)) {
                    setEchec(message);
                    echec(message);
                }
            });
    }

private:
    bool repondre(quint64 numero);
    void majVue();
    void remplacer(QWidget*& page, QWidget* nouvelle);

    QWidget* table_ = nullptr;
    QWidget* cartes_ = nullptr;
    QWidget* attente_ = nullptr;
    EchecChargement* echec_ = nullptr;
    QWidget* vide_ = nullptr;
    QWidget* rien_ = nullptr;
    bool etroit_ = false;
    bool estVide_ = true;
    bool sansDonnees_ = false;
    bool chargement_ = false;
    bool echoue_ = false;
    quint64 numero_ = 0;
    int enCours_ = 0;
};

// The "Du" and "Au" fields of a list's period, named "du" and "au", offering the days from
// `ChampDate::premierJourSelecteur` to `dernier`, with their two labels; the screen places
// them, or takes them as one line.
struct ChampsPeriode {
    ChampDate* du = nullptr;
    ChampDate* au = nullptr;
    QLabel* libelleDu = nullptr;
    QLabel* libelleAu = nullptr;

    static ChampsPeriode creer(const QDate& debut, const QDate& fin, const QDate& dernier, QWidget* parent);
    // The month so far: from the first of the month to today, no later day offered.
    static ChampsPeriode duMois(QWidget* parent);
    // "Du" [du] "Au" [au], from left to right.
    QHBoxLayout* ligne() const;
};

// A list screen's title bar: `titre` centred, and at the right a flat reload button (icon only,
// tip "Actualiser", object `nomBouton`) that runs `actualiser`. The caller adds the bar.
QHBoxLayout* barreTitreListe(QWidget* parent, QLabel* titre, const QString& nomBouton, std::function<void()> actualiser);

// The table of a list: rows `hauteurLigne` high that nobody selects or edits, no row numbers,
// no grid, columns of fixed width unless the screen stretches one.
void preparerTableListe(QTableView* table, int hauteurLigne);
