#pragma once

#include "screens/shared/roles_theme.h"
#include "services/vente/historique_vente_service.h"

#include <QColor>
#include <QList>
#include <QString>

// The rules of the sales history that are not pixels: paging, the width factor of the wide
// layout, the badges, the labels of the printed list and the totals block of a sale.
namespace HistoriqueVenteRegles {

constexpr int taillePage = 100;
constexpr int largeurEtroite = 700;

// Pages of 100, at least one.
int nombrePages(int total);
// The width factor k of the right-hand columns and of the detail pane: 1 from 1020 to
// 1380 px, growing or shrinking beyond.
double facteurLargeur(int largeur);

enum class Teinte { neutre, vert, rouge, orange, bleu, violet, sarcelle, gris };
QColor couleur(Teinte teinte);
// The role a badge of `teinte` is painted in (grey and plain ones in the neutral role).
RoleCouleur roleDe(Teinte teinte);

struct Badge {
    QString texte;
    Teinte teinte;
};
Badge badgeStatut(const QString& statut);
// A sale's badge: a closed sale that left money owing is not "Réglé" but "Dû", followed by
// what it owes when `avecReste` ("Dû 19 200": where there is room for it).
Badge badgeStatut(const LigneHistorique& vente, bool avecReste = false);
// "Reste dû : 19 200 FCFA" for a closed sale that left money owing; empty otherwise.
QString infoResteDu(const LigneHistorique& vente);
Badge badgeMode(const QString& mode);

// The labels of the printed list.
QString libelleModeListe(const QString& mode);
QString libelleStatutListe(const QString& statut);
// The same for a sale: "Dû <reste>" for a closed sale that left money owing.
QString libelleStatutListe(const LigneHistorique& vente);
QString titreListe(const QString& statut, const QString& mode);
// "Du dd/MM/yyyy au dd/MM/yyyy", then "  |  \"<recherche>\"" when the trimmed search is not empty.
QString periodeListe(const QDate& du, const QDate& au, const QString& recherche);

// One line of the totals block.
struct LigneTotal {
    QString libelle;
    QString valeur;
    Teinte teinte = Teinte::neutre;
    bool gras = false;
};
QList<LigneTotal> lignesTotaux(const LigneHistorique& vente);
// "Réglé par : Espèces 3 000 + Mobile 2 000"; empty when nothing was kept.
QString regleParTexte(const PaiementDetail& parts);

// What a line of the detail shows in "Cond.", "Qté" and "P.U.".
struct AffichageLigne {
    QString conditionnement;
    QString quantite;
    QString prixUnitaire;
};
AffichageLigne affichageLigne(const LigneDetail& ligne);

} // namespace HistoriqueVenteRegles
