#include "core/utils/mot_de_passe.h"
#include "screens/dashboard/balayage_pages.h"
#include "services/vente/ventes_ii_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shop with something on every page: clients of each type (one in debt), products in and out
// of stock, sales of each mode today and last week (so that the indicators compare), one
// waiting at the desks, a till closing, a supplier the shop owes. Rows carry the tests'
// "ESSAI VENTE " prefix; the closings, the suppliers' rows and the movements go after.
class ContrasteDonneesBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        if (HasFatalFailure()) return;
        viderPropres();
    }
    void TearDown() override
    {
        ecran.reset();
        attendreFinTaches(10000);
        services.reset();
        AppTheme::appliquer(false);
        if (root) viderPropres();
        VentesIIBd::TearDown();
    }
    void viderPropres()
    {
        sql("DELETE FROM caisses_arrets");
        sql("DELETE FROM fournisseur_transactions WHERE fournisseur_id IN "
            "(SELECT id FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %')");
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %'");
    }

    void semer()
    {
        const int caisseId = caisse(QStringLiteral("Caisse 1"));
        const int posteId = poste(QStringLiteral("Comptoir"));
        const QString mdp = QStringLiteral("Contraste-Essai 7");
        const int gerant = inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id) "
                                   "VALUES ('essai_vente_contraste', 'Traore', 'Awa', :mdp, 'super_admin', 1, :c)",
                                   {{"mdp", MotDePasse::hacher(mdp)}, {"c", caisseId}});
        QList<int> clients;
        for (const auto& [nom, type, solde] : {std::tuple{"Kaba", "grossiste", 25000}, std::tuple{"Diallo", "standard", 0},
                                               std::tuple{"Sow", "ordinaire", -3000}})
            clients << inserer("INSERT INTO clients (nom, prenom, telephone, type_client, solde) VALUES (:n, 'Fanta', "
                               "'70 11 22 33', :t, :s)",
                               {{"n", QStringLiteral("ESSAI VENTE ") + QLatin1String(nom)}, {"t", type}, {"s", solde}});
        const QList<int> produits{produit(QStringLiteral("Bissap 1 L"), 40, 1500), produit(QStringLiteral("Eau 50 cl"), 2, 300),
                                  produit(QStringLiteral("Gingembre"), 0, 800)};
        // Today's sales in every mode, last week's fewer: the indicators move both ways.
        int n = 0;
        for (const char* mode : {"especes", "mobile", "carte", "credit", "especes", "mobile"}) {
            const bool avant = n >= 4;
            const int f = folio({{"statut", "ferme"},
                                 {"client_id", clients[n % 3]},
                                 {"client_nom_cache", QStringLiteral("ESSAI VENTE Client")},
                                 {"poste_id", posteId},
                                 {"caisse_id", caisseId},
                                 {"cree_par", gerant},
                                 {"mode_paiement", mode},
                                 {"montant_total", 3000 + 1500 * n},
                                 {"montant_paye", qstrcmp(mode, "credit") == 0 ? 0 : 3000 + 1500 * n},
                                 {"created_at", QDateTime::currentDateTime().addDays(avant ? -7 : 0)},
                                 {"date_fermeture", QDateTime::currentDateTime().addDays(avant ? -7 : 0)}});
            ligneFolio(f, produits[n % 3], 2, 2, (3000 + 1500 * n) / 2.0, QStringLiteral("Ligne"));
            inserer("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, :m, :m, :mode)",
                    {{"f", f}, {"m", 3000 + 1500 * n}, {"mode", mode}});
            ++n;
        }
        const int attente = folio({{"statut", "en_attente"},
                                   {"client_id", clients[0]},
                                   {"client_nom_cache", QStringLiteral("ESSAI VENTE Kaba")},
                                   {"poste_id", posteId},
                                   {"caisse_id", caisseId},
                                   {"cree_par", gerant},
                                   {"montant_total", 4500}});
        ligneFolio(attente, produits[0], 3, 0, 1500, QStringLiteral("Bissap 1 L"));
        sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, nb_transactions, sys_especes, cnt_especes, "
            "sys_mobile, cnt_mobile, sys_carte, cnt_carte, ecart_especes, caisse_id, agent_texte, caisse_texte, cree_par) "
            "VALUES (NOW() - INTERVAL 1 DAY, NOW() - INTERVAL 1 HOUR, 4, 7500, 7000, 4500, 4500, 0, 0, -500, :c, "
            "'Traore Awa', 'ESSAI VENTE Caisse 1', :u)",
            {{"c", caisseId}, {"u", gerant}});
        const int fournisseur = inserer("INSERT INTO fournisseurs (nom, telephone, solde_credit) "
                                        "VALUES ('ESSAI VENTE Brasserie', '70 00 00 09', 12000)",
                                        {});
        inserer("INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, cree_par) "
                "VALUES (:f, 'debit', 12000, 'Livraison', :u)",
                {{"f", fournisseur}, {"u", gerant}});
        services = std::make_unique<ServicesEcranTest>(*db);
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_contraste"), mdp).success);
    }

    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<DashboardScreen> ecran;
};

} // namespace

// The sweep over pages that hold data: their rows, the clients' type badges and avatars, the
// indicators' badges, the counts, the closing's cards, the supplier's account, each in both
// themes, with the menus their rows and tool bars open. Every text at its ratio; the list of
// what was measured is printed and saved beside the pictures.
TEST_F(ContrasteDonneesBd, PagesRempliesDansLesDeuxThemes)
{
    semer();
    if (HasFatalFailure()) return;
    AppTheme::appliquer(true);
    ecran = std::make_unique<DashboardScreen>(services->services, [] {}, false);
    ecran->resize(1280, 800);
    QSignalSpy pret(ecran.get(), &DashboardScreen::pret);
    ecran->show();
    ASSERT_TRUE(pret.wait(5000));

    balayage::Balayage b(*ecran, balayage::aReprendre(), QStringLiteral("remplie"));
    const QList<NavGroup> groupes = buildNavGroups({QStringLiteral("super_admin"), {}, false});
    b.parcourir(groupes, QStringLiteral("sombre"));
    AppTheme::appliquer(false);
    b.parcourir(groupes, QStringLiteral("clair"), false);
    couleurs_sombres::ecrireMesures(b.r.mesures, QStringLiteral("contraste_pages_remplies"));
    couleurs_sombres::ecrireMesures(b.r.connues, QStringLiteral("contraste_pages_remplies_a_reprendre"));
    const auto mesure = [&](const QString& quoi) {
        return std::any_of(b.r.mesures.cbegin(), b.r.mesures.cend(), [&](const QString& l) { return l.contains(quoi); });
    };
    // The data were on the pages, in both themes.
    for (const QString& theme : {QStringLiteral("(sombre)"), QStringLiteral("(clair)")})
        for (const QString& texte : {QStringLiteral("VENTE Kaba"), QStringLiteral("VENTE Bissap"),
                                     QStringLiteral("VENTE Brasserie")})
            EXPECT_TRUE(std::any_of(b.r.mesures.cbegin(), b.r.mesures.cend(),
                                    [&](const QString& l) { return l.contains(theme) && l.contains(texte); }))
                << theme.toStdString() << ' ' << texte.toStdString();
    EXPECT_TRUE(mesure(QStringLiteral("menuClient"))) << "le menu d'une ligne de client";
    EXPECT_TRUE(mesure(QStringLiteral("menuActions"))) << "le menu d'un produit";
    EXPECT_EQ(b.r.fautes, QStringList());
}
