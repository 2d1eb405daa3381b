/*
 * Turns a screen name into a newly built widget by way of one table of functions. `creerEcran`
 * looks the name up, and the function it finds takes from the context what that screen's
 * constructor asks for: the services, the tab to open on, or the callback that changes page. The
 * names must match, letter for letter, those that `NavigationDashboard::page` hands out, since a
 * name without an entry gives nullptr. Nothing built is kept here, so asking twice for the same
 * name builds two separate screens.
 */
#include "screens/dashboard/fabrique_ecrans.h"
#include "core/data/droits.h"
#include "services/base/auth_service.h"
#include "services/base/services_application.h"
#include "screens/shared/vues_partagees.h"
#include "screens/aide/a_propos_screen.h"
#include "screens/aide/contact_screen.h"
#include "screens/aide/manuel_screen.h"
#include "screens/caisse/caisse_arrets_screen.h"
#include "screens/clients/performance_clients_screen.h"
#include "screens/caisse/versement_bancaire_screen.h"
#include "screens/clients/clients_screen.h"
#include "screens/donnees/donnees_screen.h"
#include "screens/fournisseur/commande_fournisseur_screen.h"
#include "screens/fournisseur/compte_fournisseur_screen.h"
#include "screens/fournisseur/historique_commandes_screen.h"
#include "screens/fournisseur/versements_fournisseur_screen.h"
#include "screens/parametres/parametres_screen.h"
#include "screens/statistiques/statistiques_screen.h"
#include "screens/stock/stock_screen.h"
#include "screens/vente/avoirs_screen.h"
#include "screens/vente/caisse_encaissement_screen.h"
#include "screens/vente/depenses_caisse_screen.h"
#include "screens/vente/file_impression_screen.h"
#include "screens/vente/historique_mouvements_screen.h"
#include "screens/vente/historique_vente_screen.h"
#include "screens/vente/poste_vente_screen.h"
#include "screens/vente/produits_non_livres_screen.h"
#include "screens/vente/retour_produit_screen.h"
#include "screens/vente/vente_screen.h"

#include <QHash>
#include <QWidget>

namespace {

using Fabrique = std::function<QWidget*(const ContexteEcran&)>;

// A page that needs a cash desk, for a user without one: who manages the desks goes from it to
// the settings' "Caisse de vente" page.
AccesCaisses accesCaisses(const ContexteEcran& c)
{
    // The lambda holds its own copy of the callback rather than a reference to `c`, because the
    // screen may call it long after the context is gone. The test inside matters too: calling an
    // empty `std::function` throws `std::bad_function_call`.
    return AccesCaisses::pour(c.services.auth.session(), [naviguer = c.naviguer] {
        if (naviguer) naviguer(Droits::groupeParametres, 5);
    });
}

// The table is a local static, so it is built at the first call and then shared by all later ones.
// Building it creates no widget; a screen's constructor runs only when its entry is called.
const QHash<QString, Fabrique>& fabriques()
{
    // Most entries return a pointer to their own screen type, which `std::function` converts to
    // `QWidget*`; this needs the full class, so each new entry needs its header included above.
    // Keys must be unique: with a repeated one, QHash keeps the last entry.
    static const QHash<QString, Fabrique> liste{
        {QStringLiteral("VenteScreen"),
         [](const ContexteEcran& c) -> QWidget* {
             // The cash-desk access has to be filled in before the move: the screen takes over `d`
             // as it stands, and `d` must not be used afterwards.
             DependancesVente d = DependancesVente::depuis(c.services);
             d.accesCaisses = accesCaisses(c);
             return new VenteScreen(std::move(d));
         }},
        {QStringLiteral("PosteVenteScreen"), [](const ContexteEcran& c) { return new PosteVenteScreen(c.services); }},
        {QStringLiteral("FileImpressionScreen"), [](const ContexteEcran& c) { return new FileImpressionScreen(c.services); }},
        {QStringLiteral("AProposScreen"), [](const ContexteEcran&) { return new AProposScreen; }},
        {QStringLiteral("ContactScreen"), [](const ContexteEcran&) { return new ContactScreen; }},
        {QStringLiteral("ManuelScreen"), [](const ContexteEcran&) { return new ManuelScreen; }},
        {QStringLiteral("HistoriqueVenteScreen"), [](const ContexteEcran& c) { return new HistoriqueVenteScreen(c.services); }},
        {QStringLiteral("HistoriqueMouvementsScreen"), [](const ContexteEcran& c) { return new HistoriqueMouvementsScreen(c.services); }},
        {QStringLiteral("ProduitsNonLivresScreen"), [](const ContexteEcran& c) { return new ProduitsNonLivresScreen(c.services); }},
        {QStringLiteral("CaisseArretsScreen"), [](const ContexteEcran& c) { return new CaisseArretsScreen(c.services); }},
        {QStringLiteral("DepensesCaisseScreen"), [](const ContexteEcran& c) { return new DepensesCaisseScreen(c.services); }},
        {QStringLiteral("RetourProduitScreen"), [](const ContexteEcran& c) { return new RetourProduitScreen(c.services); }},
        {QStringLiteral("ClientsScreen"), [](const ContexteEcran& c) { return new ClientsScreen(c.services); }},
        {QStringLiteral("AvoirsScreen"), [](const ContexteEcran& c) { return new AvoirsScreen(c.services); }},
        {QStringLiteral("VersementBancaireScreen"), [](const ContexteEcran& c) { return new VersementBancaireScreen(c.services); }},
        {QStringLiteral("CaisseEncaissementScreen"),
         [](const ContexteEcran& c) {
             // Built in the same two steps as for "VenteScreen", so both screens offer a user
             // without a cash desk the same way to the settings.
             DependancesEncaissement d = DependancesEncaissement::depuis(c.services);
             d.accesCaisses = accesCaisses(c);
             return new CaisseEncaissementScreen(std::move(d));
         }},
        {QStringLiteral("StockScreen"), [](const ContexteEcran& c) { return new StockScreen(c.services, c.onglet); }},
        {QStringLiteral("ParametresScreen"), [](const ContexteEcran& c) { return new ParametresScreen(c.services, c.onglet); }},
        {QStringLiteral("PerformanceClientsScreen"), [](const ContexteEcran& c) { return new PerformanceClientsScreen(c.services); }},
        {QStringLiteral("CommandeFournisseurScreen"), [](const ContexteEcran& c) { return new CommandeFournisseurScreen(c.services); }},
        {QStringLiteral("VersementsFournisseurScreen"), [](const ContexteEcran& c) { return new VersementsFournisseurScreen(c.services); }},
        {QStringLiteral("CompteFournisseurScreen"), [](const ContexteEcran& c) { return new CompteFournisseurScreen(c.services); }},
        {QStringLiteral("HistoriqueCommandesScreen"),
         [](const ContexteEcran& c) {
             // "Nouvelle commande" goes to "Enregistrer une commande".
             return new HistoriqueCommandesScreen(c.services, [naviguer = c.naviguer] {
                 // Group 2, tab 1 is the pair that `NavigationDashboard::page` maps to
                 // "CommandeFournisseurScreen". Renumbering the tabs there means changing this
                 // call as well.
                 if (naviguer) naviguer(2, 1);
             });
         }},
        {QStringLiteral("DonneesScreen"), [](const ContexteEcran& c) { return new DonneesScreen(c.services, c.onglet); }},
        {QStringLiteral("StatistiquesScreen"), [](const ContexteEcran& c) { return new StatistiquesScreen(c.services, c.onglet); }},
    };
    return liste;
}

} // namespace

// The widget comes back without a parent set here, so the caller has to give it one or delete it.
// The caller must also test for nullptr before using it.
QWidget* creerEcran(const QString& ecran, const ContexteEcran& contexte)
{
    // `constFind` looks the name up without adding an entry for an unknown one. Both calls to
    // `fabriques` return the same table, which is what makes comparing the iterator with
    // `constEnd` valid.
    const auto it = fabriques().constFind(ecran);
    return it == fabriques().constEnd() ? nullptr : (*it)(contexte);
}
