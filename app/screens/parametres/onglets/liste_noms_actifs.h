#pragma once

#include "screens/parametres/onglets/reponse_sauvegarde.h"
#include "screens/shared/glyphe.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ClicUnique;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// A settings page of named rows, each ending with an active switch: the cash desks, the work
// stations of one type. A column of 600 px at most, centred: the introduction and "Ajouter"
// on top, the rows scrolling below. "Ajouter" and each switch wait for their write, so that a
// second click cannot name a second row alike and a refused switch goes back to what is stored;
// "Ajouter" also ignores a second click of a double click (ClicUnique).
class ListeNomsActifs : public QWidget {
public:
    QPushButton* boutonAjouter() const { return ajouter_; }

protected:
    // What tells one page from the other.
    struct Textes {
        QString intro;
        QString nomBoutonAjouter; // empty: the user may not add, no button
        QString vide;             // shown when there is no row
        QString nomVide;
        QString nomLigne;
        const char* proprieteId;  // the property of a row that holds its id
        QString nomLibelle;
        QString libelleActif;     // the switch's accessible name
    };
    using EcritureActif = std::function<void(int id, bool actif, SuiteSauvegarde suite)>;

    ListeNomsActifs(Textes textes, EcritureActif ecrireActif, QWidget* parent);

    // The rows again: the empty text, or `ligne(i)` for each of the `nombre`. Called from a
    // write's answer, never from inside a row's own handler: the rows go at once.
    void _construireLignes(int nombre, const std::function<QWidget*(int)>& ligne);
    // A row's card with its glyph and name; the caller adds its buttons, then `_ajouterInterrupteur`.
    QFrame* _nouvelleLigne(int id, const QString& nom, Glyphe glyphe, QHBoxLayout** disposition);
    void _ajouterInterrupteur(QFrame* ligne, QHBoxLayout* disposition, int id, bool actif);
    // "Ajouter" stays disabled until `ecrire` answers and the double-click interval is over; the
    // snack bar tells `reussite` or the failure, in its own words when it has them.
    void _ajouterEnAttente(const std::function<void(SuiteSauvegarde)>& ecrire, const QString& reussite);

    // May the user change a row (its switch among others)?
    virtual bool _modifiable() const = 0;
    // Keeps the answered switch in the page's list: the stored value of that row, if it is there.
    virtual std::optional<bool> _retenirActif(int id, bool actif, bool reussi) = 0;

    // `_retenirActif` for a list of records with an id and an active flag.
    template <class T>
    static std::optional<bool> retenirActif(QList<T>& liste, int id, bool actif, bool reussi)
    {
        std::optional<bool> stocke;
        for (T& element : liste)
            if (element.id == id) {
                if (reussi) element.actif = actif;
                stocke = element.actif;
            }
        return stocke;
    }

    QPushButton* ajouter_ = nullptr;
    ClicUnique* clicAjouter_ = nullptr;
    QWidget* corps_ = nullptr;

private:
    void _toggleActif(int id, bool actif);

    Textes textes_;
    EcritureActif ecrireActif_;
    QVBoxLayout* lignes_ = nullptr;
    QSet<int> basculesEnCours_; // rows whose switch waits for its write
};
