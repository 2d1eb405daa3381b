/*
 * Drives the shop page of the settings screen through its widgets, then compares what the page
 * shows, the last message and the rows read back by SQL. Tests on the fixture work on shop 1 and
 * keep one order: prepare the row, log in, open the page, because the page shows what was stored
 * when it opened. Saves, logo files and bank lists finish later, so a flag, a signal count or a
 * message is waited for before the results are checked. The plural texts and the bank list's
 * failure are tested apart from the fixture, the latter with a loader written in the test.
 */
#include "screens/parametres/parametres_support.h"

#include "documents/logo_document.h"
#include "screens/auth/logo_boutique.h"
#include "screens/dashboard/app_menu_bar.h"
#include "screens/parametres/onglets/boutique_tab.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/echec_chargement.h"
#include "support/attente.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The shop page of the settings screen; the logo columns, which the settings' save leaves
// alone, are put back after each test.
class EcranBoutique : public EcranParametresTest {
protected:
    void SetUp() override
    {
        EcranParametresTest::SetUp();
        // Read before the test body can change them. A NULL column is kept as an empty string, and
        // so is a missing row.
        const ResultatSql r = sql("SELECT logo_url, logo_data FROM boutiques WHERE id = 1");
        if (!r.rows.isEmpty()) {
            logoUrlAvant = r.rows.first().valeur(0).value_or(QString());
            logoDataAvant = r.rows.first().valeur(1).value_or(QString());
        }
    }
    void TearDown() override
    {
        EcranParametresTest::TearDown();
        sql("SELECT 1"); // a read finds a connection that the relay cut, and opens another one
        // NULLIF turns the empty string that stood for NULL back into NULL, so a shop without a
        // logo does not end up with an empty one.
        sql("UPDATE boutiques SET logo_url = NULLIF(:u, ''), logo_data = NULLIF(:d, '') WHERE id = 1",
            {{"u", logoUrlAvant}, {"d", logoDataAvant}});
    }

    // Opens page 0 of the settings at the given width and returns the shop tab found inside the
    // screen. The tab is a child of that screen, so a test that opens the page again goes on with
    // the new reference.
    BoutiqueTab& ouvrirBoutique(int largeur = 1200)
    {
        ouvrir(0, largeur);
        auto* tab = ecran->findChild<BoutiqueTab*>();
        EXPECT_NE(tab, nullptr);
        return *tab;
    }

    // Clicks the button named `libelle` of the confirmation shown over `dans`.
    void repondre(QWidget* dans, const QString& libelle, QString* texte = nullptr)
    {
        QMessageBox* boite = nullptr;
        // The box is searched again at each poll, since it may not exist yet when the wait begins.
        ATTENDRE((boite = dans->findChild<QMessageBox*>()) && boite->isVisible());
        // The text is copied before the click, which may close the box.
        if (texte) *texte = boite->text();
        for (QAbstractButton* b : boite->buttons())
            if (b->text() == libelle) b->click();
    }

    QString logoUrlAvant, logoDataAvant;
};

// Gives the text at the right edge of a sub-tab: the "●" of unsaved changes on the information
// tab, the number of banks on the accounts tab. No label there gives an empty string, which the
// tests read as "no mark".
QString marque(const BoutiqueTab& tab, int index)
{
    auto* l = qobject_cast<QLabel*>(tab.barre()->tabButton(index, QTabBar::RightSide));
    return l ? l->text() : QString();
}

// Encodes a plain 120 × 80 picture in memory. When Qt has no writer for the format the save fails
// and the array stays empty, which the WebP test relies on to stop early.
QByteArray imageEn(const char* format, QColor couleur = Qt::darkGreen)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, format);
    return octets;
}

TEST_F(EcranBoutique, SousOngletsSelonLesCodes)
{
    struct Cas {
        QList<int> codes;
        QStringList cles;
    };
    // 901 is in each case; 929 adds the information tab and 930 the accounts tab. With 901 alone
    // no sub-tab is left, and the restricted-access label must take their place.
    for (const Cas& c : {Cas{{901, 929, 930}, {"infos", "comptes"}}, Cas{{901, 930}, {"comptes"}},
                         Cas{{901, 929}, {"infos"}}, Cas{{901}, {}}}) {
        // The doubled backslash reaches the server as \_, a literal underscore in LIKE, so only
        // logins beginning with "essai_param_" go. This runs before each login so that the cases
        // do not pile up users.
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_param\\_%'");
        connecter(QStringLiteral("caissier"), c.codes);
        BoutiqueTab& tab = ouvrirBoutique();
        EXPECT_EQ(tab.clesVisibles(), c.cles);
        auto* restreint = tab.findChild<QLabel*>(QStringLiteral("accesRestreint"));
        EXPECT_EQ(restreint != nullptr, c.cles.isEmpty());
        // Alone, the accounts tab sits at index 0; with the information tab before it, it is at
        // index 1. Positions therefore depend on the codes held.
        if (c.cles == QStringList{"comptes"}) {
            EXPECT_EQ(tab.barre()->tabText(0), QStringLiteral("Comptes Bancaires"));
            capturer(ecran.get(), QStringLiteral("boutique_comptes_seuls"));
        }
        if (restreint) capturer(ecran.get(), QStringLiteral("boutique_acces_restreint"));
    }
}

// Typing marks the page, "Comores" brings its currency, a blank required field stops the
// save; the save stores the trimmed texts, leaves the logo columns alone, and a later save of
// another tab from the screen's copy keeps the identity.
TEST_F(EcranBoutique, InformationsEnregistreesEtGardeesParLaVente)
{
    // The country is stored in lower case with spaces around it, to show that the page still
    // matches it to "Sénégal" in its list.
    sql("UPDATE boutiques SET adresse = 'Rue 12', ville = 'Dakar', pays = '  sénégal ', logo_url = NULL, "
        "logo_data = 'pas une image' WHERE id = 1");
    connecter(QStringLiteral("admin"));
    BoutiqueTab& tab = ouvrirBoutique();
    EXPECT_EQ(tab.listePays()->currentText(), QStringLiteral("Sénégal"));
    EXPECT_EQ(tab.devise(), QStringLiteral("FCFA"));
    // Filling the fields from the record must not count as an edit: the button is off and the tab
    // carries no mark.
    EXPECT_FALSE(tab.boutonSave()->isEnabled());
    EXPECT_EQ(tab.boutonSave()->text(), QStringLiteral("Aucune modification"));
    EXPECT_TRUE(marque(tab, 0).isEmpty());
    // The stored logo does not decode: the empty-image icon, and "Changer" since one is stored.
    ATTENDRE(tab.apercuLogo()->estLogoParDefaut());
    EXPECT_EQ(tab.boutonLogo()->text(), QStringLiteral("Changer"));

    // Three spaces are an edit, so the button comes on, yet they are blank once trimmed, so the
    // save is refused.
    tab.champ("nom")->clear();
    QTest::keyClicks(tab.champ("nom"), QStringLiteral("   "));
    EXPECT_TRUE(tab.boutonSave()->isEnabled());
    EXPECT_EQ(tab.boutonSave()->text(), QStringLiteral("Enregistrer les modifications"));
    EXPECT_EQ(marque(tab, 0), QStringLiteral("●"));
    tab.boutonSave()->click();
    EXPECT_TRUE(tab.findChild<QLabel*>(QStringLiteral("erreur_nom"))->isVisible());
    EXPECT_FALSE(tab.findChild<QLabel*>(QStringLiteral("erreur_ville"))->isVisible());
    // False right after the click: the refusal comes from the form and no save has started.
    EXPECT_FALSE(tab.enregistrement());

    // The field still holds the three spaces, so it now reads "   ESSAI PARAM Cave  "; the stored
    // name must have lost the spaces on both sides.
    QTest::keyClicks(tab.champ("nom"), QStringLiteral("ESSAI PARAM Cave  "));
    tab.champ("telephone")->setText(QStringLiteral(" 25 30 00 00 "));
    tab.choisirPays(QStringLiteral("Comores"));
    EXPECT_EQ(tab.devise(), QStringLiteral("KMF"));
    EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("devise"))->text(), QStringLiteral("KMF"));
    tab.boutonSave()->click();
    // Read before the event loop runs again, while the save is still under way.
    EXPECT_EQ(tab.boutonSave()->text(), QStringLiteral("Enregistrement…"));
    ATTENDRE(!tab.enregistrement());
    EXPECT_EQ(dernierMessage(), QStringLiteral("Informations enregistrées"));
    EXPECT_FALSE(tab.modifie());
    EXPECT_TRUE(marque(tab, 0).isEmpty());
    // The last part shows that the save left the undecodable logo text as it was. CONCAT_WS skips
    // NULL values, so a column set to NULL would shorten the string and fail the comparison.
    EXPECT_EQ(valeur("SELECT CONCAT_WS('|', nom, telephone, pays, devise, logo_data) FROM boutiques WHERE id = 1"),
              QStringLiteral("ESSAI PARAM Cave|25 30 00 00|Comores|KMF|pas une image"));
    // The screen's copy must carry the new name by now, because the next step writes a whole
    // record from that copy; a stale one would bring the old name back.
    ASSERT_TRUE(ecran->config());
    EXPECT_EQ(ecran->config()->nom, QStringLiteral("ESSAI PARAM Cave"));

    // The sale tab writes the whole record from the screen's copy.
    ConfigCave vente = *ecran->config();
    // Adding to the current value ensures that the stored threshold really changes, whatever it
    // was before.
    vente.seuilPeremptionJours += 3;
    ASSERT_TRUE(s.parametres.sauvegarderConfig(vente));
    EXPECT_EQ(valeur("SELECT CONCAT_WS('|', nom, devise, seuil_peremption_jours) FROM boutiques WHERE id = 1"),
              QStringLiteral("ESSAI PARAM Cave|KMF|") + QString::number(vente.seuilPeremptionJours));

    // A stopped server: the fields and the mark stay, the save says in its own words that the
    // server went away (lost, or the answer lost: the write may be there), never the general
    // message.
    QTest::keyClicks(tab.champ("ville"), QStringLiteral("x"));
    // Stopped after the typing, so that there is an edit to save and to keep.
    serveurArrete();
    tab.boutonSave()->click();
    // A longer limit than elsewhere, since finding out that a server is gone can take many
    // seconds.
    ATTENDRE_MS(!tab.enregistrement(), 30000);
    const QStringList serveurParti{ErreurBd::messageIssueInconnue(), DatabaseService::messageConnexionPerdue(),
                                   QStringLiteral("Base de données inaccessible (127.0.0.1)")};
    EXPECT_TRUE(serveurParti.contains(dernierMessage())) << dernierMessage().toStdString();
    EXPECT_TRUE(tab.modifie());
    EXPECT_EQ(marque(tab, 0), QStringLiteral("●"));
}

// The name saved is the menu bar's at once, without a new login; a long one is cut with an
// ellipsis there, its whole text as tooltip.
TEST_F(EcranBoutique, NomEnregistreMontreParLaBarre)
{
    sql("UPDATE boutiques SET adresse = 'Rue 12', ville = 'Dakar', pays = 'Sénégal' WHERE id = 1");
    connecter(QStringLiteral("admin"));
    // Built before the save and apart from the settings screen, so the new name can only reach it
    // through the session they share.
    AppMenuBar barre(s.auth, 9, {}, {}, false, false);
    barre.resize(760, AppMenuBar::hauteur);
    barre.show();
    auto* chip = barre.findChild<NomCoupe*>(QStringLiteral("nomBoutique"));
    ASSERT_NE(chip, nullptr);
    const QString avant = chip->nom();

    BoutiqueTab& tab = ouvrirBoutique();
    // Long enough to be cut at this width, and holding markup characters that must be shown as
    // typed: the plain-text check below goes with them.
    const QString nom = QStringLiteral("ESSAI PARAM Cave du Grand Plateau <b>&</b> Fils");
    // If the bar already showed this name, the wait on it further down would pass without the save
    // having done anything.
    ASSERT_NE(avant, nom);
    tab.champ("nom")->clear();
    QTest::keyClicks(tab.champ("nom"), nom);
    tab.boutonSave()->click();
    ATTENDRE(!tab.enregistrement());
    EXPECT_EQ(dernierMessage(), QStringLiteral("Informations enregistrées"));
    ATTENDRE(chip->nom() == nom);
    EXPECT_EQ(s.auth.boutiqueNom(), std::optional<QString>(nom));
    // Lets the pending layout run, so that the cut is measured at the final width.
    QTest::qWait(20);
    EXPECT_TRUE(chip->text().endsWith(QStringLiteral("…"))) << chip->text().toStdString();
    // The ellipsis alone proves little; the shortened text must also fit the room the label has.
    EXPECT_LE(chip->fontMetrics().horizontalAdvance(chip->text()), chip->contentsRect().width());
    EXPECT_EQ(chip->textFormat(), Qt::PlainText);
    // "Fils" is the last word, the first to go when the name is cut, so finding it shows that the
    // tooltip is whole.
    EXPECT_TRUE(chip->toolTip().contains(QStringLiteral("Fils"))) << chip->toolTip().toStdString();
    capturer(&barre, QStringLiteral("barre_nom_boutique_enregistre"));
}

// A stored country outside the list: no choice, its currency shown, and the save asks for one.
TEST_F(EcranBoutique, PaysHorsListe)
{
    sql("UPDATE boutiques SET nom = 'Cave', adresse = 'Rue 12', ville = 'Dakar', pays = 'Atlantide', devise = 'ATL' "
        "WHERE id = 1");
    connecter(QStringLiteral("admin"));
    BoutiqueTab& tab = ouvrirBoutique();
    // -1 is a combo box without a selection: the unknown country is not replaced by the first one
    // of the list.
    EXPECT_EQ(tab.listePays()->currentIndex(), -1);
    // No listed country gives a currency here, so the stored "ATL" is kept.
    EXPECT_EQ(tab.devise(), QStringLiteral("ATL"));
    // An edit is needed to switch the save button on; the country is what then stops the save.
    QTest::keyClicks(tab.champ("ville"), QStringLiteral("x"));
    tab.boutonSave()->click();
    EXPECT_TRUE(tab.findChild<QLabel*>(QStringLiteral("erreur_pays"))->isVisible());
    EXPECT_FALSE(tab.enregistrement());
    EXPECT_EQ(valeur("SELECT pays FROM boutiques WHERE id = 1"), QStringLiteral("Atlantide"));
}

// Logo files: the bound is 2,097,152 bytes; WebP is shown and printed; a file that is no
// image is refused whatever its name; the deletion clears both columns.
TEST_F(EcranBoutique, LogoChoisiPuisSupprime)
{
    // Both columns start as NULL; the fixture puts the shop's own logo back afterwards.
    sql("UPDATE boutiques SET logo_url = NULL, logo_data = NULL WHERE id = 1");
    connecter(QStringLiteral("admin"));
    BoutiqueTab& tab = ouvrirBoutique();
    ATTENDRE(tab.apercuLogo()->estLogoParDefaut());
    EXPECT_EQ(tab.boutonLogo()->text(), QStringLiteral("Choisir un logo"));
    EXPECT_FALSE(tab.boutonSupprimerLogo()->isVisible());
    capturer(ecran.get(), QStringLiteral("boutique_sans_logo"));

    QTemporaryDir dossier;
    // Writes a file and returns its path. The QFile is local, so it is closed and its bytes are on
    // disk before the caller uses the path.
    auto fichier = [&](const QString& nom, const QByteArray& octets) {
        QFile f(dossier.filePath(nom));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
        return f.fileName();
    };
    QSignalSpy fini(&tab, &BoutiqueTab::logoTermine);
    // Sends a file and waits for its end. The count is taken before the call, so a signal sent
    // during it is seen as well. Refusals emit the signal too, which is why the same helper serves
    // for both outcomes.
    auto choisir = [&](const QString& chemin) {
        const int avant = int(fini.count());
        tab._envoyerFichierLogo(chemin);
        ATTENDRE(fini.count() > avant);
    };
    const qsizetype max = ParametresService::tailleMaxLogo;

    QByteArray png = imageEn("PNG");
    // Zero bytes after the picture bring it to 2,097,153 bytes, one over the bound. The picture
    // itself is valid, so only the size can be the cause of the refusal.
    choisir(fichier(QStringLiteral("trop.png"), png.leftJustified(max + 1, '\0')));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Fichier trop volumineux (max 2 Mo)"));
    // COALESCE gives NULL a visible word: "vide" means that nothing was stored.
    EXPECT_EQ(valeur("SELECT COALESCE(logo_data, 'vide') FROM boutiques WHERE id = 1"), QStringLiteral("vide"));

    // The name ends in .png but the content is text: the bytes decide, not the extension.
    choisir(fichier(QStringLiteral("texte.png"), QByteArray("Ceci n'est pas une image.\n")));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Format d'image non reconnu"));
    EXPECT_EQ(valeur("SELECT COALESCE(logo_data, 'vide') FROM boutiques WHERE id = 1"), QStringLiteral("vide"));
    EXPECT_FALSE(tab.modifie());

    // Exactly at the bound, hence accepted. A PNG reader stops at the end of the picture, so the
    // zeros after it do no harm.
    const QByteArray juste = png.leftJustified(max, '\0');
    choisir(fichier(QStringLiteral("juste.png"), juste));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Logo mis à jour"));
    // Decoded by the server, the column must give back all 2,097,152 bytes. In base64 they take
    // 2,796,204 characters, so a column that cut the text would show here.
    EXPECT_EQ(valeur("SELECT LENGTH(FROM_BASE64(logo_data)) FROM boutiques WHERE id = 1"), QString::number(max));

    const QByteArray webp = imageEn("WEBP", Qt::darkRed);
    ASSERT_FALSE(webp.isEmpty()) << "pas de module WebP";
    // A leftover path is written behind the page's back: storing a picture must also empty
    // logo_url, or the record would hold two logos.
    sql("UPDATE boutiques SET logo_url = '/ancien/logo.png' WHERE id = 1");
    choisir(fichier(QStringLiteral("logo.webp"), webp));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Logo mis à jour"));
    EXPECT_FALSE(tab.apercuLogo()->estLogoParDefaut());
    EXPECT_EQ(tab.boutonLogo()->text(), QStringLiteral("Changer"));
    EXPECT_TRUE(tab.boutonSupprimerLogo()->isVisible());
    // The logo is already stored at this point, yet the page counts as modified, as it does after
    // the deletion below.
    EXPECT_TRUE(tab.modifie());
    // The data kept are the file's own bytes in base64, not the picture encoded again.
    EXPECT_EQ(tab.logoData(), QString::fromLatin1(webp.toBase64()));
    EXPECT_TRUE(tab.logoUrl().isEmpty());
    // The comparison runs in the server and gives 1 when equal, which avoids bringing the whole
    // logo back. CONCAT is NULL as soon as one part is, so an empty logo_data could not pass.
    EXPECT_EQ(valeur("SELECT CONCAT(COALESCE(logo_url, 'null'), '|', logo_data = :d) FROM boutiques WHERE id = 1",
                     {{"d", tab.logoData()}}),
              QStringLiteral("null|1"));
    // The screen's copy follows without a click on the save button.
    EXPECT_EQ(ecran->config()->logoData, tab.logoData());
    // The documents print it.
    const QImage imprime = DocumentsPdf::_chargerLogo(ecran->config()->logoData, {}, QStringLiteral("essai"));
    ASSERT_FALSE(imprime.isNull());
    // The size that imageEn drew: the WebP was decoded whole and not scaled.
    EXPECT_EQ(imprime.size(), QSize(120, 80));
    capturer(ecran.get(), QStringLiteral("boutique_logo_webp"));

    // Opened again, the stored WebP loads in the preview.
    BoutiqueTab& rouvert = ouvrirBoutique();
    // From here on the new page is used; its preview starts from the stored columns, not from the
    // file.
    ATTENDRE(!rouvert.apercuLogo()->estLogoParDefaut());

    // The deletion waits for the confirmation, which repondre reads and then accepts.
    rouvert.boutonSupprimerLogo()->click();
    QString question;
    repondre(&rouvert, QStringLiteral("Supprimer"), &question);
    EXPECT_EQ(question, QStringLiteral("Cette action est irréversible."));
    ATTENDRE(dernierMessage() == QStringLiteral("Logo supprimé"));
    ATTENDRE(rouvert.apercuLogo()->estLogoParDefaut());
    // "nullnull" means that both columns are NULL, not merely empty.
    EXPECT_EQ(valeur("SELECT CONCAT(COALESCE(logo_url, 'null'), COALESCE(logo_data, 'null')) FROM boutiques WHERE id = 1"),
              QStringLiteral("nullnull"));
    EXPECT_EQ(rouvert.boutonLogo()->text(), QStringLiteral("Choisir un logo"));
    EXPECT_TRUE(rouvert.modifie());
}

// A phone pasted at 34 characters (the column holds 30) marks its field and stops the save,
// naming it: the text stays as typed, the other fields keep their input and nothing is
// written; corrected, the whole input saves.
TEST_F(EcranBoutique, TexteTropLongRefuseAuChamp)
{
    // Each required field is valid, so the phone alone can stop the save.
    sql("UPDATE boutiques SET nom = 'Cave', adresse = 'Rue 12', ville = 'Dakar', pays = 'Sénégal', telephone = '', "
        "rccm = '' WHERE id = 1");
    connecter(QStringLiteral("admin"));
    BoutiqueTab& tab = ouvrirBoutique();
    const QString telephone = QStringLiteral("+221 33 800 00 00 / +221 77 000 00");
    // The lengths are the point of this test, so they are asserted rather than trusted to a count
    // by eye.
    ASSERT_EQ(telephone.size(), 34);
    // Selected first, so that the typed name replaces "Cave" instead of following it.
    tab.champ("nom")->selectAll();
    QTest::keyClicks(tab.champ("nom"), QStringLiteral("Cave du Port"));
    // setText obeys a field's maximum length as a paste does, so the check on the text below also
    // shows that the field does not cut its input.
    tab.champ("telephone")->setText(telephone);
    QTest::keyClicks(tab.champ("rccm"), QStringLiteral("SN-DKR-2024-B-1"));
    tab.boutonSave()->click();

    auto* erreur = tab.findChild<QLabel*>(QStringLiteral("erreur_telephone"));
    ASSERT_TRUE(erreur);
    EXPECT_TRUE(erreur->isVisible());
    EXPECT_EQ(erreur->text(), QStringLiteral("30 caractères au plus"));
    // The message takes the label shown on the form, not the column's name.
    EXPECT_EQ(dernierMessage(), QStringLiteral("« Tél. Fixe » : 30 caractères au plus"));
    EXPECT_FALSE(tab.findChild<QLabel*>(QStringLiteral("erreur_nom"))->isVisible());
    EXPECT_FALSE(tab.enregistrement());
    EXPECT_TRUE(tab.modifie());
    EXPECT_EQ(tab.champ("telephone")->text(), telephone);
    EXPECT_EQ(tab.champ("nom")->text(), QStringLiteral("Cave du Port"));
    EXPECT_EQ(tab.champ("rccm")->text(), QStringLiteral("SN-DKR-2024-B-1"));
    // CONCAT_WS keeps empty strings, hence the two bars with nothing after them: phone and rccm
    // are still empty, and the valid new name was not written either.
    EXPECT_EQ(valeur("SELECT CONCAT_WS('|', nom, telephone, rccm) FROM boutiques WHERE id = 1"), QStringLiteral("Cave||"));
    capturer(ecran.get(), QStringLiteral("boutique_telephone_trop_long"));

    // Typing in the field clears its line; at 30 characters everything typed is stored.
    const QString corrige = QStringLiteral("+221 33 800 00 00 / 77 000 00");
    ASSERT_EQ(corrige.size(), 29);
    tab.champ("telephone")->selectAll();
    QTest::keyClicks(tab.champ("telephone"), corrige);
    EXPECT_FALSE(erreur->isVisible());
    tab.boutonSave()->click();
    ATTENDRE(!tab.enregistrement());
    EXPECT_EQ(dernierMessage(), QStringLiteral("Informations enregistrées"));
    EXPECT_EQ(valeur("SELECT CONCAT_WS('|', nom, telephone, rccm) FROM boutiques WHERE id = 1"),
              QStringLiteral("Cave du Port|") + corrige + QStringLiteral("|SN-DKR-2024-B-1"));
}

// The form's check left aside: the server refuses the value, and the message names the field
// by the form's label; nothing of the record is written.
TEST_F(EcranBoutique, RefusDuServeurNommeLeChamp)
{
    sql("UPDATE boutiques SET nom = 'Cave', telephone = '', remise_defaut_pct = 5 WHERE id = 1");
    connecter(QStringLiteral("admin"));
    // Read once and copied for each case, so that one case's bad value does not reach the next.
    const ConfigCave lue = s.parametres.getConfig();
    // One refused value: a name for the trace, the change that spoils an otherwise valid record,
    // and the message expected.
    struct Cas {
        const char* nom;
        std::function<void(ConfigCave&)> changer;
        QString message;
    };
    // 31 digits are one more than the phone column holds; 1000 is outside the 0 to 100 that the
    // message announces.
    const Cas cas[] = {
        {"téléphone", [](ConfigCave& c) { c.telephone = QString(31, QLatin1Char('7')); },
         QStringLiteral("« Tél. Fixe » : 30 caractères au plus")},
        {"remise", [](ConfigCave& c) { c.remiseDefautPct = 1000; },
         QStringLiteral("« Remise par défaut (%) » : valeur hors limites (de 0 à 100)")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ConfigCave config = lue;
        // A valid change beside the bad one: finding "Cave" again shows that the whole write was
        // refused, not just the faulty field.
        config.nom = QStringLiteral("Autre nom");
        c.changer(config);
        // Same refusal through both calls: this one returns the message, the next one only false.
        EXPECT_EQ(s.parametres.enregistrerConfig(config), std::optional<QString>(c.message));
        EXPECT_FALSE(s.parametres.sauvegarderConfig(config));
        // The discount comes back as 5.00 because the column keeps two decimals.
        EXPECT_EQ(valeur("SELECT CONCAT_WS('|', nom, telephone, remise_defaut_pct) FROM boutiques WHERE id = 1"),
                  QStringLiteral("Cave||5.00"));
    }
}

// A picture over 16 million pixels is refused as such from its header (6000 × 6000 in a PNG of
// a few kilobytes), never taken for an unknown format; nothing is stored.
TEST_F(EcranBoutique, ImageTropGrande)
{
    sql("UPDATE boutiques SET logo_url = NULL, logo_data = NULL WHERE id = 1");
    connecter(QStringLiteral("admin"));
    BoutiqueTab& tab = ouvrirBoutique();
    QTemporaryDir dossier;
    // One bit per pixel: 36 million pixels take 4.5 MB in memory, and a single colour compresses
    // to a small file.
    QImage image(6000, 6000, QImage::Format_Mono);
    image.fill(1);
    const QString chemin = dossier.filePath(QStringLiteral("grand.png"));
    ASSERT_TRUE(image.save(chemin, "PNG"));
    // Makes sure that the bound on the file's size cannot be what refuses it.
    ASSERT_LT(QFileInfo(chemin).size(), ParametresService::tailleMaxLogo);
    QSignalSpy fini(&tab, &BoutiqueTab::logoTermine);
    tab._envoyerFichierLogo(chemin);
    ATTENDRE(fini.count() == 1);
    // The number's groups are separated by no-break spaces, so a message typed with ordinary
    // spaces would not compare equal.
    const QString nbsp(QChar(0x00A0));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Image trop grande : 16") + nbsp + "000" + nbsp + "000 pixels au plus");
    EXPECT_EQ(valeur("SELECT COALESCE(logo_data, 'vide') FROM boutiques WHERE id = 1"), QStringLiteral("vide"));
    EXPECT_FALSE(tab.modifie());
    EXPECT_TRUE(tab.apercuLogo()->estLogoParDefaut());
}

// Texts built without any widget. Only 1 takes the singular, so zero reads "0 banques". An account
// without a number loses the dash too, and a bank without accounts gets the short question, with
// no count.
TEST(TextesBanques, Pluriels)
{
    EXPECT_EQ(ComptesBancairesTab::nombreBanques(0), QStringLiteral("0 banques"));
    EXPECT_EQ(ComptesBancairesTab::nombreBanques(1), QStringLiteral("1 banque"));
    EXPECT_EQ(ComptesBancairesTab::nombreBanques(2), QStringLiteral("2 banques"));
    EXPECT_EQ(ComptesBancairesTab::nombreComptes(0), QStringLiteral("0 comptes"));
    EXPECT_EQ(ComptesBancairesTab::nombreComptes(1), QStringLiteral("1 compte"));
    EXPECT_EQ(ComptesBancairesTab::nombreComptes(2), QStringLiteral("2 comptes"));
    EXPECT_EQ(ComptesBancairesTab::questionCompte(CompteBancaire{1, 1, "Compte Courant", "BF123", true}),
              QStringLiteral("Compte Courant — BF123\n\nCette action est irréversible."));
    EXPECT_EQ(ComptesBancairesTab::questionCompte(CompteBancaire{1, 1, "Compte Courant", "", true}),
              QStringLiteral("Compte Courant\n\nCette action est irréversible."));
    EXPECT_EQ(ComptesBancairesTab::questionBanque(0), QStringLiteral("Cette action est irréversible."));
    EXPECT_EQ(ComptesBancairesTab::questionBanque(3),
              QStringLiteral("Cette banque a 3 compte(s) associé(s) qui seront aussi supprimés.\n\n"
                             "Cette action est irréversible."));
}

// Banks that could not be read: the list's failure, not "0 banques"; "Réessayer" reads them
// again.
TEST(ComptesBancairesTabEchec, EchecPuisReessayer)
{
    // Declared before the tab, which keeps a loader that refers to it.
    int lectures = 0;
    OperationsBancaires ops;
    ops.charger = [&lectures](std::function<void(const QList<Banque>&, const QList<CompteBancaire>&)> suite,
                              std::function<void(const QString&)> echec) {
        // The first read fails and later ones succeed. Both callbacks run inside the call, so the
        // checks below need no wait.
        if (++lectures == 1) echec(QStringLiteral("Base de données inaccessible (127.0.0.1)"));
        else suite({Banque{1, QStringLiteral("Banque Atlantique"), true}}, {});
    };
    ComptesBancairesTab tab(ops);
    tab.resize(640, 480);
    tab.show();
    auto* echec = tab.findChild<EchecChargement*>();
    ASSERT_NE(echec, nullptr);
    EXPECT_TRUE(echec->isVisible());
    EXPECT_EQ(echec->detail(), QStringLiteral("Base de données inaccessible (127.0.0.1)"));
    // A failed read leaves the tab not loaded, which tells it apart from a server that simply has
    // no banks.
    EXPECT_FALSE(tab.charge());
    capturer(&tab, QStringLiteral("banques_echec"));
    echec->boutonReessayer()->click();
    // Exactly two: one read on opening and one for the click.
    EXPECT_EQ(lectures, 2);
    EXPECT_FALSE(echec->isVisible());
    EXPECT_TRUE(tab.charge());
    EXPECT_EQ(tab.banques().size(), 1);
}

// Banks and accounts through their dialogs against the server.
TEST_F(EcranBoutique, BanquesEtComptes)
{
    connecter(QStringLiteral("admin"));
    BoutiqueTab& tab = ouvrirBoutique();
    ComptesBancairesTab* comptes = tab.comptesTab();
    ASSERT_NE(comptes, nullptr);
    // With both sub-tabs visible, the accounts are at index 1.
    tab.barre()->setCurrentIndex(1);
    ATTENDRE(comptes->charge());
    // The server may already hold banks, so the later counts are relative to this one.
    const int avant = int(comptes->banques().size());

    // Waits up to five seconds for a visible dialog, looking it up again at each poll. The helpers
    // below call it each time instead of keeping a pointer from one dialog to the next.
    auto dialogue = [&] {
        QDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (d = comptes->findChild<QDialog*>(QStringLiteral("dialogueBancaire"))) && d->isVisible(); }, 5000));
        return d;
    };
    auto remplir = [&](const QString& nomChamp, const QString& texte) {
        QDialog* d = dialogue();
        auto* champ = d->findChild<QLineEdit*>(nomChamp);
        champ->setText(texte);
    };
    // Returns the dialog it clicked in, so that its texts can be read at once, before the event
    // loop runs again.
    auto confirmer = [&] {
        QDialog* d = dialogue();
        d->findChild<QPushButton*>(QStringLiteral("boutonConfirmer"))->click();
        return d;
    };

    // A blank name is refused and the dialog stays.
    comptes->findChild<QPushButton*>(QStringLiteral("nouvelleBanque"))->click();
    EXPECT_EQ(dialogue()->findChild<QLabel*>(QStringLiteral("titreDialogue"))->text(), QStringLiteral("Nouvelle banque"));
    remplir(QStringLiteral("champNomBanque"), QStringLiteral("   "));
    // The three spaces count as no name: the dialog stays open with its error line, and the same
    // dialog is then filled properly.
    QDialog* d = confirmer();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("erreurChamp"))->isVisible());
    remplir(QStringLiteral("champNomBanque"), QStringLiteral(" ESSAI PARAM Banque  "));
    // The label depends on the use: "Créer" for a new bank, "Enregistrer" for a change.
    EXPECT_EQ(confirmer()->findChild<QPushButton*>(QStringLiteral("boutonConfirmer"))->text(), QStringLiteral("Créer"));
    ATTENDRE(comptes->banques().size() == avant + 1);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Banque créée"));
    // The mark on the sub-tab counts the banks, not the accounts.
    EXPECT_EQ(marque(tab, 1), QString::number(avant + 1));
    EXPECT_EQ(comptes->findChild<QLabel*>(QStringLiteral("nombreBanques"))->text(),
              ComptesBancairesTab::nombreBanques(avant + 1));
    // Found by its trimmed name. Text that is no number converts to 0, so the next line stops the
    // test if the bank was not stored.
    const int banque = valeur("SELECT id FROM banques WHERE nom = 'ESSAI PARAM Banque'").toInt();
    ASSERT_GT(banque, 0);

    // The card is looked up by the bank's id at each use, so no pointer to it is kept while the
    // list changes.
    auto carte = [&] { return comptes->findChild<QFrame*>(QStringLiteral("banque_%1").arg(banque)); };
    // A rename stores the bank as active.
    sql("UPDATE banques SET actif = 0 WHERE id = :b", {{"b", banque}});
    carte()->findChild<QPushButton*>(QStringLiteral("modifierBanque"))->click();
    EXPECT_EQ(dialogue()->findChild<QLabel*>(QStringLiteral("titreDialogue"))->text(), QStringLiteral("Modifier la banque"));
    EXPECT_EQ(dialogue()->findChild<QLineEdit*>(QStringLiteral("champNomBanque"))->text(), QStringLiteral("ESSAI PARAM Banque"));
    remplir(QStringLiteral("champNomBanque"), QStringLiteral("ESSAI PARAM Banque BIS "));
    EXPECT_EQ(confirmer()->findChild<QPushButton*>(QStringLiteral("boutonConfirmer"))->text(), QStringLiteral("Enregistrer"));
    ATTENDRE(dernierMessage() == QStringLiteral("Banque modifiée"));
    EXPECT_EQ(valeur("SELECT CONCAT(nom, '|', actif) FROM banques WHERE id = :b", {{"b", banque}}),
              QStringLiteral("ESSAI PARAM Banque BIS|1"));

    // Opened, it has no account yet; three are added, one without a number.
    comptes->basculer(banque);
    ATTENDRE(carte() && carte()->findChild<QLabel*>(QStringLiteral("aucunCompte")));
    for (const auto& [intitule, numero] : {std::pair{"ESSAI PARAM Courant", "BF123"}, std::pair{"ESSAI PARAM Épargne", ""},
                                           std::pair{"ESSAI PARAM Dépôts", "BF9"}}) {
        // Taken before each addition; the wait then looks for exactly one more account.
        const int n = int(comptes->comptes().size());
        carte()->findChild<QPushButton*>(QStringLiteral("ajouterCompte"))->click();
        remplir(QStringLiteral("champIntitule"), QString::fromUtf8(intitule));
        // The spaces are to be trimmed: "BF123  " is stored as "BF123", and the account without a
        // number sends only spaces.
        remplir(QStringLiteral("champNumero"), QString::fromUtf8(numero) + QStringLiteral("  "));
        confirmer();
        ATTENDRE(comptes->comptes().size() == n + 1);
        EXPECT_EQ(dernierMessage(), QStringLiteral("Compte créé"));
    }
    // The bank is still unfolded after three additions.
    EXPECT_TRUE(comptes->deplies().contains(banque));
    EXPECT_EQ(carte()->findChild<QLabel*>(QStringLiteral("nombreComptes"))->text(), QStringLiteral("3 comptes"));
    // Two number labels for three accounts: the one without a number shows none.
    EXPECT_EQ(carte()->findChildren<QLabel*>(QStringLiteral("numeroCompte")).size(), 2);
    EXPECT_EQ(valeur("SELECT CONCAT(numero_compte, '|', actif) FROM comptes_bancaires WHERE intitule = 'ESSAI PARAM Courant'"),
              QStringLiteral("BF123|1"));
    capturer(ecran.get(), QStringLiteral("boutique_banques"));

    // An edit of an account deleted meanwhile is refused and the list stays.
    const QList<CompteBancaire> listes = comptes->comptes();
    // Deleted straight in the database, so the page still lists the account when its dialog opens.
    sql("DELETE FROM comptes_bancaires WHERE intitule = 'ESSAI PARAM Dépôts'");
    CompteBancaire depots;
    for (const CompteBancaire& c : listes)
        if (c.intitule == QStringLiteral("ESSAI PARAM Dépôts")) depots = c;
    comptes->_showCompteDialog(banque, &depots);
    remplir(QStringLiteral("champIntitule"), QStringLiteral("ESSAI PARAM Dépôts 2"));
    confirmer();
    ATTENDRE(dernierMessage() == QStringLiteral("Erreur lors de l'enregistrement"));
    // The failed edit changes nothing on the page, not even the row that the server no longer has.
    EXPECT_EQ(comptes->comptes(), listes);

    // The bank goes with its accounts after a question that counts them.
    carte()->findChild<QPushButton*>(QStringLiteral("supprimerBanque"))->click();
    QString question;
    repondre(comptes, QStringLiteral("Supprimer"), &question);
    // Three, although the server holds two by now: the question counts the accounts the page
    // lists, and the deleted one is still among them.
    EXPECT_EQ(question, ComptesBancairesTab::questionBanque(3));
    // Back to the number of banks at the start.
    ATTENDRE(comptes->banques().size() == avant);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Banque supprimée"));
    EXPECT_FALSE(comptes->deplies().contains(banque));
    // No account is left under the bank's id.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM comptes_bancaires WHERE banque_id = :b", {{"b", banque}}), QStringLiteral("0"));
}

// One column under 700 px, two from 700.
TEST_F(EcranBoutique, DispositionA699Et700)
{
    connecter(QStringLiteral("admin"));
    // The two sides of the threshold: 699 must give one column, 700 must not.
    for (const int largeur : {699, 700}) {
        BoutiqueTab& tab = ouvrirBoutique(largeur);
        ATTENDRE(tab.colonneUnique() == (largeur < 700));
        capturer(ecran.get(), QStringLiteral("boutique_informations_%1").arg(largeur));
        tab.barre()->setCurrentIndex(1);
        // The list is loaded before the picture is taken, so that it shows the accounts page and
        // not a loading state.
        ATTENDRE(tab.comptesTab()->charge());
        capturer(ecran.get(), QStringLiteral("boutique_comptes_%1").arg(largeur));
    }
}

} // namespace
