#include "screens/shared/apercus_documents.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "screens/shared/app_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/tache.h"
#include "documents/recu_vente_ticket_pdf.h"
#include "screens/ecrans_support.h"
#include "screens/shared/dialogues_document.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/overlay_occupe.h"
#include "screens/shared/snack_bar.h"
#include "support/surveillance_gui.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QPdfView>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <cstdio>
#include <cstdlib>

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

// A document of the layout kit of `lignes` lines, on A4 upright.
QByteArray documentLong(int lignes)
{
    const MiseEnPage::Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    MiseEnPage::DocumentPagine d;
    for (int i = 1; i <= lignes; ++i)
        d.corps.push_back(MiseEnPage::texte(QStringLiteral("Ligne %1 — Bière blonde 65cl").arg(i), {.taille = 10}));
    return MiseEnPage::pdfPagine(d, {QSizeF(595.28, 841.89), QMarginsF(40, 40, 40, 40), QPageLayout::Portrait},
                                 polices);
}

// The system's queue "Bureau", as the spooler would take it: each job is recorded with the
// thread it came on; it may be held until the test lets it go, or refused.
struct FileCupsFactice : PontImpression {
    struct Travail {
        QString imprimante;
        QByteArray pdf;
        QString titre;
        ReglagesTravail reglages;
        bool filGraphique = false;
    };
    QMutex verrou;
    QList<Travail> travaux;
    std::optional<EchecTravailSysteme> refus;
    QSemaphore retenue{1000};
    std::atomic<bool> recu = false;

    QStringList imprimantes() override { return {QStringLiteral("Bureau")}; }
    void imprimerPdf(const QString& imprimante, const QByteArray& pdf, const QString& titre, int delaiMs) override
    {
        imprimerDocument(imprimante, pdf, titre, {}, delaiMs);
    }
    void imprimerDocument(const QString& imprimante, const QByteArray& pdf, const QString& titre,
                          const ReglagesTravail& reglages, int) override
    {
        const bool filGraphique = QThread::currentThread() == qApp->thread();
        recu = true;
        retenue.acquire();
        retenue.release();
        QMutexLocker l(&verrou);
        if (refus)
            throw *refus;
        travaux.append({imprimante, pdf, titre, reglages, filGraphique});
    }
    void envoyerBrut(const QString&, const QByteArray&, const QString&, int) override {}
};

// The print dialog's answer: the queue "Bureau" chosen, as the system dialog leaves it.
void choisirBureau(QPrinter& p)
{
    p.printEngine()->setProperty(QPrintEngine::PPK_PrinterName, QStringLiteral("Bureau"));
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
             return apercuVenteTicket(e, vente(1042),
                                      {.pdfMargeMm = 3, .pdfMargeDroiteMm = 4, .piedTicket = QStringLiteral("Merci")});
         }, QStringLiteral("Ticket — Reçu N°1042"), QSize(420, 700), false},
        {"apercu_recu_vente", [](QWidget* e) { return apercuRecuVente(e, vente(1042)); },
         QStringLiteral("Aperçu — Folio N°1042"), QSize(900, 700), true},
        {"apercu_arret_caisse_ticket", [c](QWidget* e) {
             return apercuArretCaisseTicket(e, arret(), c, {.formatPapier = QStringLiteral("58"), .piedTicket = QString()});
         }, QStringLiteral("Ticket — Arrêt de caisse"), QSize(420, 720), true},
        {"apercu_avoir_ticket", [c](QWidget* e) {
             return apercuAvoirTicket(e, avoir(7), c, {.pdfMargeMm = 3, .piedTicket = QString()});
         }, QStringLiteral("Ticket — AV-000007"), QSize(420, 640), false},
        {"apercu_produits_non_livres", [c](QWidget* e) {
             return apercuProduitsNonLivresTicket(e, {{QStringLiteral("Bière Flag 65cl"), 12}}, QDate(2026, 3, 1),
                                                  QDate(2026, 3, 5), c, {.piedTicket = QString()});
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

// A preview closed at the end of a test leaves its document being built, and the test program
// ends right after: the document must still find the application (its fonts, its paint
// engine) when it goes on, or the program crashes on its way out. The task below goes on
// after the test has returned; it ends the program in failure if the application is gone.
TEST(FinDuProgramme, DocumentEnCoursFinitAvantLApplication)
{
    QObject contexte;
    lancerTache(
        &contexte,
        [] {
            QThread::msleep(300);
            if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                std::fputs("Document encore en cours après la fin de l'application\n", stderr);
                std::_Exit(3);
            }
            QBuffer tampon;
            tampon.open(QIODevice::WriteOnly);
            QPdfWriter pdf(&tampon);
            QPainter peintre(&pdf);
            peintre.setFont(loadPdfFont());
            peintre.drawText(QPointF(100, 100), QStringLiteral("Reçu"));
            peintre.end();
            return tampon.size();
        },
        [](qint64) {}, [](const QString&) {});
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
        {[this] { return apercuArretCaisseTicket(&ecran, arret(), boutique(), {.piedTicket = QString()}); },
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

// With no fakes composed, the process's dialogs are the system's installed at start.
TEST_F(Apercus, SansDialoguesComposesLeSystemeRepond)
{
    composerDialoguesDocument(nullptr);
    const QByteArray pdf = documentKit(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}));
    std::optional<std::optional<QString>> reponse;
    dialoguesDocument()->imprimer(&ecran, pdf, QStringLiteral("Essai"), [&](std::optional<QString> r) { reponse = r; });
    QPointer<QPrintDialog> systeme;
    ASSERT_TRUE(attendre([&] { return (systeme = dialogueOuvert<QPrintDialog>()) != nullptr; }));
    systeme->reject();
    ASSERT_TRUE(attendre([&] { return reponse.has_value(); }));
    EXPECT_EQ(*reponse, std::nullopt);
}

// The system print path: a PDF-file printer gets the bytes as they are; another gets every
// page (or the chosen ranges) drawn on a sheet of its own size.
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
    std::optional<std::optional<QString>> reponse;
    dialoguesDocumentSysteme(choix)->imprimer(&ecran, portrait, QStringLiteral("Essai"),
                                              [&](std::optional<QString> r) { reponse = r; });
    ASSERT_TRUE(attendre([&] { return reponse.has_value(); }));
    EXPECT_EQ(*reponse, std::nullopt);
    QFile f(sortie);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), portrait);

    // The system's dialog hands the printer on once it is gone; cancelled, nothing goes out.
    reponse.reset();
    dialoguesDocumentSysteme()->imprimer(&ecran, portrait, QStringLiteral("Essai"),
                                         [&](std::optional<QString> r) { reponse = r; });
    QPointer<QPrintDialog> systeme;
    ASSERT_TRUE(attendre([&] { return (systeme = dialogueOuvert<QPrintDialog>()) != nullptr; }));
    EXPECT_EQ(systeme->windowTitle(), QStringLiteral("Imprimer"));
    systeme->reject();
    ASSERT_TRUE(attendre([&] { return reponse.has_value(); }));
    EXPECT_TRUE(systeme.isNull());
    EXPECT_EQ(*reponse, std::nullopt);

    reponse.reset();
    dialoguesDocumentSysteme(choix)->imprimer(&ecran, QByteArray("pas un pdf"), QStringLiteral("Essai"),
                                              [&](std::optional<QString> r) { reponse = r; });
    ASSERT_TRUE(attendre([&] { return reponse.has_value(); }));
    EXPECT_EQ(*reponse, QStringLiteral("Impression impossible : le document est illisible."));

    struct Cas {
        QByteArray pdf;
        QString plages; // empty: every page
        int pages;
        QSizeF taille;
    };
    const std::vector<Cas> cas = {
        {portrait, QString(), n, QSizeF(595, 842)},
        {portrait, QStringLiteral("2"), 1, QSizeF(595, 842)},
        {portrait, QStringLiteral("1-2"), 2, QSizeF(595, 842)},
        {paysage, QString(), int(pagesPdf(paysage).size()), QSizeF(595, 420)},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.plages.toStdString());
        const QString chemin = dossier.filePath(QStringLiteral("peint.pdf"));
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(chemin);
        p.setResolution(150);
        if (!k.plages.isEmpty()) {
            p.setPrintRange(QPrinter::PageRange);
            p.setPageRanges(QPageRanges::fromString(k.plages));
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
    QPrinter horsDocument(QPrinter::HighResolution);
    horsDocument.setOutputFormat(QPrinter::PdfFormat);
    horsDocument.setOutputFileName(dossier.filePath(QStringLiteral("rien.pdf")));
    horsDocument.setPrintRange(QPrinter::PageRange);
    horsDocument.setPageRanges(QPageRanges::fromString(QStringLiteral("7-9")));
    EXPECT_EQ(peindrePdf(portrait, horsDocument),
              QStringLiteral("Impression impossible : le document n'a aucune des pages demandées."));
}

// A queue of the system's list gets the PDF itself, with the dialog's settings, on a worker
// thread; its failures come back in French; a PC without the spooler's command draws the
// pages instead.
TEST_F(Apercus, UneFileDuSystemeRecoitLePdfLuiMeme)
{
    const QByteArray pdf = documentKit(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}));
    auto file = std::make_shared<FileCupsFactice>();
    std::atomic<int> peints = 0;
    ChoixDialoguesDocument choix;
    choix.pont = file;
    choix.peindre = [&peints](const QByteArray&, QPrinter&) -> std::optional<QString> {
        ++peints;
        return std::nullopt;
    };
    choix.imprimante = [](QWidget*, QPrinter& p, int, auto suite) {
        choisirBureau(p);
        p.setCopyCount(2);
        p.setCollateCopies(false);
        p.setPrintRange(QPrinter::PageRange);
        p.setPageRanges(QPageRanges::fromString(QStringLiteral("1-2")));
        p.setColorMode(QPrinter::GrayScale);
        suite(true);
    };
    auto imprimer = [&] {
        std::optional<std::optional<QString>> reponse;
        dialoguesDocumentSysteme(choix)->imprimer(&ecran, pdf, QStringLiteral("Recu_Folio_12"),
                                                  [&](std::optional<QString> r) { reponse = r; });
        EXPECT_TRUE(attendre([&] { return reponse.has_value(); }));
        return reponse.value_or(QStringLiteral("pas de réponse"));
    };

    EXPECT_EQ(imprimer(), std::nullopt);
    ASSERT_EQ(file->travaux.size(), 1);
    const FileCupsFactice::Travail& t = file->travaux[0];
    EXPECT_EQ(t.imprimante, QStringLiteral("Bureau"));
    EXPECT_EQ(t.pdf, pdf);
    EXPECT_EQ(t.titre, QStringLiteral("Recu_Folio_12"));
    // (Sides stay one-sided: the test's printer, a PDF one, has no duplex to choose.)
    EXPECT_EQ(t.reglages, (ReglagesTravail{2, false, QStringLiteral("1-2"), ReglagesTravail::Faces::RectoSeul, true}));
    EXPECT_FALSE(t.filGraphique);
    EXPECT_EQ(peints, 0);

    using N = EchecTravailSysteme::Nature;
    struct Cas {
        EchecTravailSysteme echec;
        std::optional<QString> reponse;
        int peints;
    };
    const std::vector<Cas> cas = {
        {{N::Refus, QStringLiteral("le service d'impression a refusé le document")},
         QStringLiteral("Impression impossible sur « Bureau » : le service d'impression a refusé le document."), 0},
        {{N::Delai, QStringLiteral("le service d'impression ne répond pas (délai dépassé)")},
         QStringLiteral("Impression impossible sur « Bureau » : le service d'impression ne répond pas (délai dépassé)."),
         0},
        {{N::Demarrage, QStringLiteral("le service d'impression n'a pas pu être lancé")}, std::nullopt, 1},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.echec.raison.toStdString());
        file->refus = k.echec;
        peints = 0;
        EXPECT_EQ(imprimer(), k.reponse);
        EXPECT_EQ(peints, k.peints);
    }
}

// A print from the preview leaves under the veil while the GUI thread stays free; a queue's
// refusal is said in the preview.
TEST_F(Apercus, ImprimerDepuisLApercuNeFigePasLaFenetre)
{
    auto file = std::make_shared<FileCupsFactice>();
    ChoixDialoguesDocument choix;
    choix.pont = file;
    choix.voile = voilerPendant;
    choix.imprimante = [](QWidget*, QPrinter& p, int, auto suite) {
        choisirBureau(p);
        suite(true);
    };
    composerDialoguesDocument(dialoguesDocumentSysteme(choix));
    QPointer<DialogueApercu> d = ouvrirApercuPdf(&ecran, [] { return documentLong(400); },
                                                  QStringLiteral("Facture.pdf"), QStringLiteral("Facture"));
    ApercuPdf* a = d->apercu();
    QSignalSpy fini(a, &ApercuPdf::impressionTerminee);
    ASSERT_TRUE(attendre([&] { return a->boutonImprimer()->isEnabled(); })) << a->message().toStdString();
    const int pages = a->document()->pageCount();
    ASSERT_GE(pages, 6);

    file->retenue.acquire(1000); // the spooler holds the job until the picture is taken
    bool tenue = true;
    const auto lacher = qScopeGuard([&] {
        if (tenue)
            file->retenue.release(1000);
    });
    a->boutonImprimer()->click();
    ASSERT_TRUE(attendre([&] { return file->recu.load(); }));
    auto* voile = d->findChild<OverlayOccupe*>(QStringLiteral("voileOccupe"));
    ASSERT_NE(voile, nullptr);
    EXPECT_TRUE(voile->isVisible());
    EXPECT_EQ(voile->geometry(), d->rect());
    // The keys reach the veil, which keeps them: the preview stays open and its buttons out of reach.
    EXPECT_EQ(QApplication::focusWidget(), voile);
    QTest::keyClick(voile, Qt::Key_Tab);
    QTest::keyClick(voile, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), voile);
    capturer(d, QStringLiteral("apercu_impression_en_cours"));
    SurveillanceGui surveillance; // from here on, the print runs while the window answers
    QTest::qWait(300);
    EXPECT_TRUE(d && d->isVisible()) << "the preview closed during the print";
    EXPECT_EQ(fini.count(), 0);
    file->retenue.release(1000);
    tenue = false;
    ASSERT_TRUE(attendre([&] { return fini.count() == 1; }));
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_EQ(d->findChild<OverlayOccupe*>(QStringLiteral("voileOccupe")), nullptr);
    ASSERT_EQ(file->travaux.size(), 1);
    EXPECT_FALSE(file->travaux[0].filGraphique);
    EXPECT_EQ(pagesPdf(file->travaux[0].pdf).size(), pages);
    EXPECT_EQ(d->findChild<SnackBar*>(), nullptr);
    EXPECT_TRUE(a->boutonImprimer()->isEnabled());

    file->refus = EchecTravailSysteme{EchecTravailSysteme::Nature::Refus,
                                      QStringLiteral("le service d'impression a refusé le document")};
    a->boutonImprimer()->click();
    ASSERT_TRUE(attendre([&] { return fini.count() == 2; }));
    auto* message = d->findChild<SnackBar*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->texte(),
              QStringLiteral("Impression impossible sur « Bureau » : le service d'impression a refusé le document."));
    capturer(d, QStringLiteral("apercu_impression_refusee"));
    d->close();
}

// A printer that does not take the PDF gets the pages drawn on a worker thread: the GUI
// thread stays free through a long document.
TEST_F(Apercus, LesPagesDessineesLeSontHorsDuFilGraphique)
{
    const QString sortie = dossier.filePath(QStringLiteral("dessine.pdf"));
    std::atomic<bool> filGraphique = true;
    ChoixDialoguesDocument choix;
    choix.pont = std::make_shared<FileCupsFactice>(); // "Bureau" only: this printer is not one of its queues
    choix.voile = voilerPendant;
    choix.imprimante = [](QWidget*, QPrinter&, int, auto suite) { suite(true); };
    choix.peindre = [&](const QByteArray& pdf, QPrinter& p) {
        filGraphique = QThread::currentThread() == qApp->thread();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(sortie);
        p.setResolution(100);
        return peindrePdf(pdf, p);
    };
    composerDialoguesDocument(dialoguesDocumentSysteme(choix));
    QPointer<DialogueApercu> d = ouvrirApercuPdf(&ecran, [] { return documentLong(600); },
                                                  QStringLiteral("Facture.pdf"), QStringLiteral("Facture"));
    ApercuPdf* a = d->apercu();
    QSignalSpy fini(a, &ApercuPdf::impressionTerminee);
    ASSERT_TRUE(attendre([&] { return a->boutonImprimer()->isEnabled(); })) << a->message().toStdString();
    const int pages = a->document()->pageCount();

    SurveillanceGui surveillance;
    QTest::mouseClick(a->boutonImprimer(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return fini.count() == 1; }, 60'000));
    surveillance.arreter();
    EXPECT_FALSE(filGraphique);
    // Its longest turn is some 40 ms of CPU, up to 100 when the machine's cores are shared;
    // the pages drawn here instead would take over 300.
    EXPECT_GUI_LIBRE(surveillance, 200);
    EXPECT_EQ(d->findChild<SnackBar*>(), nullptr);
    QFile f(sortie);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(pagesPdf(f.readAll()).size(), pages);
    d->close();
}

// The shop's logo, wider than tall as most are.
QString logoBoutique()
{
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return QString::fromLatin1(octets.toBase64());
}

ConfigCave boutiqueLogo(bool logo)
{
    ConfigCave c = boutique();
    c.logoSurTickets = logo;
    c.logoSurPdf = logo;
    c.logoData = logo ? logoBoutique() : QString();
    return c;
}

// A sale of `lignes` products.
RecuVenteData venteDe(int lignes, bool logo)
{
    QList<LigneVente> l;
    for (int i = 1; i <= lignes; ++i) {
        LigneVente v;
        v.produit.nom = QStringLiteral("Bière Flag 65cl n°%1").arg(i);
        v.quantite = 1;
        v.prixUnitaire = 500;
        l.append(v);
    }
    const double total = 500.0 * lignes;
    return RecuVenteData(1042, QStringLiteral("Awa Diallo"), QString(), QDateTime(QDate(2026, 3, 5), QTime(9, 7)), l,
                         QStringLiteral("cash"), total, 0, total, 0, 0, 0, false, total, 0, 0, boutiqueLogo(logo),
                         QStringLiteral("Awa"));
}

// A text of `mots` words, which the tickets wrap over many lines.
QString texteLong(int mots)
{
    QStringList l;
    for (int i = 0; i < mots; ++i)
        l << QStringLiteral("casier%1").arg(i);
    return l.join(QLatin1Char(' '));
}

// Counts the layout passes of a preview's page view: its layout requests, the resizes of the
// view and its page area, the scroll bar shown or hidden. A view that fits its page once with
// and once without its bar never stops adding to them; past `borne` the counter stops that
// loop itself (the bar's room kept) so that the test ends on its failure instead of hanging.
class CompteurMiseEnPage : public QObject {
public:
    explicit CompteurMiseEnPage(QPdfView* vue, int borne = 600) : vue_(vue), borne_(borne)
    {
        vue->installEventFilter(this);
        vue->viewport()->installEventFilter(this);
        vue->verticalScrollBar()->installEventFilter(this);
    }
    bool coupe() const { return coupe_; }

    // Runs the event loop until a stretch of `calmeMs` adds no pass; false when the view is
    // still laying itself out after `essais` stretches, or had to be stopped.
    bool seStabilise(int calmeMs = 250, int essais = 8)
    {
        for (int i = 0; i < essais && !coupe_; ++i) {
            const int avant = passes_;
            QTest::qWait(calmeMs);
            if (passes_ == avant)
                return !coupe_;
        }
        return false;
    }

protected:
    bool eventFilter(QObject* objet, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (++passes_ > borne_ && !coupe_) {
                coupe_ = true;
                vue_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(objet, e);
    }

private:
    QPdfView* vue_;
    int borne_;
    int passes_ = 0;
    bool coupe_ = false;
};

QPdfView* vueDe(DialogueApercu* d) { return d->apercu()->findChild<QPdfView*>(); }

bool pagesAffichees(DialogueApercu* d)
{
    return d->apercu()->message().isEmpty() && d->apercu()->document()->pageCount() > 0;
}

// One line of sale on the 80 mm roll under the shop's logo: a page a little taller than the
// preview is wide. Fitted to the width, it is taller than the view when the bar leaves the
// whole width and no taller once the bar takes its room, for view heights in a band that
// the page's size gives; every height across that band settles.
TEST_F(Apercus, TicketDUnArticleAvecLogoSeStabilise)
{
    const RecuVenteData recu = venteDe(1, true);
    const TicketPrinterConfig reglages{.pdfMargeMm = 3, .pdfMargeDroiteMm = 4, .piedTicket = QStringLiteral("Merci")};
    const QSizeF page = pagesPdf(DocumentsPdf::genererVenteTicketPdf(recu, reglages)).value(0);
    ASSERT_FALSE(page.isEmpty());
    QPointer<DialogueApercu> d = apercuVenteTicket(&ecran, recu, reglages);
    QPdfView* vue = vueDe(d);
    ASSERT_NE(vue, nullptr);
    CompteurMiseEnPage compteur(vue);
    ASSERT_TRUE(attendre([&] { return pagesAffichees(d); })) << d->apercu()->message().toStdString();
    // The box at its own size (420 × 700) in a large window.
    ASSERT_TRUE(compteur.seStabilise()) << "the preview keeps laying out a page of " << page.width() << " × "
                                        << page.height() << " pt in a view of " << vue->width() << " × "
                                        << vue->height() << " px";

    // The page's height fitted to a width, in the view's own terms (page and margins).
    const QMargins m = vue->documentMargins();
    const QSizeF pagePixels = page * (vue->logicalDpiX() / 72.0);
    const auto hauteurDocument = [&](int largeur) {
        const qreal facteur = (largeur - m.left() - m.right()) / pagePixels.width();
        return qRound(pagePixels.height() * facteur) + m.top() + m.bottom() + vue->pageSpacing();
    };
    const int cadre = vue->frameWidth();
    const int barre = vue->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vue->verticalScrollBar());
    const int largeur = vue->width() - 2 * cadre; // the page area with no bar
    const int bas = hauteurDocument(largeur - barre);
    const int haut = hauteurDocument(largeur);
    const int plusHaute = vue->height() - 2 * cadre; // the box is at its full height
    const int horsVue = d->boite()->height() - vue->height() + 2 * 32; // band, actions, margins
    SCOPED_TRACE(QStringLiteral("page %1 × %2 pt, %3 px de large, bande de %4 à %5 px")
                     .arg(page.width(), 0, 'f', 1)
                     .arg(page.height(), 0, 'f', 1)
                     .arg(largeur)
                     .arg(bas)
                     .arg(haut)
                     .toStdString());
    bool capture = false;
    for (int hauteur = bas - 16; hauteur <= std::min(haut + 16, plusHaute); hauteur += 4) {
        const int fenetre = hauteur + 2 * cadre + horsVue;
        SCOPED_TRACE(QStringLiteral("vue %1 px de haut, fenêtre 1200 × %2").arg(hauteur).arg(fenetre).toStdString());
        ecran.resize(1200, fenetre);
        ASSERT_TRUE(attendre([&] { return d->height() == fenetre; }));
        EXPECT_EQ(vue->height(), hauteur + 2 * cadre);
        EXPECT_TRUE(compteur.seStabilise()) << "the preview keeps laying out its page";
        if (compteur.coupe())
            break;
        if (!capture && hauteur >= (bas + haut) / 2) {
            capture = true;
            capturer(d, QStringLiteral("apercu_ticket_un_article_logo"));
        }
    }
    d->close();
}

// Every preview, with one line and with many, with and without the shop's logo, at the size
// of a large window, of the program's own (480 × 600) and of a low one: each settles.
TEST_F(Apercus, ChaqueApercuSeStabilise)
{
    using Ouvrir = std::function<DialogueApercu*(QWidget*, int, bool)>;
    const Ouvrir vente = [](QWidget* e, int n, bool logo) {
        return apercuVenteTicket(e, venteDe(n, logo),
                                 {.pdfMargeMm = 3, .pdfMargeDroiteMm = 4, .piedTicket = QStringLiteral("Merci")});
    };
    const Ouvrir vente58 = [](QWidget* e, int n, bool logo) {
        return apercuVenteTicket(e, venteDe(n, logo),
                                 {.formatPapier = QStringLiteral("58"), .pdfTaille = 7, .pdfMargeMm = 2,
                                  .pdfMargeDroiteMm = 2, .piedTicket = QString()});
    };
    const Ouvrir facture = [](QWidget* e, int n, bool logo) { return apercuRecuVente(e, venteDe(n, logo)); };
    const Ouvrir arretCaisse = [](QWidget* e, int n, bool logo) {
        ArretCaisseTicketData a = arret();
        a.notes = n > 1 ? texteLong(n * 4) : QString();
        return apercuArretCaisseTicket(e, a, boutiqueLogo(logo), {.piedTicket = QStringLiteral("Merci")});
    };
    const Ouvrir avoirTicket = [](QWidget* e, int n, bool logo) {
        Avoir a = avoir(7);
        a.motif = n > 1 ? texteLong(n * 4) : QStringLiteral("Casse");
        return apercuAvoirTicket(e, a, boutiqueLogo(logo), {.pdfMargeMm = 3, .piedTicket = QString()});
    };
    const Ouvrir nonLivres = [](QWidget* e, int n, bool logo) {
        QList<ProduitNonLivre> p;
        for (int i = 1; i <= n; ++i)
            p.append({QStringLiteral("Bière Flag 65cl n°%1").arg(i), double(i)});
        return apercuProduitsNonLivresTicket(e, p, QDate(2026, 3, 1), QDate(2026, 3, 5), boutiqueLogo(logo),
                                             {.piedTicket = QString()});
    };
    const Ouvrir general = [](QWidget* e, int n, bool) {
        return ouvrirApercuPdf(e, [n] { return documentLong(n); }, QStringLiteral("BC-000042.pdf"),
                               QStringLiteral("Bon de commande BC-000042"));
    };
    struct Cas {
        const char* nom;
        Ouvrir ouvrir;
        int lignes;
        bool logo;
    };
    std::vector<Cas> cas;
    for (const auto& [nom, ouvrir] : std::vector<std::pair<const char*, Ouvrir>>{
             {"vente_ticket", vente}, {"vente_ticket_58", vente58}, {"facture", facture},
             {"arret_caisse", arretCaisse}, {"avoir", avoirTicket}, {"non_livres", nonLivres}})
        for (int lignes : {1, 40})
            for (bool logo : {false, true})
                cas.push_back({nom, ouvrir, lignes, logo});
    cas.push_back({"general", general, 1, false});
    cas.push_back({"general", general, 200, false});

    const std::vector<QSize> tailles = {QSize(1200, 820), QSize(480, 600), QSize(900, 430)};
    for (const Cas& k : cas) {
        const QString nom = QStringLiteral("apercu_stable_%1_%2_lignes%3")
                                .arg(QString::fromLatin1(k.nom))
                                .arg(k.lignes)
                                .arg(k.logo ? QStringLiteral("_logo") : QString());
        SCOPED_TRACE(nom.toStdString());
        ecran.resize(tailles.front());
        QPointer<DialogueApercu> d = k.ouvrir(&ecran, k.lignes, k.logo);
        QPdfView* vue = vueDe(d);
        ASSERT_NE(vue, nullptr);
        CompteurMiseEnPage compteur(vue);
        ASSERT_TRUE(attendre([&] { return pagesAffichees(d); })) << d->apercu()->message().toStdString();
        for (const QSize& taille : tailles) {
            SCOPED_TRACE(QStringLiteral("fenêtre %1 × %2").arg(taille.width()).arg(taille.height()).toStdString());
            ecran.resize(taille);
            ASSERT_TRUE(attendre([&] { return d->size() == taille; }));
            EXPECT_TRUE(compteur.seStabilise()) << "the preview keeps laying out its page";
            if (compteur.coupe())
                break;
            if (taille == tailles[1])
                capturer(d, nom);
        }
        d->close();
        ASSERT_TRUE(attendre([&] { return d.isNull(); }));
    }
}

} // namespace
