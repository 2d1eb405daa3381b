/*
 * Checks how settings and user rows become ConfigCave, Utilisateur, Caisse, PosteTravail, Banque
 * and CompteBancaire objects. Two helpers build a full row and replace the columns a test names,
 * so each case shows only what matters to it. For ordinary columns a NULL or unreadable value
 * gives a default that depends on the field, while an unreadable identifier throws Erreur. The
 * derived values of a user, such as names, initials and the permission list, are checked as well.
 */
#include "support/base_test.h"

#include "core/utils/erreur.h"
#include "models/banque.h"
#include "models/caisse.h"
#include "models/compte_bancaire.h"
#include "models/config_cave.h"
#include "models/poste_travail.h"
#include "models/utilisateur.h"

#include <QJsonArray>
#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

// The columns a test row of boutiques contains. A column a test wants to set must be in this list,
// because ligneBoutique replaces values and adds none.
const QStringList colonnesBoutiques = {
    "id", "nom", "adresse", "ville", "pays", "telephone", "mobile1", "mobile2", "mobile3", "email", "site_web",
    "devise", "rccm", "ifu", "num_autorisation", "taux_tva", "mentions_legales", "entete_facture",
    "regime_fiscal", "format_facture", "logo_url", "logo_data", "logo_sur_tickets", "logo_sur_pdf", "signataire",
    "remise_activee", "remise_defaut_pct", "magasin_actif", "mode_vente_caisse_actif", "routage_caisse",
    "vente_lot_activee", "vente_lot_visible_pour", "vente_lot_coche_defaut", "vente_lot_produits_sans_colis",
    "affichage_stock_reserve", "autoriser_vente_stock_reserve", "affichage_stock_type", "peremption_activee",
    "seuil_peremption_jours", "seuil_stock_minimum_defaut", "mobile_money_actif", "carte_actif",
    "etage_boutique_actif", "etage_magasin_actif", "conditionnement_actif", "qte_colis_actif",
    "caissier_unique_actif", "avoir_monnaie_validite_valeur", "avoir_monnaie_validite_unite",
    "sauvegarde_poste_maitre"};

// A boutiques row where every column but id is NULL, with some columns set.
LigneSql ligneBoutique(const QList<QPair<QString, ValeurTexte>>& valeurs = {})
{
    QList<QPair<QString, ValeurTexte>> paires;
    for (const QString& colonne : colonnesBoutiques)
        paires.append({colonne, colonne == QLatin1String("id") ? ValeurTexte(QStringLiteral("1")) : std::nullopt});
    // Replaces values by column name. A name that matches nothing changes nothing, so a misspelt
    // column leaves NULL in place and the test sees the default instead.
    for (const auto& [colonne, valeur] : valeurs)
        for (auto& paire : paires)
            if (paire.first == colonne) paire.second = valeur;
    return LigneSql::depuis(paires);
}

TEST(ConfigCaveLecture, LigneToutNulDonneLesValeursParDefaut)
{
    // Every setting is NULL here, so each value below is the fallback of its own field.
    const ConfigCave c = ConfigCave::fromJson(ligneBoutique());
    for (const QString& t : {c.nom, c.adresse, c.ville, c.pays, c.telephone, c.mobile1, c.mobile2, c.mobile3, c.email,
                             c.siteWeb, c.rccm, c.ifu, c.numAutorisation, c.mentionsLegales, c.enteteFacture,
                             c.regimeFiscal, c.logoUrl, c.logoData, c.signataire})
        EXPECT_EQ(t, QString());
    EXPECT_EQ(c.devise, "FCFA");
    EXPECT_EQ(c.formatFacture, "A4");
    EXPECT_EQ(c.routageCaisse, "toutes");
    EXPECT_EQ(c.venteEnLotVisiblePour, "grossiste");
    EXPECT_EQ(c.venteEnLotProduitsSansColis, "unite");
    EXPECT_EQ(c.affichageStockReserve, "colonne");
    EXPECT_EQ(c.affichageStockType, "vendable");
    EXPECT_EQ(c.avoirMonnaieValiditeUnite, "jours");
    // Off when the column is NULL, although ConfigCave::vide() has it on.
    EXPECT_FALSE(c.peremptionActivee);
    // Flags that count as on when the column is NULL. The next loop holds those that count as off,
    // so a new flag has to go in the loop that matches its default.
    for (bool vrai : {c.logoSurTickets, c.logoSurPdf, c.venteEnLotActivee, c.mobileMoneyActif, c.carteActif,
                      c.etageBoutiqueActif, c.etageMagasinActif, c.conditionnementActif, c.qteColisActif})
        EXPECT_TRUE(vrai);
    for (bool faux : {c.remiseActivee, c.magasinActif, c.modeVenteCaisseActif, c.venteEnLotCocheParDefaut,
                      c.autoriserVenteStockReserve, c.caissierUniqueActif})
        EXPECT_FALSE(faux);
    EXPECT_EQ(c.tva, 0);
    EXPECT_EQ(c.remiseDefautPct, 0);
    EXPECT_EQ(c.seuilStockMinimumDefaut, 5);
    EXPECT_EQ(c.seuilPeremptionJours, 7);
    EXPECT_EQ(c.avoirMonnaieValiditeValeur, 0);
}

TEST(ConfigCaveLecture, ConfigurationVide)
{
    // The configuration used without any row. It is not the same as reading a row of NULLs: it has
    // a name, and expiry tracking is on.
    const ConfigCave c = ConfigCave::vide();
    EXPECT_EQ(c.nom, "TARMELON");
    EXPECT_EQ(c.devise, "FCFA");
    EXPECT_TRUE(c.peremptionActivee);
    EXPECT_TRUE(c.mobileMoneyActif);
    EXPECT_TRUE(c.carteActif);
    EXPECT_EQ(c.formatFacture, "A4");
    EXPECT_EQ(c.adresse, QString());
}

TEST(ConfigCaveLecture, ValeursIllisiblesDonnentLeDefaut)
{
    // A text that cannot be read gives the same result as NULL for numbers and for the choice of
    // display: "sept" gives 7, and "18,5" gives 0, not 18, because of the comma. "2.5" is not an
    // integer, so the validity falls to 0. Flags differ: any text other than "1" is false, so
    // carte_actif with "true" is off although NULL would turn it on.
    const ConfigCave c = ConfigCave::fromJson(ligneBoutique({
        {"affichage_stock_reserve", QStringLiteral("Point")},
        {"seuil_peremption_jours", QStringLiteral("sept")},
        {"taux_tva", QStringLiteral("18,5")},
        {"seuil_stock_minimum_defaut", QStringLiteral("beaucoup")},
        {"avoir_monnaie_validite_valeur", QStringLiteral("2.5")},
        {"carte_actif", QStringLiteral("true")},
        {"remise_activee", QStringLiteral("2")},
        {"peremption_activee", QStringLiteral("oui")},
    }));
    EXPECT_EQ(c.affichageStockReserve, "colonne");
    EXPECT_EQ(c.seuilPeremptionJours, 7);
    EXPECT_EQ(c.tva, 0);
    EXPECT_EQ(c.seuilStockMinimumDefaut, 5);
    EXPECT_EQ(c.avoirMonnaieValiditeValeur, 0);
    EXPECT_FALSE(c.carteActif);
    EXPECT_FALSE(c.remiseActivee);
    EXPECT_FALSE(c.peremptionActivee);
}

TEST(ConfigCaveLecture, ValeursDuServeur)
{
    // Trailing zeros, as in "2.5000", do not matter. The negative number of days is kept as
    // stored, so reading does not limit that value to a range. The "0" for logo_sur_pdf shows that
    // a stored value wins over a default of true.
    const ConfigCave c = ConfigCave::fromJson(ligneBoutique({
        {"nom", QStringLiteral("Cave d'Été")},
        {"taux_tva", QStringLiteral("18.50")},
        {"seuil_stock_minimum_defaut", QStringLiteral("2.5000")},
        {"seuil_peremption_jours", QStringLiteral("-3")},
        {"affichage_stock_reserve", QStringLiteral("indice")},
        {"peremption_activee", QStringLiteral("1")},
        {"logo_sur_pdf", QStringLiteral("0")},
    }));
    EXPECT_EQ(c.nom, QStringLiteral("Cave d'Été"));
    EXPECT_EQ(c.tva, 18.5);
    EXPECT_EQ(c.seuilStockMinimumDefaut, 2.5);
    EXPECT_EQ(c.seuilPeremptionJours, -3);
    EXPECT_EQ(c.affichageStockReserve, "indice");
    EXPECT_TRUE(c.peremptionActivee);
    EXPECT_FALSE(c.logoSurPdf);
}

// ---------------------------------------------------------------------------------------

LigneSql ligneUtilisateur(const QList<QPair<QString, ValeurTexte>>& valeurs)
{
    // A complete, readable user. Tests override single columns, so a failure points at the column
    // they changed; as in ligneBoutique, names outside this list are ignored.
    QList<QPair<QString, ValeurTexte>> paires = {
        {"id", QStringLiteral("4")},         {"nom", QStringLiteral("Kaboré")},
        {"prenom", QStringLiteral("awa")},   {"login", QStringLiteral("awa")},
        {"mot_de_passe", QStringLiteral("$2a$10$x")}, {"role", QStringLiteral("gerant")},
        {"caisse_id", QStringLiteral("2")},  {"permissions", QStringLiteral("[101]")},
        {"actif", QStringLiteral("1")},      {"derniere_connexion", QStringLiteral("2026-03-05 09:07:03")},
        {"tentatives_echouees", QStringLiteral("0")}, {"verrouille_jusqu_a", std::nullopt},
    };
    for (const auto& [colonne, valeur] : valeurs)
        for (auto& paire : paires)
            if (paire.first == colonne) paire.second = valeur;
    return LigneSql::depuis(paires);
}

TEST(UtilisateurLecture, LigneComplete)
{
    const Utilisateur u = Utilisateur::fromJson(ligneUtilisateur({}));
    EXPECT_EQ(u.id, 4);
    EXPECT_EQ(u.nom, QStringLiteral("Kaboré"));
    EXPECT_EQ(u.role, RoleUtilisateur::gerant);
    EXPECT_EQ(u.caisseId, 2);
    EXPECT_TRUE(u.actif);
    // ASSERT, not EXPECT: the next line dereferences the optional, which is undefined behaviour
    // when it is empty.
    ASSERT_TRUE(u.derniereConnexion.has_value());
    EXPECT_EQ(*u.derniereConnexion, QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));
    EXPECT_EQ(u.permissions, QList<int>{101});
    // The first name comes first and keeps its case; the initials are put in upper case, so "awa
    // Kaboré" gives AK.
    EXPECT_EQ(u.nomComplet(), QStringLiteral("awa Kaboré"));
    EXPECT_EQ(u.initiales(), "AK");
}

TEST(UtilisateurLecture, ValeursNullesOuIllisibles)
{
    // An unknown role falls back to caissier. An unreadable caisse_id gives no till at all, not
    // till 0, and an unreadable date gives no last login. With neither name, the initials are a
    // question mark, so there is still something to display.
    const Utilisateur u = Utilisateur::fromJson(ligneUtilisateur({
        {"nom", std::nullopt}, {"prenom", std::nullopt}, {"login", std::nullopt},
        {"role", QStringLiteral("super_admin")}, {"caisse_id", QStringLiteral("deux")},
        {"actif", QStringLiteral("true")}, {"derniere_connexion", QStringLiteral("hier")},
        {"permissions", std::nullopt},
    }));
    EXPECT_EQ(u.nom, QString());
    EXPECT_EQ(u.login, QString());
    EXPECT_EQ(u.role, RoleUtilisateur::caissier);
    EXPECT_EQ(u.caisseId, std::nullopt);
    EXPECT_FALSE(u.actif);
    EXPECT_EQ(u.derniereConnexion, std::nullopt);
    EXPECT_TRUE(u.permissions.isEmpty());
    EXPECT_EQ(u.initiales(), "?");
    EXPECT_EQ(Utilisateur::fromJson(ligneUtilisateur({{"caisse_id", std::nullopt}})).caisseId, std::nullopt);
    EXPECT_EQ(Utilisateur::fromJson(ligneUtilisateur({{"derniere_connexion", std::nullopt}})).derniereConnexion,
              std::nullopt);
}

TEST(UtilisateurLecture, ListeDePermissions)
{
    const struct {
        ValeurTexte stocke;
        QList<int> attendu;
    } cas[] = {
        {QStringLiteral("[101, \"205\", -3, \"a\"]"), {101, 205}},
        {QStringLiteral("[1.5, true, null, [7], {\"x\":1}, \"-4\", 0]"), {0}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral("pas du json"), {}},
        {QStringLiteral("{\"codes\":[101]}"), {}},
        {QStringLiteral("101"), {}},
        {QStringLiteral(""), {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(Utilisateur::lirePermissions(c.stocke), c.attendu) << c.stocke.value_or("NULL").toStdString();

    // A value that is already a list.
    EXPECT_EQ(Utilisateur::lirePermissions(QJsonValue(QJsonArray{101, QStringLiteral("205"), -3})),
              (QList<int>{101, 205}));
    // A JSON number on its own is not a list and gives no permission, like the text "101" above.
    EXPECT_TRUE(Utilisateur::lirePermissions(QJsonValue(12)).isEmpty());
}

TEST(UtilisateurLecture, NomCompletInitialesEtJson)
{
    // A user with a single name gets one initial, unlike Client, which takes two letters from a
    // single word. Upper-casing handles accents: é gives É.
    Utilisateur u;
    u.nom = QStringLiteral("Ouédraogo");
    EXPECT_EQ(u.nomComplet(), QStringLiteral("Ouédraogo"));
    EXPECT_EQ(u.initiales(), "O");
    u.nom.clear();
    u.prenom = QStringLiteral("élise");
    EXPECT_EQ(u.nomComplet(), QStringLiteral("élise"));
    EXPECT_EQ(u.initiales(), QStringLiteral("É"));

    EXPECT_EQ(u.permissionsJson(), "[]");
    // The list is written as compact JSON without spaces, a form lirePermissions can read back.
    u.permissions = {101, 205};
    EXPECT_EQ(u.permissionsJson(), "[101,205]");
}

// ---------------------------------------------------------------------------------------

TEST(ModelesParametres, IdentifiantIllisibleRefuse)
{
    // The id is the only bad value: banque_id is readable, so CompteBancaire too must be refusing
    // the id.
    const LigneSql sansId = LigneSql::depuis({{"id", QStringLiteral("x")}, {"nom", QStringLiteral("A")},
                                              {"banque_id", QStringLiteral("1")}, {"actif", QStringLiteral("1")}});
    EXPECT_THROW(Caisse::fromJson(sansId), Erreur);
    EXPECT_THROW(PosteTravail::fromJson(sansId), Erreur);
    EXPECT_THROW(Banque::fromJson(sansId), Erreur);
    EXPECT_THROW(CompteBancaire::fromJson(sansId), Erreur);
    EXPECT_THROW(Utilisateur::fromJson(ligneUtilisateur({{"id", std::nullopt}})), Erreur);
    // An account also needs its bank: the id is valid here and the NULL banque_id alone causes the
    // refusal.
    EXPECT_THROW(CompteBancaire::fromJson(LigneSql::depuis({{"id", QStringLiteral("3")}, {"banque_id", std::nullopt}})),
                 Erreur);
}

TEST(ModelesParametres, LignesNullesEtDrapeaux)
{
    const PosteTravail poste = PosteTravail::fromJson(LigneSql::depuis(
        {{"id", QStringLiteral("3")}, {"nom", std::nullopt}, {"type", std::nullopt}, {"actif", QStringLiteral("1")}}));
    // Comparing whole objects checks all the listed values at once. The extra parentheses are
    // needed because the preprocessor would otherwise split the macro arguments at the commas
    // inside the braces.
    EXPECT_EQ(poste, (PosteTravail{3, QString(), "vente", true}));
    EXPECT_EQ(poste.libelleType(), "poste de vente");
    EXPECT_EQ((PosteTravail{0, "P", "caisse", true}).libelleType(), "poste de caisse");

    // A NULL actif makes a till inactive, the opposite of Client, where NULL means active.
    EXPECT_EQ(Caisse::fromJson(LigneSql::depuis({{"id", QStringLiteral("2")}, {"nom", QStringLiteral("Caisse 1")},
                                                 {"actif", std::nullopt}})),
              (Caisse{2, "Caisse 1", false}));
    // "2" is not "1", so the bank is inactive; a NULL name becomes an empty text.
    EXPECT_EQ(Banque::fromJson(LigneSql::depuis(
                  {{"id", QStringLiteral("7")}, {"nom", std::nullopt}, {"actif", QStringLiteral("2")}})),
              (Banque{7, QString(), false}));
    // The two identifiers differ, 9 for the account and 7 for its bank, so swapping them while
    // reading would be noticed.
    EXPECT_EQ(CompteBancaire::fromJson(LigneSql::depuis({{"id", QStringLiteral("9")}, {"banque_id", QStringLiteral("7")},
                                                         {"intitule", std::nullopt}, {"numero_compte", QStringLiteral("BF-01")},
                                                         {"actif", QStringLiteral("1")}})),
              (CompteBancaire{9, 7, QString(), "BF-01", true}));
}

} // namespace
