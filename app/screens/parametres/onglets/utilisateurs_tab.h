#pragma once

#include "models/caisse.h"
#include "models/utilisateur.h"
#include "screens/parametres/onglets/reponse_sauvegarde.h"
#include "screens/shared/roles_theme.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class ChampRecherche;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The "utilisateurs" tab of the settings: the shop's accounts as cards, three counters, a
// search, and the account form. It holds no database code: its three writes are handed in
// and answer whether the row was stored. It shows what is stored: a failed save keeps the
// form open, a failed deletion keeps the card, a failed switch goes back; a switch waits for
// its write. Rights are asked at each rebuild (914 add, 915 edit and switch, 916 delete).
class UtilisateursTab : public QWidget {
    Q_OBJECT

public:
    using Suite = SuiteSauvegarde;
    struct Operations {
        std::function<void(const Utilisateur&, const std::optional<QString>&, Suite)> sauvegarder;
        std::function<void(int id, Suite)> supprimer;
        std::function<void(int id, bool actif, Suite)> basculerActif;
    };

    UtilisateursTab(QList<Utilisateur> utilisateurs, QList<Caisse> caisses, bool modeVenteCaisse,
                    std::function<bool(int code)> droit, Operations operations, QWidget* parent = nullptr);

    // The lists read again by the settings screen; the search stays.
    void setUtilisateurs(QList<Utilisateur> utilisateurs);
    void setCaisses(QList<Caisse> caisses) { caisses_ = std::move(caisses); }
    void setModeVenteCaisse(bool mode) { modeVenteCaisse_ = mode; }

    const QList<Utilisateur>& utilisateurs() const { return utilisateurs_; }
    // The accounts listed for the search text (lower case, not trimmed) in list order.
    QList<Utilisateur> filtres() const;
    void setRecherche(const QString& texte);

    // Opens the form in a sheet: a new account without one.
    void ouvrirFormulaire(const std::optional<Utilisateur>& utilisateur = std::nullopt);
    void confirmerSuppression(const Utilisateur& utilisateur);
    void basculerActif(int id, bool actif);

    // The last-login text of a card, against the shop's clock, and its marker (a green dot
    // for "En ligne").
    static QString libelleConnexion(const std::optional<QDateTime>& derniere);
    static bool enLigne(const std::optional<QDateTime>& derniere);

    // The colour role of a user's role on the cards: its avatar and its badge.
    static RoleCouleur couleurRole(RoleUtilisateur role);

private:
    void _reconstruire();
    QWidget* _carte(const Utilisateur& u);

    QList<Utilisateur> utilisateurs_;
    QList<Caisse> caisses_;
    bool modeVenteCaisse_;
    std::function<bool(int)> droit_;
    Operations operations_;
    QString recherche_;
    QSet<int> basculesEnCours_; // accounts whose switch waits for its write

    QHBoxLayout* pastilles_ = nullptr;
    ChampRecherche* champRecherche_ = nullptr;
    QHBoxLayout* barreOutils_ = nullptr;
    QPushButton* ajouter_ = nullptr;
    QVBoxLayout* cartes_ = nullptr;
};
