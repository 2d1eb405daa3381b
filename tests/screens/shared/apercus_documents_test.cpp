#include "screens/shared/apercus_documents.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/theme/app_theme.h"
#include "core/utils/erreur.h"
#include "screens/ecrans_support.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/snack_bar.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

ConfigCave boutique(const QString& format = QStringLiteral("A4"))
{
    ConfigCave c = ConfigCave::vide();
    c.nom = QStringLiteral("Cave Étoile");
    c.adresse = QStringLiteral("Rue des Palmiers");
    c.ville = QStringLiteral("Cotonou");
    c.telephone = QStringLiteral("21 00 00 01");
    c.formatFacture = format;
    return c;
}

RecuVenteData vente(int folio, const QString& format = QStringLiteral("A4"))
{
    LigneVente l;
    l.produit.nom = QStringLiteral("Bière Flag 65cl");
    l.quantite = 3;
    l.prixUnitaire = 500;
    return RecuVenteData(folio, QStringLiteral("Awa Diallo"), QString(), QDateTime(QDate(2026, 3, 5), QTime(9, 7)),
                         {l}, QStringLiteral("cash"), 1500, 0, 2000, 500, 0, 0, false, 2000, 0, 0, boutique(format),
                         QStringLiteral("Awa"));
}

ArretCaisseTicketData arret()
{
    ArretCaisseTicketData a;
    a.dateArret = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 41));
    a.periodeDebut = QDateTime(QDate(2026, 3, 4), QTime(20, 0));
    a.periodeFin = a.dateArret;
    a.agent = QStringLiteral("Awa");
    a.sysEspeces = 25000;
    a.netEspeces = 25000;
    a.cntEspeces = 25000;
    return a;
}

Avoir avoir(int id)
{
    Avoir a;
    a.id = id;
    a.client_nom = QStringLiteral("Koffi");
    a.montant = 5000;
    a.created_at = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    return a;
}

// A two-page document of the layout kit, on the format it is asked for.
QByteArray documentKit(const QPageLayout& format)
{
    const MiseEnPage::Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    MiseEnPage::DocumentPagine d;
    for (int i = 1; i <= 80; ++i)
        d.corps.push_back(MiseEnPage::texte(QStringLiteral("Ligne %1").arg(i), {.taille = 12}));
    const QSizeF taille = format.pageSize().size(QPageSize::Point);
    return MiseEnPage::pdfPagine(d, {taille, QMarginsF(40, 40, 40, 40), format.orientation()}, polices);
}

class Apercus : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTheme::appliquer(false);
        ASSERT_TRUE(dossier.isValid());
        ecran.resize(1200, 820);
        ecran.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ecran));
        composerDialoguesDocument(faux);
    }
    void TearDown() override { composerDialoguesDocument(nullptr); }

    // The real dialogs, the save dialog answering a path in the test's folder.
    void enregistrerDans(const QString& chemin = QString())
    {
        ChoixDialoguesDocument choix;
        choix.cheminEnregistrement = [this, chemin](QWidget*, const QString& nom, auto suite) {
            suite(chemin.isEmpty() ? dossier.filePath(nom) : chemin);
        };
        composerDialoguesDocument(dialoguesDocumentSysteme(choix));
    }

    QTemporaryDir dossier;
    QWidget ecran;
    std::shared_ptr<DialoguesFaux> faux = std::make_shared<DialoguesFaux>();
};

struct CasApercu {
    const char* capture;
    std::function<DialogueApercu*(QWidget*)> ouvrir;
    QString titre;
    QSize boite;      // invalid: the general viewer (720 wide at most)
    bool enregistre;  // has a save button
};

// Each preview: its title, its box, its actions; a click outside its box closes only the
// general viewer; the close button closes every one.
TEST_F(Apercus, TitresBoitesEtFermeture)
{
    const ConfigCave c = boutique();
    const std::vector<CasApercu> cas = {
        {"apercu_general", [](QWidget* e) {
             return ouvrirApercuPdf(e, ConstructeurPdf(documentKit), QStringLiteral("BC-000042.pdf"),
                                    QStringLiteral("Bon de commande BC-000042"));
         }, QStringLiteral("Bon de commande BC-000042"), QSize(), true},
        {"apercu_vente_ticket", [](QWidget* e) {
             return apercuVenteTicket(e, vente(1042), QStringLiteral("80"), QStringLiteral("Merci"),
                                      QStringLiteral("arial"), 4, 3, 8);
         }, QStringLiteral("Ticket — Reçu N°1042"), QSize(420, 700), false},
        {"apercu_recu_vente", [](QWidget* e) { return apercuRecuVente(e, vente(1042)); },
         QStringLiteral("Aperçu — Folio N°1042"), QSize(900, 700), true},
        {"apercu_arret_caisse_ticket", [c](QWidget* e) {
             return apercuArretCaisseTicket(e, arret(), c, QStringLiteral("58"), QString());
         }, QStringLiteral("Ticket — Arrêt de caisse"), QSize(420, 720), true},
        {"apercu_avoir_ticket", [c](QWidget* e) {
             return apercuAvoirTicket(e, avoir(7), c, QStringLiteral("80"), QString(), QStringLiteral("arial"), 3, 8);
         }, QStringLiteral("Ticket — AV-000007"), QSize(420, 640), false},
        {"apercu_produits_non_livres", [c](QWidget* e) {
             return apercuProduitsNonLivresTicket(e, {{QStringLiteral("Bière Flag 65cl"), 12}}, QDate(2026, 3, 1),
                                                  QDate(2026, 3, 5), c, QStringLiteral("80"), QString());
         }, QStringLiteral("Ticket — Produits non livrés"), QSize(420, 720), false},
    };
    for (const CasApercu& k : cas) {
        SCOPED_TRACE(k.capture);
        QPointer<DialogueApercu> d = k.ouvrir(&ecran);
        ASSERT_TRUE(d);
        ASSERT_TRUE(attendre([&] { return d->isVisible(); }));
        EXPECT_EQ(d->titre(), k.titre);
        EXPECT_EQ(d->libelleTitre()->toolTip(), k.titre);
        EXPECT_EQ(d->boutonFermer()->toolTip(), QStringLiteral("Fermer"));
        EXPECT_EQ(d->apercu()->boutonEnregistrer() != nullptr, k.enregistre);
        EXPECT_EQ(d->apercu()->boutonOrientation() != nullptr, !k.boite.isValid());
        if (k.boite.isValid()) {
            EXPECT_EQ(d->boite()->size(), k.boite);
        } else {
            EXPECT_EQ(d->boite()->width(), 720);
            EXPECT_EQ(d->boite()->height(), ecran.height() - 32);
        }
        // Wait for the build's answer, whatever it is, before the picture.
        ASSERT_TRUE(attendre([&] { return !d->apercu()->message().startsWith(QStringLiteral("Préparation")); }));
        QTest::qWait(600); // the view renders its pages on a thread of its own
        capturer(d, QString::fromLatin1(k.capture));

        QTest::mouseClick(d, Qt::LeftButton, {}, d->boite()->geometry().center());
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4));
        if (k.boite.isValid()) {
            QTest::qWait(50);
            ASSERT_TRUE(d) << "a click outside closed a document preview";
            EXPECT_TRUE(d->isVisible());
            QTest::mouseClick(d->boutonFermer(), Qt::LeftButton);
        }
        ASSERT_TRUE(attendre([&] { return d.isNull(); }));
    }
}

TEST_F(Apercus, LeVisionneurMontreLesPagesEtTourneLeFormat)
{
    QPointer<DialogueApercu> d = ouvrirApercuPdf(&ecran, ConstructeurPdf(documentKit), QStringLiteral("BC-000042.pdf"),
                                                  QStringLiteral("Bon de commande BC-000042"));
    ApercuPdf* a = d->apercu();
    ASSERT_TRUE(attendre([&] { return a->document()->pageCount() > 1; }));
    EXPECT_LT(a->document()->pagePointSize(0).width(), a->document()->pagePointSize(0).height());
    a->boutonOrientation()->click();
    ASSERT_TRUE(attendre([&] {
        return a->document()->pageCount() > 0 &&
               a->document()->pagePointSize(0).width() > a->document()->pagePointSize(0).height();
    }));

    // Print hands the rebuilt bytes (landscape now) and the file's stem to the print dialog.
    a->boutonImprimer()->click();
    ASSERT_TRUE(attendre([&] { return faux->impressions.size() == 1; }));
    EXPECT_EQ(faux->impressions[0].nom, QStringLiteral("BC-000042"));
    const QList<QSizeF> pages = pagesPdf(faux->impressions[0].pdf);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_GT(pages[0].width(), pages[0].height());
    d->close();
}

// The invoice preview starts on A5 only for exactly "A5".
TEST_F(Apercus, FormatInitialDeLaFacture)
{
    const std::vector<std::pair<QString, QPageSize::PageSizeId>> cas = {
        {QStringLiteral("A5"), QPageSize::A5},
        {QStringLiteral("A4"), QPageSize::A4},
        {QStringLiteral("a5"), QPageSize::A4},
        {QString(), QPageSize::A4},
    };
    for (const auto& [format, attendu] : cas) {
        SCOPED_TRACE(format.toStdString());
        QPointer<DialogueApercu> d = apercuRecuVente(&ecran, vente(12, format));
        EXPECT_EQ(d->apercu()->format().pageSize().id(), attendu);
        EXPECT_EQ(d->apercu()->format().orientation(), QPageLayout::Portrait);
        d->close();
        ASSERT_TRUE(attendre([&] { return d.isNull(); }));
    }
}

TEST_F(Apercus, NomsDesFichiersEnregistres)
{
    EXPECT_EQ(nomFichierArretCaisse(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 59))),
              QStringLiteral("ArretCaisse_05-03-2026_1407_Ticket.pdf"));
    EXPECT_EQ(nomFichierArretCaisse(QDateTime(QDate(2026, 11, 25), QTime(9, 5))),
              QStringLiteral("ArretCaisse_25-11-2026_0905_Ticket.pdf"));
}

// Save writes the document through the save dialog's path under the document's own name.
TEST_F(Apercus, EnregistrerEcritLeDocument)
{
    enregistrerDans();
    const std::vector<std::pair<std::function<DialogueApercu*()>, QString>> cas = {
        {[this] { return apercuRecuVente(&ecran, vente(1042)); }, QStringLiteral("Recu_Folio_1042.pdf")},
        {[this] { return apercuArretCaisseTicket(&ecran, arret(), boutique(), QStringLiteral("80"), QString()); },
         QStringLiteral("ArretCaisse_05-03-2026_1407_Ticket.pdf")},
    };
    for (const auto& [ouvrir, nom] : cas) {
        SCOPED_TRACE(nom.toStdString());
        QPointer<DialogueApercu> d = ouvrir();
        QSignalSpy fini(d->apercu(), &ApercuPdf::enregistrementTermine);
        ASSERT_TRUE(attendre([&] { return d->apercu()->boutonEnregistrer()->isEnabled(); }))
            << d->apercu()->message().toStdString();
        d->apercu()->boutonEnregistrer()->click();
        ASSERT_TRUE(attendre([&] { return fini.count() == 1; }));
        QFile fichier(dossier.filePath(nom));
        ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
        const QByteArray octets = fichier.readAll();
        EXPECT_TRUE(octets.startsWith("%PDF"));
        EXPECT_FALSE(pagesPdf(octets).isEmpty());
        d->close();
        ASSERT_TRUE(attendre([&] { return d.isNull(); }));
    }
}

// A file that cannot be written is said in French and the preview stays open; a builder
// that fails says why in the preview.
TEST_F(Apercus, EchecsDitsEnFrancais)
{
    enregistrerDans(dossier.filePath(QStringLiteral("absent/dossier/doc.pdf")));
    QPointer<DialogueApercu> d = ouvrirApercuPdf(&ecran, ConstructeurPdf(documentKit), QStringLiteral("BC-000001.pdf"),
                                                  QStringLiteral("Bon de commande BC-000001"));
    QSignalSpy fini(d->apercu(), &ApercuPdf::enregistrementTermine);
    ASSERT_TRUE(attendre([&] { return d->apercu()->boutonEnregistrer()->isEnabled(); }));
    d->apercu()->boutonEnregistrer()->click();
    ASSERT_TRUE(attendre([&] { return fini.count() == 1; }));
    auto* message = d->findChild<SnackBar*>();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->texte().startsWith(QStringLiteral("Impossible d'enregistrer « doc.pdf »")))
        << message->texte().toStdString();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->apercu()->boutonEnregistrer()->isEnabled());
    capturer(d, QStringLiteral("apercu_echec_enregistrement"));
    d->close();

    QPointer<DialogueApercu> e = ouvrirApercuPdf(
        &ecran, std::function<QByteArray()>([]() -> QByteArray { throw Erreur(QStringLiteral("bon introuvable")); }),
        QStringLiteral("BC-000002.pdf"), QStringLiteral("Bon de commande BC-000002"));
    ASSERT_TRUE(attendre([&] { return e->apercu()->message().contains(QStringLiteral("bon introuvable")); }));
    EXPECT_EQ(e->apercu()->message(), QStringLiteral("Le document n'a pas pu être préparé : bon introuvable"));
    EXPECT_FALSE(e->apercu()->boutonImprimer()->isEnabled());
    capturer(e, QStringLiteral("apercu_echec_document"));
    e->close();
}

// The system print path: a PDF-file printer gets the bytes as they are; another gets every
// page (or the chosen range) drawn on a sheet of its own size.
TEST_F(Apercus, ImpressionSysteme)
{
    const QByteArray portrait = documentKit(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}));
    const QByteArray paysage = documentKit(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, {}));
    const int n = int(pagesPdf(portrait).size());
    ASSERT_GE(n, 2);

    ChoixDialoguesDocument choix;
    const QString sortie = dossier.filePath(QStringLiteral("imprime.pdf"));
    choix.imprimante = [sortie](QWidget*, QPrinter& p, int pages, auto suite) {
        EXPECT_GE(pages, 2);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(sortie);
        suite(true);
    };
    std::optional<QString> reponse = QStringLiteral("pas de réponse");
    dialoguesDocumentSysteme(choix)->imprimer(&ecran, portrait, QStringLiteral("Essai"),
                                              [&](std::optional<QString> r) { reponse = r; });
    EXPECT_EQ(reponse, std::nullopt);
    QFile f(sortie);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), portrait);

    reponse = QStringLiteral("pas de réponse");
    dialoguesDocumentSysteme(choix)->imprimer(&ecran, QByteArray("pas un pdf"), QStringLiteral("Essai"),
                                              [&](std::optional<QString> r) { reponse = r; });
    EXPECT_EQ(reponse, QStringLiteral("Impression impossible : le document est illisible."));

    struct Cas {
        QByteArray pdf;
        int de, a;
        int pages;
        QSizeF taille;
    };
    const std::vector<Cas> cas = {
        {portrait, 0, 0, n, QSizeF(595, 842)},
        {portrait, 2, 2, 1, QSizeF(595, 842)},
        {paysage, 0, 0, int(pagesPdf(paysage).size()), QSizeF(595, 420)},
    };
    for (const Cas& k : cas) {
        const QString chemin = dossier.filePath(QStringLiteral("peint.pdf"));
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(chemin);
        p.setResolution(150);
        if (k.de > 0) {
            p.setPrintRange(QPrinter::PageRange);
            p.setFromTo(k.de, k.a);
        }
        EXPECT_EQ(peindrePdf(k.pdf, p), std::nullopt);
        QFile peint(chemin);
        ASSERT_TRUE(peint.open(QIODevice::ReadOnly));
        const QList<QSizeF> pages = pagesPdf(peint.readAll());
        ASSERT_EQ(pages.size(), k.pages);
        for (const QSizeF& t : pages) {
            EXPECT_NEAR(t.width(), k.taille.width(), 1.5);
            EXPECT_NEAR(t.height(), k.taille.height(), 1.5);
        }
    }
}

} // namespace
