// Benchmark of printing from the previews: a 600-line invoice and a month's sales list
// (8,000 rows), each printed through the system dialogs onto two stand-in printers:
//  - a queue that takes PDF (the system's list): the spooler's command is played by a
//    stand-in that takes the bytes after 200 ms; the spool is what it received;
//  - a printer that does not: the pages are drawn (at 300 dpi) into a PDF file, the spool.
// A 50 ms timer on the GUI thread measures how late it fires from the click on "Imprimer" to
// the end of the job. For reference it also draws the invoice's pages on the GUI thread, as
// the previews once did.
//
//   bench_impression
//
// The targets: the timer never waits more than 4 periods (200 ms) while a print runs, and a
// queue that takes PDF gets at most 3 times the document's size (exit code 1 otherwise).
// Runs offscreen; needs no server.

#include "core/pdf/polices_pdf.h"
#include "screens/shared/app_theme.h"
#include "core/utils/erreur.h"
#include "documents/recu_vente_pdf.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/dialogues_document.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/overlay_occupe.h"
#include "screens/vente/historique_vente_liste_pdf.h"
#include "services/peripheriques/transports_impression.h"

#include "outils_bench.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintEngine>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

ConfigCave boutique()
{
    ConfigCave c = ConfigCave::vide();
    c.nom = QStringLiteral("Cave Étoile");
    c.adresse = QStringLiteral("Rue des Palmiers");
    c.ville = QStringLiteral("Cotonou");
    c.telephone = QStringLiteral("21 00 00 01");
    c.logoSurPdf = false;
    return c;
}

// December's sales of a busy shop: 8,000 rows.
QByteArray listeDuMois()
{
    static const QString modes[] = {QStringLiteral("especes"), QStringLiteral("mobile"), QStringLiteral("carte"),
                                    QStringLiteral("credit")};
    QList<LigneHistorique> ventes;
    double total = 0;
    for (int i = 0; i < 8000; ++i) {
        LigneHistorique v;
        v.folioId = 190000 + i;
        v.createdAt = QDateTime(QDate(2025, 12, 1), QTime(8, 0)).addSecs(qint64(i) * 330);
        v.heure = v.createdAt.toString(QStringLiteral("HH:mm"));
        v.clientNom = i % 3 == 0 ? QStringLiteral("Client de passage") : QStringLiteral("Client %1").arg(1 + i % 2000);
        v.total = 500 + (i % 40) * 250;
        v.montantRecu = v.total;
        v.modePaiement = modes[i % 4];
        v.statut = i % 50 == 0 ? QStringLiteral("annule") : QStringLiteral("ferme");
        total += v.total;
        ventes.push_back(v);
    }
    const MiseEnPage::Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    FiltreListeVentes filtre;
    filtre.du = QDate(2025, 12, 1);
    filtre.au = QDate(2025, 12, 31);
    return construireListeVentesPdf(boutique(), polices, formatListe(true, false, 24), true, filtre, total, ventes);
}

// The queue "Bureau" of the system's list: the spooler's command takes the bytes in 200 ms.
struct FileBench : PontImpression {
    QMutex verrou;
    qint64 recus = 0;
    QStringList imprimantes() override { return {QStringLiteral("Bureau")}; }
    void imprimerPdf(const QString& i, const QByteArray& pdf, const QString& t, int d) override
    {
        imprimerDocument(i, pdf, t, {}, d);
    }
    void imprimerDocument(const QString&, const QByteArray& pdf, const QString&, const ReglagesTravail&, int) override
    {
        QThread::msleep(200);
        QMutexLocker l(&verrou);
        recus = pdf.size();
    }
    void envoyerBrut(const QString&, const QByteArray&, const QString&, int) override {}
};



void ecrire(const QString& ligne) { std::printf("%s\n", ligne.toUtf8().constData()); std::fflush(stdout); }

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::appliquer(false);
    QTemporaryDir dossier;
    auto file = std::make_shared<FileBench>();
    std::atomic<bool> versLaFile = true;
    std::atomic<qint64> dessine = 0;
    const QString sortie = dossier.filePath(QStringLiteral("pages.pdf"));

    ChoixDialoguesDocument choix;
    choix.pont = file;
    choix.voile = voilerPendant;
    choix.imprimante = [&versLaFile](QWidget*, QPrinter& p, int, std::function<void(bool)> suite) {
        if (versLaFile) {
            p.printEngine()->setProperty(QPrintEngine::PPK_PrinterName, QStringLiteral("Bureau"));
        } else {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(QString()); // not a file: the printer "Dessin" gets pages
            p.printEngine()->setProperty(QPrintEngine::PPK_PrinterName, QStringLiteral("Dessin"));
        }
        suite(true);
    };
    choix.peindre = [&dessine, sortie](const QByteArray& pdf, QPrinter& p) {
        p.setOutputFileName(sortie);
        const std::optional<QString> r = peindrePdf(pdf, p);
        dessine = QFileInfo(sortie).size();
        return r;
    };
    composerDialoguesDocument(dialoguesDocumentSysteme(choix));

    QWidget fenetre;
    fenetre.resize(1280, 900);
    fenetre.show();
    Veilleur veilleur;
    bool ok = true;

    struct Document {
        QString nom;
        QByteArray pdf; // the document as the preview builds it, for its size
        std::function<DialogueApercu*()> ouvrir;
    };
    const RecuVenteData recu = factureBench(600, boutique());
    const QByteArray liste = listeDuMois();
    const Document documents[] = {
        {QStringLiteral("Facture de 600 lignes"), DocumentsPdf::genererRecuPdf(recu),
         [&] { return apercuRecuVente(&fenetre, recu); }},
        {QStringLiteral("Liste des ventes d'un mois (8 000 lignes)"), liste,
         [&] {
             return ouvrirApercuPdf(&fenetre, [liste] { return liste; },
                                    QStringLiteral("HistoriqueVentes_01-12-2025_31-12-2025.pdf"),
                                    QStringLiteral("Historique des ventes"));
         }},
    };
    for (const Document& doc : documents) {
        veilleur.remettre();
        QElapsedTimer t;
        t.start();
        QPointer<DialogueApercu> d = doc.ouvrir();
        ApercuPdf* a = d->apercu();
        attendre([&] { return a->boutonImprimer()->isEnabled() || a->message().startsWith(QStringLiteral("Le document")); });
        if (!a->boutonImprimer()->isEnabled()) {
            ecrire(QStringLiteral("%1 : aperçu en échec (%2)").arg(doc.nom, a->message()));
            return 1;
        }
        ecrire(QStringLiteral("%1 : %2 pages, PDF de %3 Ko, aperçu prêt en %4 ms (retard maximal du minuteur : %5 ms)")
                   .arg(doc.nom)
                   .arg(a->document()->pageCount())
                   .arg(doc.pdf.size() / 1024)
                   .arg(t.elapsed())
                   .arg(veilleur.retard()));
        for (const bool pdf : {true, false}) {
            versLaFile = pdf;
            file->recus = 0;
            dessine = 0;
            int finis = 0;
            const QMetaObject::Connection c = QObject::connect(a, &ApercuPdf::impressionTerminee, [&finis] { ++finis; });
            attendre([] { return false; }, 300); // the preview's pages drawn meanwhile
            veilleur.remettre();
            t.restart();
            a->boutonImprimer()->click();
            const bool termine = attendre([&] { return finis == 1; });
            QObject::disconnect(c);
            const qint64 duree = t.elapsed();
            const qint64 retard = veilleur.retard();
            const bool retardOk = termine && retard <= 4 * 50;
            const qint64 spool = pdf ? file->recus : dessine.load();
            const double rapport = double(spool) / double(std::max<qsizetype>(1, doc.pdf.size()));
            const bool spoolOk = !pdf || (spool > 0 && rapport <= 3.0);
            ecrire(QStringLiteral("  %1 : %2 ms, retard maximal %3 ms (limite 200) %4, spool %5 Ko = %6 × le PDF%7")
                       .arg(pdf ? QStringLiteral("file prenant le PDF") : QStringLiteral("imprimante sans PDF (pages dessinées à 300 ppp)"))
                       .arg(duree)
                       .arg(retard)
                       .arg(retardOk ? QStringLiteral("ok") : QStringLiteral("DÉPASSÉ"))
                       .arg(spool / 1024)
                       .arg(rapport, 0, 'f', 2)
                       .arg(pdf ? (spoolOk ? QStringLiteral(" (limite 3) ok") : QStringLiteral(" (limite 3) DÉPASSÉ"))
                                : QString()));
            ok = ok && retardOk && spoolOk;
        }
        d->close();
        attendre([&] { return d.isNull(); }, 5000);
    }

    // For reference: the invoice's pages drawn on the GUI thread, as the previews once did.
    {
        QPrinter p(QPrinter::HighResolution);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(sortie);
        QElapsedTimer t;
        t.start();
        (void)peindrePdf(documents[0].pdf, p);
        const qint64 bloque = t.elapsed(); // the GUI thread's timer waited that long
        ecrire(QStringLiteral("Référence, la facture dessinée sur le fil de l'interface : retard maximal %1 ms, "
                              "spool %2 Ko = %3 × le PDF")
                   .arg(bloque)
                   .arg(QFileInfo(sortie).size() / 1024)
                   .arg(double(QFileInfo(sortie).size()) / double(documents[0].pdf.size()), 0, 'f', 2));
    }
    composerDialoguesDocument(nullptr);
    return ok ? 0 : 1;
}
