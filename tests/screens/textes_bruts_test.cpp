// Names and notes from the database shown as typed: a client, a product, a user, a till and
// a station all named with markup, and a supplier, a bank and the same again under a long
// name (95 characters, with "<b>" and "&"), through the screens, panels and dialogs that show
// them; then the shared dialogs that carry a caller's text.

#include "../services/vente/ventes_ii_support.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/caisse/arret_historique_tab.h"
#include "screens/caisse/caisse_arrets_screen.h"
#include "screens/dashboard/fabrique_ecrans.h"
#include "screens/fournisseur/bon_commande_screen.h"
#include "screens/clients/clients_screen.h"
#include "screens/fournisseur/commande_fournisseur_screen.h"
#include "screens/fournisseur/compte_fournisseur_screen.h"
#include "screens/fournisseur/historique_commandes_screen.h"
#include "screens/fournisseur/onglets/appros_tab.h"
#include "screens/fournisseur/onglets/fournisseur_chargement_mixin.h"
#include "screens/fournisseur/onglets/fournisseurs_tab.h"
#include "screens/parametres/onglets/utilisateurs_tab.h"
#include "screens/parametres/parametres_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/feuille_bas.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/retrait_defectueux_screen.h"
#include "screens/stock/stock_screen.h"
#include "screens/stock/transfert_magasin_screen.h"
#include "screens/vente/caisse_encaissement_screen.h"
#include "screens/vente/historique_vente_screen.h"
#include "screens/vente/produits_non_livres_screen.h"
#include "services/stock/stock_service.h"
#include "services/vente/vente_poste_service.h"
#include "support/attente.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <functional>

namespace {

const QString nom = QStringLiteral("<b>X</b> & <i>");
const QString nomFournisseur = QStringLiteral("<b>Fournisseur</b>");
const QString nomProduit = QStringLiteral("<i>Produit</i>");
// 95 characters: longer than any panel gives a name on one line.
const QString nomLong =
    QStringLiteral("<b>Long</b> & Fils, distribution de boissons, glace et emballages pour les bars, hôtels, maquis");

// What a label shows: its text as it stands when plain, the text of its markup otherwise.
QString texteMontre(const QString& texte, bool riche)
{
    if (!riche) return texte;
    QTextDocument document;
    document.setHtml(texte);
    return document.toPlainText();
}
QString texteMontre(const QLabel* l)
{
    const Qt::TextFormat f = l->textFormat();
    return texteMontre(l->text(), f == Qt::RichText || (f == Qt::AutoText && Qt::mightBeRichText(l->text())));
}

// What a button shows of its text: "&&" as "&", any other "&" gone (it marks a shortcut).
QString texteMontre(const QAbstractButton* b)
{
    QString montre;
    const QString t = b->text();
    for (int i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char('&') && i + 1 < t.size()) ++i;
        montre += t.at(i);
    }
    return montre;
}

// The name, raw or escaped, is in that text: a label or tooltip meant to show it. Each name
// is told by the word in its bold.
bool porteLeNom(const QString& source, const QString& attendu = nom)
{
    const QString marque = attendu.section(QStringLiteral("<b>"), 1).section(QStringLiteral("</b>"), 0, 0) + QStringLiteral("</b>");
    return source.contains(marque) || source.contains(marque.toHtmlEscaped());
}

// What a tooltip shows.
QString bulleMontree(const QString& bulle) { return texteMontre(bulle, Qt::mightBeRichText(bulle)); }

// The name as typed in `montre`: whole, or cut at its room with an ellipsis (what is left of
// it as typed) and whole in the tooltip.
bool montreLeNom(const QString& montre, const QString& attendu, const QString& bulle)
{
    if (montre.contains(attendu)) return true;
    if (!montre.endsWith(QChar(0x2026))) return false;
    const QString debut = montre.chopped(1);
    const int i = debut.indexOf(attendu.left(3));
    return i >= 0 && attendu.startsWith(debut.mid(i)) && bulleMontree(bulle).contains(attendu);
}

// Every shown label, button or drop-down item of `racine` that holds the name shows it as
// typed, and so does every tooltip; answers how many of them held it.
int controler(QWidget* racine, const QString& ou, const QString& attendu = nom)
{
    QApplication::processEvents();
    int trouves = 0;
    QList<QWidget*> widgets = racine->findChildren<QWidget*>();
    widgets.prepend(racine);
    for (QWidget* w : widgets) {
        if (!w->isVisible()) continue;
        const QString bulle = w->toolTip();
        // A name cut short in its text stands whole in its tooltip.
        const bool dansLaBulle = porteLeNom(bulle, attendu);
        if (dansLaBulle) {
            EXPECT_TRUE(bulleMontree(bulle).contains(attendu))
                << ou.toStdString() << " : infobulle de " << w->metaObject()->className() << " "
                << w->objectName().toStdString() << " « " << bulle.toStdString() << " »";
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && porteLeNom(b->text(), attendu)) {
            ++trouves;
            EXPECT_TRUE(montreLeNom(texteMontre(b), attendu, bulle))
                << ou.toStdString() << " : bouton " << b->objectName().toStdString() << " « "
                << b->text().toStdString() << " »";
        }
        // An item shows its text as it stands: no "&&" there.
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i) {
                const QString texte = c->itemText(i);
                const QString bulleItem = c->itemData(i, Qt::ToolTipRole).toString();
                if (porteLeNom(texte, attendu)) {
                    ++trouves;
                    EXPECT_TRUE(montreLeNom(texte, attendu, bulleItem))
                        << ou.toStdString() << " : liste " << c->objectName().toStdString() << " « " << texte.toStdString() << " »";
                }
                if (porteLeNom(bulleItem, attendu)) {
                    EXPECT_TRUE(bulleMontree(bulleItem).contains(attendu))
                        << ou.toStdString() << " : infobulle de la liste " << c->objectName().toStdString() << " « "
                        << bulleItem.toStdString() << " »";
                }
            }
        }
        auto* l = qobject_cast<QLabel*>(w);
        if (!l) continue;
        if (!porteLeNom(l->text(), attendu)) {
            trouves += dansLaBulle;
            continue;
        }
        ++trouves;
        EXPECT_TRUE(montreLeNom(texteMontre(l), attendu, bulle))
            << ou.toStdString() << " : " << l->objectName().toStdString() << " « " << l->text().toStdString()
            << " » montre « " << texteMontre(l).toStdString() << " »";
        // Narrower than its text, a label on one line loses the end of the name, with no sign.
        if (!l->wordWrap()) {
            EXPECT_GE(l->width(), l->sizeHint().width())
                << ou.toStdString() << " : " << l->objectName().toStdString() << " « " << l->text().toStdString()
                << " » rogné sans points de suspension";
        }
    }
    return trouves;
}

// Whether a label of `zone`, by its text or its tooltip, holds the long name.
bool tientLeNomLong(QWidget* zone)
{
    for (QLabel* l : zone->findChildren<QLabel*>())
        if (porteLeNom(l->text(), nomLong) || porteLeNom(l->toolTip(), nomLong)) return true;
    return false;
}

// Every shown button or switch of a panel that holds the long name (a part of the window, or
// a dialog's box) stands whole across what holds it: the name never pushes it past an edge.
// Below an edge is a scroll away, and so is a side of a strip that scrolls across of itself
// (no long name in it). A tab bar's arrows are its own.
void actionsVisibles(QWidget* racine, const QString& ou)
{
    for (QAbstractButton* b : racine->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->width() <= 0 || qobject_cast<QTabBar*>(b->parentWidget())) continue;
        QWidget* haut = b->window();
        bool panneauNomme = false;
        for (QWidget* p = b->parentWidget(); p && p != haut && !panneauNomme; p = p->parentWidget())
            panneauNomme = tientLeNomLong(p);
        if (!panneauNomme) continue;
        int gauche = b->mapTo(haut, QPoint()).x(), droite = gauche + b->width();
        bool defile = false;
        for (QWidget* p = b->parentWidget(); p && p != haut; p = p->parentWidget()) {
            if (auto* zone = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
                zone && zone->viewport() == p && zone->horizontalScrollBar()->maximum() > 0 && !tientLeNomLong(p)) {
                defile = true;
                break;
            }
            const int x = p->mapTo(haut, QPoint()).x();
            gauche = std::max(gauche, x);
            droite = std::min(droite, x + p->width());
        }
        if (defile) continue;
        gauche = std::max(gauche, 0);
        droite = std::min(droite, haut->width());
        EXPECT_EQ(droite - gauche, b->width())
            << ou.toStdString() << " : bouton « " << texteMontre(b).toStdString() << " » ("
            << b->objectName().toStdString() << ") coupé";
    }
}

template <class D>
D* dialogueAffiche(const QString& nomObjet = {})
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<D*>(w); d && d->isVisible() && (nomObjet.isEmpty() || d->objectName() == nomObjet))
            return d;
    return nullptr;
}

void fermerDialogues()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    QApplication::processEvents();
}

// The screens' loads answered, and the loads those answers start.
void laisserCharger()
{
    for (int i = 0; i < 4; ++i) {
        attendreFinTaches(10000);
        QTest::qWait(40);
    }
}

class TextesBrutsBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        if (HasFatalFailure()) return;
        AppTheme::appliquer(false);
        const LigneSql b = sql("SELECT magasin_actif, peremption_activee, caissier_unique_actif, routage_caisse "
                               "FROM boutiques WHERE id = 1")
                               .rows.first();
        reglages_ = {{"m", *b.valeur(0)}, {"p", *b.valeur(1)}, {"c", *b.valeur(2)}, {"r", *b.valeur(3)}};
        sql("UPDATE boutiques SET magasin_actif = 1, peremption_activee = 1, caissier_unique_actif = 0, "
            "routage_caisse = 'toutes' WHERE id = 1");
        viderNommes();

        const ParametresSql n{{"n", nom}};
        caisseId = inserer("INSERT INTO caisses (nom) VALUES (:n)", n);
        posteId = inserer("INSERT INTO postes_travail (nom, type) VALUES (:n, 'vente')", n);
        clientId = inserer("INSERT INTO clients (nom, telephone) VALUES (:n, :n)", n);
        produitId = inserer("INSERT INTO tarifs (nom, unite, prix_achat, pv_standard, stock_actuel, stock_magasin, "
                            "date_peremption_boutique) VALUES (:n, :n, 500, 1000, 10, 10, CURDATE() + INTERVAL 2 DAY)",
                            n);
        const QString mdp = QStringLiteral("Balise-Essai 5");
        utilisateurId = inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id) "
                                "VALUES ('essai_vente_balise', :n, :n, :mdp, 'super_admin', 1, :caisse)",
                                {{"n", nom}, {"mdp", MotDePasse::hacher(mdp)}, {"caisse", caisseId}});
        services = std::make_unique<ServicesEcranTest>(*db);
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_balise"), mdp).success);
    }

    void TearDown() override
    {
        fermerDialogues();
        ecran.reset();
        attendreFinTaches(10000);
        services.reset();
        if (root) {
            viderNommes();
            sql("UPDATE boutiques SET magasin_actif = :m, peremption_activee = :p, caissier_unique_actif = :c, "
                "routage_caisse = :r WHERE id = 1",
                reglages_);
        }
        VentesIIBd::TearDown();
    }

    void viderNommes()
    {
        for (const StockService::SuppressionEntry& e : StockService::historiqueSuppressions())
            StockService::retirerSuppression(e.numero);
        sql("DELETE FROM caisses_arrets");
        sql("DELETE FROM file_impression");
        sql("DELETE FROM fournisseur_transactions WHERE fournisseur_id IN (SELECT id FROM fournisseurs WHERE nom = :n)",
            {{"n", nomLong}});
        sql("DELETE FROM approvisionnements WHERE fournisseur_id IN (SELECT id FROM fournisseurs WHERE nom = :n)",
            {{"n", nomLong}});
        for (const QString& n : {nom, nomLong})
            for (const char* table : {"tarifs", "clients", "caisses", "postes_travail", "banques", "fournisseurs"})
                sql(QStringLiteral("DELETE FROM %1 WHERE nom = :n").arg(QLatin1String(table)), {{"n", n}});
        sql("DELETE FROM tarifs WHERE nom = :n", {{"n", nomProduit}});
        sql("DELETE FROM fournisseurs WHERE nom = :n", {{"n", nomFournisseur}});
    }

    // A supplier, a product, a client, a desk, a station, a bank and its account, and a cashier
    // of that desk, all named with the long name; a pending order of the product from the
    // supplier, a debt to it, and a sale of the product to the client at that desk.
    void semerNomsLongs()
    {
        const ParametresSql n{{"n", nomLong}};
        fournisseurLong = inserer("INSERT INTO fournisseurs (nom, telephone, solde_credit) VALUES (:n, '70 00 00 01', 1500)", n);
        produitLong = inserer("INSERT INTO tarifs (nom, unite, prix_achat, pv_standard, stock_actuel, stock_magasin) "
                              "VALUES (:n, 'u', 500, 1000, 10, 10)",
                              n);
        clientLong = inserer("INSERT INTO clients (nom, telephone) VALUES (:n, '70 00 00 02')", n);
        caisseLong = inserer("INSERT INTO caisses (nom) VALUES (:n)", n);
        const int poste = inserer("INSERT INTO postes_travail (nom, type) VALUES (:n, 'vente')", n);
        const int banque = inserer("INSERT INTO banques (nom) VALUES (:n)", n);
        inserer("INSERT INTO comptes_bancaires (banque_id, intitule, numero_compte) VALUES (:b, :n, 'CI-0001')",
                {{"b", banque}, {"n", nomLong}});
        utilisateurLong = inserer("INSERT INTO utilisateurs (login, nom, prenom, role, actif, caisse_id) "
                                  "VALUES ('essai_vente_long', :n, '', 'caissier', 1, :c)",
                                  {{"n", nomLong}, {"c", caisseLong}});
        inserer("INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, cree_par) "
                "VALUES (:f, 'debit', 1500, :n, :u)",
                {{"f", fournisseurLong}, {"n", nomLong}, {"u", utilisateurLong}});
        commandeLong = StockService(*db)
                           .saveAppro(services->auth.session(), fournisseurLong, {{produitLong, 3, 500, std::nullopt}}, QString())
                           .value_or(0);
        ASSERT_GT(commandeLong, 0);
        const int f = folio({{"statut", "ferme"},
                             {"client_id", clientLong},
                             {"client_nom_cache", nomLong},
                             {"poste_id", poste},
                             {"caisse_id", caisseLong},
                             {"statut_livraison", "non_livre"},
                             {"mode_paiement", "especes"},
                             {"montant_total", 1000},
                             {"montant_paye", 1000}});
        ligneFolio(f, produitLong, 1, 0, 1000, nomLong);
    }

    // A sale of the product to the client, closed (delivered or not) or waiting at the desks.
    int vente(const QString& statut, bool livre = true)
    {
        const int f = folio({{"statut", statut},
                             {"client_id", clientId},
                             {"client_nom_cache", nom},
                             {"client_tel_cache", nom},
                             {"poste_id", posteId},
                             {"caisse_id", caisseId},
                             {"statut_livraison", livre ? "livre" : "non_livre"},
                             {"mode_paiement", "especes"},
                             {"montant_total", 2000},
                             {"montant_paye", 2000}});
        ligneFolio(f, produitId, 2, livre ? 2 : 0, 1000, nom);
        return f;
    }

    template <class Ecran>
    Ecran& montrer(Ecran* e, int largeur = 1280)
    {
        ecran.reset(e);
        e->resize(largeur, 800);
        e->show();
        laisserCharger();
        return *e;
    }

    // Shows each tab of `e` in turn (the tabs of a tab too) and runs `controle` on each.
    void parcourirOnglets(QWidget* e, const std::function<void(const QString&)>& controle)
    {
        QList<QTabBar*> vues;
        const std::function<void(const QString&)> parcourir = [&](const QString& chemin) {
            controle(chemin);
            for (QTabBar* barre : e->findChildren<QTabBar*>()) {
                if (!barre->isVisible() || vues.contains(barre)) continue;
                vues << barre;
                const int courant = barre->currentIndex();
                for (int i = 0; i < barre->count(); ++i) {
                    // Pairing and devices show no name, and would start looking for devices.
                    const QString texte = barre->tabText(i);
                    if (i == courant || !barre->isTabEnabled(i) || texte == QStringLiteral("Jumelage")
                        || texte == QStringLiteral("Périphériques"))
                        continue;
                    barre->setCurrentIndex(i);
                    laisserCharger();
                    parcourir(chemin + QStringLiteral(" ▸ ") + texte);
                }
                barre->setCurrentIndex(courant);
                laisserCharger();
            }
        };
        parcourir(QString());
    }

    int caisseId = 0, posteId = 0, clientId = 0, produitId = 0, utilisateurId = 0;
    int fournisseurLong = 0, produitLong = 0, clientLong = 0, caisseLong = 0, utilisateurLong = 0, commandeLong = 0;
    ParametresSql reglages_;
    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<QWidget> ecran;
};

// Every page of the navigation that shows a name, each of its tabs, wide and narrow, with a
// sale of each kind stored and the long names: whatever holds one of the names shows it as
// typed (or cut with its whole text in the tooltip), and no button is pushed out. The data
// page shows no name.
TEST_F(TextesBrutsBd, ToutesLesPagesAuxDeuxLargeurs)
{
    semerNomsLongs();
    if (HasFatalFailure()) return;
    vente(QStringLiteral("ferme"));
    vente(QStringLiteral("ferme"), false);
    vente(QStringLiteral("en_attente"));
    sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, agent_texte, caisse_texte, notes) "
        "VALUES (NOW(), NOW(), :c, :n, :n, :n)",
        {{"c", caisseId}, {"n", nom}});
    const QStringList pages{"VenteScreen",          "PosteVenteScreen",     "FileImpressionScreen",
                            "AProposScreen",        "ContactScreen",        "ManuelScreen",
                            "HistoriqueVenteScreen", "ProduitsNonLivresScreen", "CaisseArretsScreen",
                            "DepensesCaisseScreen", "RetourProduitScreen",  "AvoirsScreen",
                            "VersementBancaireScreen", "CaisseEncaissementScreen", "StockScreen",
                            "ClientsScreen",        "HistoriqueMouvementsScreen", "PerformanceClientsScreen",
                            "CommandeFournisseurScreen", "CompteFournisseurScreen", "HistoriqueCommandesScreen",
                            "VersementsFournisseurScreen", "ParametresScreen", "StatistiquesScreen"};
    int vus = 0;
    QHash<QString, int> vusLong;
    for (const QString& page : pages)
        for (int largeur : {1280, 650}) {
            QWidget* e = creerEcran(page, ContexteEcran{services->services, 0, 0, {}});
            ASSERT_NE(e, nullptr) << page.toStdString();
            montrer(e, largeur);
            parcourirOnglets(e, [&](const QString& onglet) {
                const QString ou = page + onglet + QStringLiteral(" %1").arg(largeur);
                vus += controler(e, ou);
                vusLong[page] += controler(e, ou, nomLong);
                actionsVisibles(e, ou);
            });
        }
    // The till's lock button at least, at both widths.
    EXPECT_GE(vus, 2);
    // The screens that name the long ones outside a painted list.
    for (const char* page : {"CompteFournisseurScreen", "HistoriqueCommandesScreen", "VersementsFournisseurScreen",
                             "ParametresScreen", "CaisseArretsScreen"})
        EXPECT_GE(vusLong.value(QLatin1String(page)), 1) << page;
}

// The panels and dialogs of the suppliers, the clients and the users with the long names: the
// order's detail and its reception, the supplier's panel, form and payment, the client's
// sheet, the user form's desk list. Each shows the names as typed, its actions whole.
TEST_F(TextesBrutsBd, PanneauxEtDialoguesAuxNomsLongs)
{
    semerNomsLongs();
    if (HasFatalFailure()) return;
    FeuilleBas::setDureeMontee(0);
    const auto dialogue = [](const char* nomObjet) {
        QDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = dialogueAffiche<QDialog>(QLatin1String(nomObjet))) != nullptr; }, 5000))
            << nomObjet;
        QTest::qWait(20);
        return d;
    };
    const auto verifier = [](QWidget* w, const QString& ou, int auMoins) {
        EXPECT_GE(controler(w, ou, nomLong), auMoins) << ou.toStdString();
        actionsVisibles(w, ou);
    };

    for (int largeur : {1280, 650}) {
        const QString l = QStringLiteral(" %1").arg(largeur);
        // The order history: the detail, then the reception form.
        auto& h = montrer(new HistoriqueCommandesScreen(services->services, [] {}), largeur);
        ATTENDRE(!h.chargeur().chargement() && h.onglet().isVisible());
        for (const StockAppro& a : h.chargeur().appros())
            if (a.id == commandeLong) h.onglet().selectionner(a);
        ASSERT_TRUE(h.onglet().selection().has_value());
        QApplication::processEvents();
        verifier(&h, QStringLiteral("détail de la commande") + l, 2);
        capturer(&h, QStringLiteral("textes_bruts_detail_commande_%1").arg(largeur));
        auto* receptionner = h.onglet().findChild<QPushButton*>(QStringLiteral("boutonReceptionner"));
        ASSERT_TRUE(receptionner && receptionner->isVisible());
        receptionner->click();
        if (QDialog* d = dialogue("formReception")) {
            verifier(d, QStringLiteral("réception") + l, 2);
            capturer(d, QStringLiteral("textes_bruts_reception_%1").arg(largeur));
        }
        fermerDialogues();

        // The supplier account: the panel, the form and the payment.
        auto& c = montrer(new CompteFournisseurScreen(services->services), largeur);
        ATTENDRE(!c.chargeur().chargement() && c.fournisseursTab());
        c.fournisseursTab()->selectionner(fournisseurLong);
        QApplication::processEvents();
        verifier(&c, QStringLiteral("compte fournisseur") + l, 1);
        capturer(&c, QStringLiteral("textes_bruts_compte_fournisseur_%1").arg(largeur));
        for (const Fournisseur& f : c.chargeur().fournisseurs())
            if (f.id == fournisseurLong) c.fournisseursTab()->ouvrirFormulaire(f);
        if (QDialog* d = dialogue("dialogueFournisseur")) verifier(d, QStringLiteral("fiche fournisseur") + l, 0);
        fermerDialogues();
        c.fournisseursTab()->ouvrirTransaction(true);
        if (QDialog* d = dialogue("dialoguePaiement")) verifier(d, QStringLiteral("paiement fournisseur") + l, 0);
        fermerDialogues();

        // The client's sheet.
        auto& k = montrer(new ClientsScreen(services->services), largeur);
        ATTENDRE(!k.chargement());
        for (const Client& client : k.clients())
            if (client.id == clientLong) k.ouvrirFiche(client);
        if (QDialog* d = dialogue("ficheClient")) {
            laisserCharger();
            verifier(d, QStringLiteral("fiche client") + l, 1);
            capturer(d, QStringLiteral("textes_bruts_fiche_client_%1").arg(largeur));
        }
        fermerDialogues();
    }

    // The user form: the desk list shows the desk's name as typed ("&" once).
    auto& p = montrer(new ParametresScreen(services->services, 4));
    UtilisateursTab* u = nullptr;
    ATTENDRE((u = p.findChild<UtilisateursTab*>()) != nullptr);
    for (const Utilisateur& compte : u->utilisateurs())
        if (compte.id == utilisateurLong) u->ouvrirFormulaire(compte);
    QApplication::processEvents();
    auto* caisse = p.findChild<QComboBox*>(QStringLiteral("choixCaisse"));
    ASSERT_TRUE(caisse);
    EXPECT_EQ(caisse->currentText(), nomLong);
    verifier(&p, QStringLiteral("formulaire utilisateur"), 1);
    capturer(&p, QStringLiteral("textes_bruts_formulaire_utilisateur"));
    FeuilleBas::setDureeMontee(200);
}

// "Enregistrer une commande": the supplier in the drop-down and in the locked box of a plain
// order, the product in a cart line, at both widths.
TEST_F(TextesBrutsBd, BonDeCommande)
{
    const int fournisseurId = inserer("INSERT INTO fournisseurs (nom) VALUES (:n)", {{"n", nomFournisseur}});
    inserer("INSERT INTO tarifs (nom, unite, prix_achat, pv_standard, stock_actuel, stock_magasin) "
            "VALUES (:n, 'u', 500, 1000, 10, 10)",
            {{"n", nomProduit}});
    // What a cart line shows of its name: its label when narrow, its tooltip when wide (the
    // name itself is painted as plain text, cut to the room).
    const auto nomDeLigne = [](QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w)) return texteMontre(l);
        return texteMontre(w->toolTip(), Qt::mightBeRichText(w->toolTip()));
    };
    for (int largeur : {1280, 650}) {
        const QString ou = QStringLiteral("bon de commande %1").arg(largeur);
        auto* e = qobject_cast<CommandeFournisseurScreen*>(
            creerEcran(QStringLiteral("CommandeFournisseurScreen"), ContexteEcran{services->services, 0, 0, {}}));
        ASSERT_NE(e, nullptr);
        montrer(e, largeur);
        ATTENDRE(e->formulaire());
        BonCommandeForm* form = e->formulaire();
        EXPECT_EQ(form->width() < BonCommandeForm::largeurLarge, largeur < BonCommandeForm::largeurLarge) << ou.toStdString();
        auto* choix = form->findChild<QComboBox*>(QStringLiteral("choixFournisseur"));
        ASSERT_TRUE(choix);
        EXPECT_GE(choix->findText(nomFournisseur, Qt::MatchExactly), 0) << ou.toStdString();

        form->findChild<QLineEdit*>(QStringLiteral("champRecherche"))->setText(nomProduit);
        auto* table = form->findChild<QTableView*>(QStringLiteral("listeProduits"));
        ATTENDRE(table->isVisible() && table->model()->rowCount() == 1);
        EXPECT_EQ(table->model()->index(0, 0).data().toString(), nomProduit);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
        auto* qte = form->findChild<QLineEdit*>(QStringLiteral("saisieQte"));
        auto* prix = form->findChild<QLineEdit*>(QStringLiteral("saisiePrix"));
        qte->selectAll();
        QTest::keyClicks(qte, QStringLiteral("2"));
        prix->selectAll();
        QTest::keyClicks(prix, QStringLiteral("500"));
        QTest::keyClick(qte, Qt::Key_Return);
        ASSERT_EQ(form->etat().lignes().size(), 1) << ou.toStdString();
        if (auto* onglets = form->findChild<QTabBar*>(QStringLiteral("ongletsBonCommande")); onglets->isVisible())
            onglets->setCurrentIndex(1);
        QApplication::processEvents();
        QWidget* ligne = nullptr;
        for (QWidget* w : form->findChildren<QWidget*>(QStringLiteral("nomLigne")))
            if (w->isVisible()) ligne = w;
        ASSERT_TRUE(ligne) << ou.toStdString();
        EXPECT_EQ(nomDeLigne(ligne), nomProduit) << ou.toStdString();
        controler(e, ou);
        capturer(e, QStringLiteral("textes_bruts_bon_commande_%1").arg(largeur));
    }

    // A plain order for a chosen supplier: its name in the locked box.
    auto* e = static_cast<CommandeFournisseurScreen*>(ecran.get());
    BonCommandeForm::Options o;
    o.fournisseurs = e->chargeur().fournisseurs();
    o.produits = e->chargeur().produits();
    o.fournisseurIdFixe = fournisseurId;
    o.lireScanDirect = [] { return false; };
    BonCommandeForm simple(std::move(o));
    simple.resize(1150, 700);
    simple.show();
    QApplication::processEvents();
    auto* fixe = simple.findChild<QLabel*>(QStringLiteral("fournisseurFixe"));
    ASSERT_TRUE(fixe);
    EXPECT_EQ(texteMontre(fixe), nomFournisseur);
    capturer(&simple, QStringLiteral("textes_bruts_bon_commande_fournisseur_fixe"));
}

// The collection detail: client, phone and station of the waiting sale.
TEST_F(TextesBrutsBd, DetailDeLEncaissement)
{
    VentePosteService::DonneesVenteEnAttente v;
    v.lignes = {ligne(produitId, 1, 1000)};
    v.posteId = posteId;
    v.clientId = clientId;
    v.clientTel = nom;
    ASSERT_TRUE(VentePosteService(*db).creerVenteEnAttente(v).has_value());
    auto& e = montrer(new CaisseEncaissementScreen(services->services));
    ASSERT_EQ(e.ventes().size(), 1);
    e.selectionner(e.ventes().first());
    ATTENDRE(e.selection() && !e.chargementDetail());
    EXPECT_GE(controler(&e, QStringLiteral("encaissement")), 3);
    capturer(&e, QStringLiteral("textes_bruts_encaissement"));
}

// The closing history's cards and the closing detail: till, agent and notes.
TEST_F(TextesBrutsBd, CartesEtDetailDesArrets)
{
    sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, sys_especes, cnt_especes, agent_texte, "
        "caisse_texte, notes) VALUES (NOW(), NOW(), :c, 10000, 9000, :n, :n, :n)",
        {{"c", caisseId}, {"n", nom}});
    auto& e = montrer(new CaisseArretsScreen(services->services), 800);
    e.onglets()->setCurrentIndex(1);
    auto* historique = static_cast<HistoriqueTab*>(e.historique());
    ATTENDRE(!historique->chargement() && historique->arrets().size() == 1);
    ATTENDRE(historique->compact());
    EXPECT_GE(controler(&e, QStringLiteral("cartes des arrêts")), 1);
    capturer(&e, QStringLiteral("textes_bruts_cartes_arrets"));

    historique->ouvrirDetail(historique->arrets().first());
    QDialog* detail = nullptr;
    ATTENDRE((detail = dialogueAffiche<QDialog>(QStringLiteral("detailArret"))) != nullptr);
    EXPECT_GE(controler(detail, QStringLiteral("détail de l'arrêt")), 3);
    capturer(detail, QStringLiteral("textes_bruts_detail_arret"));
}

// The sale's detail in the history and in the undelivered products: client and product.
TEST_F(TextesBrutsBd, DetailsDesVentes)
{
    vente(QStringLiteral("ferme"), false);
    auto& h = montrer(new HistoriqueVenteScreen(services->services));
    ATTENDRE(!h.chargement() && h.lignes().size() == 1);
    h.chargerDetail(h.lignes().first());
    ATTENDRE(h.selection() && !h.chargementDetail());
    EXPECT_GE(controler(&h, QStringLiteral("historique")), 2);

    auto& n = montrer(new ProduitsNonLivresScreen(services->services));
    ATTENDRE(!n.chargement() && n.ventes().size() == 1);
    n.selectionner(n.ventes().first());
    ATTENDRE(n.selection() && !n.chargementDetail());
    EXPECT_GE(controler(&n, QStringLiteral("non livrés")), 2);
}

// Stock: the expiry tab, the transfer and withdrawal carts, the deletion's confirmation and
// its undo band.
TEST_F(TextesBrutsBd, StockPeremptionsDeplacementsEtSuppression)
{
    auto& perimes = montrer(new StockScreen(services->services, StockScreen::indexCle(QStringLiteral("perimes"))));
    EXPECT_GE(controler(&perimes, QStringLiteral("péremptions")), 1);

    auto& e = montrer(new StockScreen(services->services, 0));
    const auto produit = [&] {
        for (const StockProduit& p : e.produits())
            if (p.id == produitId) return p;
        ADD_FAILURE() << "produit absent";
        return StockProduit{};
    }();
    const auto remplir = [&](auto* d, const QString& ou) {
        ASSERT_NE(d, nullptr) << ou.toStdString();
        d->_selectionnerProduit(produit);
        EXPECT_GE(controler(d, ou + QStringLiteral(" : produit choisi")), 1);
        d->champQuantite()->setText(QStringLiteral("1"));
        d->boutonAjouter()->click();
        ASSERT_EQ(d->panier().lignes.size(), 1);
        EXPECT_GE(controler(d, ou + QStringLiteral(" : panier")), 1);
        capturer(d, QStringLiteral("textes_bruts_") + ou);
        d->close();
        QApplication::processEvents();
    };
    e._ouvrirTransfert();
    remplir(e.findChild<TransfertMagasinScreen*>(), QStringLiteral("transfert"));
    e._ouvrirRetrait();
    remplir(e.findChild<RetraitDefectueuxScreen*>(), QStringLiteral("retrait"));

    const int avant = e.chargementsAppliques();
    e.supprimerProduit(produit);
    QMessageBox* boite = nullptr;
    ATTENDRE((boite = e.findChild<QMessageBox*>()) && boite->isVisible());
    EXPECT_EQ(controler(boite, QStringLiteral("confirmation de la suppression")), 1);
    for (QAbstractButton* b : boite->buttons())
        if (b->text() == QStringLiteral("Supprimer")) b->click();
    ATTENDRE_MS(e.chargementsAppliques() > avant, 10000);
    ATTENDRE(e.findChild<QLabel*>(QStringLiteral("apercuBande")));
    EXPECT_GE(controler(&e, QStringLiteral("annulation de la suppression")), 1);
    capturer(&e, QStringLiteral("textes_bruts_suppression"));
}

// The shared pieces that carry a caller's text: the message bar, the confirmation, the
// choice dialog, the print choice and the preview's title.
TEST(TexteBrut, DialoguesPartages)
{
    AppTheme::appliquer(false);
    QWidget fenetre;
    fenetre.resize(800, 600);
    fenetre.show();

    SnackBar* barre = SnackBar::afficher(&fenetre, nom);
    ASSERT_NE(barre, nullptr);
    EXPECT_EQ(barre->texte(), nom);
    EXPECT_EQ(controler(barre, QStringLiteral("SnackBar")), 1);

    demanderConfirmation(&fenetre, nom, nom, QStringLiteral("Oui"), [](bool) {});
    auto* boite = fenetre.findChild<QMessageBox*>();
    ASSERT_NE(boite, nullptr);
    EXPECT_EQ(boite->textFormat(), Qt::PlainText);
    EXPECT_EQ(controler(boite, QStringLiteral("confirmation")), 1);
    boite->reject();

    QDialog* choix =
        dialogueChoix(&fenetre, QStringLiteral("choixEssai"), nom, nom, {QStringLiteral("OK")}, [](const QString&) {});
    EXPECT_EQ(controler(choix, QStringLiteral("choix")), 2);
    choix->reject();

    demanderChoixImpression(&fenetre, nom, nom, [](ChoixImpression) {});
    QDialog* impression = dialogueAffiche<QDialog>(QStringLiteral("choixImpression"));
    ASSERT_NE(impression, nullptr);
    EXPECT_EQ(controler(impression, QStringLiteral("choix d'impression")), 2);
    capturer(impression, QStringLiteral("textes_bruts_choix_impression"));
    impression->reject();

    DialogueApercu* apercu = ouvrirApercuPdf(&fenetre, [] { return QByteArray(); }, QStringLiteral("essai"), nom);
    ASSERT_NE(apercu, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(apercu->libelleTitre()->textFormat(), Qt::PlainText);
    EXPECT_EQ(controler(apercu, QStringLiteral("aperçu")), 1);
    apercu->close();
    QApplication::processEvents();
}

} // namespace
