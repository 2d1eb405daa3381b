#pragma once

// What the files of `KelvoImportTab` share: the phases as the tab shows them, and its small
// label helpers.

#include "screens/shared/glyphe.h"
#include "services/donnees/kelvo_import_service.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace OngletKelvo {

// The phases as the tab shows them: the first eight in the left column, the others in the
// right one. The count is the analysis's, followed by its text.
struct LignePhase {
    const char* libelle;
    int KelvoAnalyse::*compte;
    const char* suite;
    bool KelvoImportOptions::*option;
    Glyphe icone;
};

inline const LignePhase lignesPhases[] = {
    {"Catégories", &KelvoAnalyse::nbFamilles, " familles de produits", &KelvoImportOptions::categories, Glyphe::recu},
    {"Produits", &KelvoAnalyse::nbTarifs, " produits (prix, stocks boutique & magasin)", &KelvoImportOptions::produits,
     Glyphe::codeBarre},
    {"Clients", &KelvoAnalyse::nbClients, " clients", &KelvoImportOptions::clients, Glyphe::personne},
    {"Fournisseurs", &KelvoAnalyse::nbFournisseurs, " fournisseurs", &KelvoImportOptions::fournisseurs, Glyphe::camion},
    {"Crédits clients actifs", &KelvoAnalyse::nbCreditsClients, " compte(s) avec solde impayé > 0",
     &KelvoImportOptions::creditsClients, Glyphe::portefeuille},
    {"Dettes fournisseurs actives", &KelvoAnalyse::nbCreditsFournisseurs, " compte(s) avec dette > 0",
     &KelvoImportOptions::creditsFournisseurs, Glyphe::immeuble},
    {"Avoirs clients", &KelvoAnalyse::nbAvoirs, " avoir(s) — solde négatif en faveur du client", &KelvoImportOptions::avoirs,
     Glyphe::rejouer},
    {"Dépenses", &KelvoAnalyse::nbDepenses, " dépense(s) — caisse et comptables", &KelvoImportOptions::depenses,
     Glyphe::billets},
    {"Retraits défectueux", &KelvoAnalyse::nbRetraitsDef, " retrait(s) de produits défectueux",
     &KelvoImportOptions::retraitsDefectueux, Glyphe::corbeille},
    {"Commandes fournisseur", &KelvoAnalyse::nbCommandesFournisseur, " commande(s) — historique d'achats",
     &KelvoImportOptions::commandesFournisseur, Glyphe::panier},
    {"Corrections de stock", &KelvoAnalyse::nbCorrections, " correction(s) — ajouts/retraits d'inventaire",
     &KelvoImportOptions::correctionsStock, Glyphe::crayon},
    {"Historique de vente", &KelvoAnalyse::nbOperations, " ticket(s) de vente", &KelvoImportOptions::historiqueVentes,
     Glyphe::graphiqueBarres},
    {"Remboursements clients", &KelvoAnalyse::nbRemboursementsClients, " remboursement(s) de crédit client",
     &KelvoImportOptions::remboursementsClients, Glyphe::argent},
    {"Remboursements fournisseurs", &KelvoAnalyse::nbRemboursementsFournisseurs, " remboursement(s) de crédit fournisseur",
     &KelvoImportOptions::remboursementsFournisseurs, Glyphe::banque},
    {"Arrêts de caisse", &KelvoAnalyse::nbArrets, " arrêt(s) de caisse journaliers", &KelvoImportOptions::arretsCaisse,
     Glyphe::caisse},
};
constexpr int lignesColonneGauche = 8;

// A plain-text label in `couleur`, bold when asked.
QLabel* libelleCouleur(const QString& texte, const QColor& couleur, QWidget* parent, bool gras = false);
QLabel* icone(const QPixmap& pixmap, QWidget* parent);

} // namespace OngletKelvo
