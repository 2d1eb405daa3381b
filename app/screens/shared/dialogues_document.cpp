/*
 * Prints a PDF or saves it to a file, asking the user first and keeping slow work off the GUI
 * thread. Printing goes back and forth: a worker counts the pages and makes the printer, the GUI
 * thread shows the dialog, then a second worker sends the job by the first route that fits: a
 * file, the spooler or painted pages. Saving asks for a path, then writes on a worker. Callbacks
 * share the printer through a shared pointer and watch the parent through a QPointer, since the
 * screen may close between two steps. An empty optional means success or a cancel; a text is an
 * error to show.
 */
#include "screens/shared/dialogue_fichier.h"
#include "screens/shared/dialogues_document.h"

#include "core/utils/tache.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {
const QString documentIllisible = QStringLiteral("Impression impossible : le document est illisible.");

// A PDF read from bytes, or none when QtPdf cannot open it.
std::unique_ptr<QPdfDocument> ouvrirPdf(const QByteArray& pdf, QBuffer& tampon)
{
    // The data must be set before the buffer is opened. The document goes on reading from the
    // buffer after this returns, so the caller owns the buffer and must keep it alive longer than
    // the document.
    tampon.setData(pdf);
    tampon.open(QIODevice::ReadOnly);
    auto document = std::make_unique<QPdfDocument>();
    // The buffer already holds all the bytes, so loading has finished when the status is read on
    // the next line.
    document->load(&tampon);
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1)
        return nullptr;
    return document;
}

// The pages of `pdf`; 0 when it cannot be read.
int compterPages(const QByteArray& pdf)
{
    // Declared before the document so that it is destroyed after it.
    QBuffer tampon;
    const auto document = ouvrirPdf(pdf, tampon);
    return document ? document->pageCount() : 0;
}

std::optional<QString> ecrireFichier(const QString& chemin, const QByteArray& octets)
{
    // QSaveFile writes to a temporary file and puts it in place only at commit(). After a failed
    // open, a short write or a failed commit, a file already at `chemin` keeps its old content.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size() || !fichier.commit())
        return QStringLiteral("Impossible d'enregistrer « %1 » : %2")
            .arg(QFileInfo(chemin).fileName(), fichier.errorString());
    return std::nullopt;
}

void choisirCheminSysteme(QWidget* parent, const QString& nomFichier, std::function<void(const QString&)> suite)
{
    QString dossier = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dossier.isEmpty())
        dossier = QDir::homePath();
    auto* dialogue = new QFileDialog(parent, QStringLiteral("Enregistrer le document"),
                                     QDir(dossier).filePath(nomFichier), QStringLiteral("Documents PDF (*.pdf)"));
    preparerDialogueFichier(dialogue);
    dialogue->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "facture" is saved as "facture.pdf".
    dialogue->setDefaultSuffix(QStringLiteral("pdf"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialogue, &QDialog::finished, dialogue, [dialogue, suite = std::move(suite)](int resultat) {
        const QStringList choisis = dialogue->selectedFiles();
        // The dialog may still have a file selected when it is cancelled, so the result code is
        // tested before the selection is used.
        suite(resultat == QDialog::Accepted && !choisis.isEmpty() ? choisis.first() : QString());
    });
    dialogue->open();
}

void choisirImprimanteSysteme(QWidget* parent, QPrinter& imprimante, int pages, std::function<void(bool)> suite)
{
    // The dialog writes the user's settings straight into `imprimante`, which must therefore
    // outlive it.
    auto* dialogue = new QPrintDialog(&imprimante, parent);
    dialogue->setWindowTitle(QStringLiteral("Imprimer"));
    dialogue->setMinMax(1, pages);
    // A one-page document offers no page range.
    dialogue->setOption(QAbstractPrintDialog::PrintPageRange, pages > 1);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    // The answer waits for the dialog to be gone: from then on a worker thread alone uses the printer.
    auto accepte = std::make_shared<bool>(false);
    QObject::connect(dialogue, &QDialog::finished, dialogue,
                     [accepte](int resultat) { *accepte = resultat == QDialog::Accepted; });
    // Also fires when the dialog is destroyed without having finished; `accepte` is then still
    // false and `suite` hears a refusal.
    QObject::connect(dialogue, &QObject::destroyed, [accepte, suite = std::move(suite)] { suite(*accepte); });
    dialogue->open();
}

// Where the job of the chosen printer goes; on a worker thread, the printer its own.
std::optional<QString> sortirTravail(QPrinter& imprimante, const QByteArray& pdf, const QString& nomTravail,
                                     PontImpression& pont, const ChoixDialoguesDocument& choix)
{
    // The PDF is already what such a printer would produce, so its bytes are written unchanged
    // instead of being drawn again.
    if (imprimante.outputFormat() == QPrinter::PdfFormat && !imprimante.outputFileName().isEmpty())
        return ecrireFichier(imprimante.outputFileName(), pdf);
    const QString file = imprimante.printerName();
    if (!file.isEmpty() && pont.imprimantes().contains(file)) {
        try {
            pont.imprimerDocument(file, pdf, nomTravail, reglagesTravail(imprimante), DelaisImpression{}.travailSysteme);
            return std::nullopt;
        } catch (const EchecTravailSysteme& e) {
            qDebug().noquote() << "[IMPRESSION]" << file << ":" << e.raison;
            // Only a failure to start goes on to painting below. Any other failure is reported
            // here and the pages are not painted.
            if (e.nature != EchecTravailSysteme::Nature::Demarrage)
                return QStringLiteral("Impression impossible sur « %1 » : %2.").arg(file, e.raison);
            // No spooler command on this PC: Qt's own print engine still reaches the queue.
        }
    }
    return choix.peindre ? choix.peindre(pdf, imprimante) : peindrePdf(pdf, imprimante);
}

// What the first worker hands back to the GUI thread. `imprimante` stays null when the document
// has no readable page.
struct PagesEtImprimante {
    int pages = 0;
    std::shared_ptr<QPrinter> imprimante;
};

class DialoguesSysteme final : public DialoguesDocument {
public:
    // After this, both dialogs and the bridge are set and can be used without a test. `voile` and
    // `peindre` may stay empty and are tested where they are used.
    explicit DialoguesSysteme(ChoixDialoguesDocument choix) : choix_(std::move(choix))
    {
        if (!choix_.cheminEnregistrement)
            choix_.cheminEnregistrement = choisirCheminSysteme;
        if (!choix_.imprimante)
            choix_.imprimante = choisirImprimanteSysteme;
        if (!choix_.pont)
            choix_.pont = pontImpressionSysteme();
    }

    void imprimer(QWidget* parent, const QByteArray& pdf, const QString& nomTravail, Fin fini) override
    {
        QPointer<QWidget> garde(parent);
        // The callbacks take this copy rather than `this`, so a print under way does not depend on
        // this object staying alive.
        const ChoixDialoguesDocument choix = choix_;
        // The pages are counted off the GUI thread, for the dialog's range, and the printer is
        // made there too: making it asks the print system for its default queue, a connection
        // to the print server that may be slow or far away.
        lancerTache(
            parent,
            [pdf, nomTravail] {
                PagesEtImprimante r;
                r.pages = compterPages(pdf);
                if (r.pages >= 1) {
                    r.imprimante = std::make_shared<QPrinter>(QPrinter::HighResolution);
                    r.imprimante->setDocName(nomTravail);
                }
                return r;
            },
            [garde, choix, pdf, nomTravail, fini](const PagesEtImprimante& r) {
                if (!garde)
                    return;
                if (r.pages < 1 || !r.imprimante) {
                    fini(documentIllisible);
                    return;
                }
                const int pages = r.pages;
                // The callback below holds this pointer as well, which keeps the printer alive
                // while the dialog uses it by reference and until the job takes it over.
                const std::shared_ptr<QPrinter> imprimante = r.imprimante;
                choix.imprimante(garde, *imprimante, pages, [garde, choix, imprimante, pdf, nomTravail, fini](bool accepte) {
                    // Checked again because the screen may have closed while the dialog was open.
                    if (!garde)
                        return;
                    if (!accepte) {
                        // A cancel carries no message, so `fini` cannot tell it from a finished
                        // job.
                        fini(std::nullopt);
                        return;
                    }
                    envoyer(garde, choix, imprimante, pdf, nomTravail, fini);
                });
            },
            [garde, fini](const QString&) {
                if (garde)
                    fini(documentIllisible);
            });
    }

    void enregistrer(QWidget* parent, const QByteArray& pdf, const QString& nomFichier, Fin fini) override
    {
        QPointer<QWidget> garde(parent);
        choix_.cheminEnregistrement(parent, nomFichier, [garde, pdf, fini = std::move(fini)](const QString& chemin) {
            if (!garde)
                return;
            // An empty path is the dialog's way of saying cancelled; nothing is written.
            if (chemin.isEmpty()) {
                fini(std::nullopt);
                return;
            }
            lancerTache(
                garde, [chemin, pdf] { return ecrireFichier(chemin, pdf); },
                [fini](const std::optional<QString>& erreur) { fini(erreur); },
                [fini, chemin](const QString& erreur) {
                    fini(QStringLiteral("Impossible d'enregistrer « %1 » : %2").arg(QFileInfo(chemin).fileName(), erreur));
                });
        });
    }

private:
    // The job leaves on a worker under the veil over the window; the window only waits for
    // the answer. The job goes on to its end even when the screen is closed meanwhile.
    static void envoyer(QWidget* parent, const ChoixDialoguesDocument& choix, std::shared_ptr<QPrinter> imprimante,
                        const QByteArray& pdf, const QString& nomTravail, const Fin& fini)
    {
        QPointer<QWidget> garde(parent);
        QWidget* fenetre = parent->window();
        const std::function<void()> lever =
            choix.voile ? choix.voile(fenetre, QStringLiteral("Impression en cours…")) : std::function<void()>();
        // Shared by the success and failure paths so that the veil is lifted in both. It is lifted
        // before the parent is checked: it covers the window, which may still be there when the
        // screen that asked is gone.
        auto finir = [garde, lever, fini](const std::optional<QString>& issue) {
            if (lever)
                lever();
            if (garde)
                fini(issue);
        };
        // Tied to the window rather than to `parent`, which may close before the job ends. The
        // lambda's shared pointer keeps the printer alive for the worker.
        lancerTache(
            fenetre,
            [imprimante, pdf, nomTravail, choix] {
                return sortirTravail(*imprimante, pdf, nomTravail, *choix.pont, choix);
            },
            finir,
            [finir](const QString& erreur) { finir(QStringLiteral("Impression impossible : %1").arg(erreur)); });
    }

    ChoixDialoguesDocument choix_;
};

} // namespace

std::shared_ptr<DialoguesDocument> dialoguesDocumentSysteme(ChoixDialoguesDocument choix)
{
    return std::make_shared<DialoguesSysteme>(std::move(choix));
}

// Translates the printer's state after the dialog into the spooler's settings. The page list is
// filled only for an explicit range: pages 1 to 3 and 5 become "1-3,5"; otherwise `pages` keeps
// its default.
ReglagesTravail reglagesTravail(const QPrinter& imprimante)
{
    ReglagesTravail r;
    r.copies = std::max(1, imprimante.copyCount());
    r.assembler = imprimante.collateCopies();
    if (imprimante.printRange() == QPrinter::PageRange && !imprimante.pageRanges().isEmpty())
        r.pages = imprimante.pageRanges().toString();
    switch (imprimante.duplex()) {
    case QPrinter::DuplexNone: r.faces = ReglagesTravail::Faces::RectoSeul; break;
    case QPrinter::DuplexAuto: r.faces = ReglagesTravail::Faces::Imprimante; break;
    case QPrinter::DuplexLongSide: r.faces = ReglagesTravail::Faces::BordLong; break;
    case QPrinter::DuplexShortSide: r.faces = ReglagesTravail::Faces::BordCourt; break;
    }
    r.niveauxDeGris = imprimante.colorMode() == QPrinter::GrayScale;
    return r;
}

// Renders each chosen page to an image and draws it over a whole sheet, setting the sheet's size
// and orientation page by page. Each failure ends the job with its own message; earlier pages may
// already have gone to the printer by then.
std::optional<QString> peindrePdf(const QByteArray& pdf, QPrinter& imprimante)
{
    QBuffer tampon;
    const auto document = ouvrirPdf(pdf, tampon);
    if (!document)
        return documentIllisible;
    // Ranges count only when the user chose to print a range; an empty set means the whole
    // document.
    const QPageRanges plages =
        imprimante.printRange() == QPrinter::PageRange ? imprimante.pageRanges() : QPageRanges();
    QList<int> pages;
    // Document pages are counted from 0 and ranges from 1: a range of 2-3 keeps indexes 1 and 2.
    for (int i = 0; i < document->pageCount(); ++i)
        if (plages.isEmpty() || plages.contains(i + 1))
            pages.append(i);
    if (pages.isEmpty())
        return QStringLiteral("Impression impossible : le document n'a aucune des pages demandées.");
    // The cap bounds the size of the images. A 1200 dpi printer gets 300 dpi and a 150 dpi one
    // keeps 150; an A4 page of 595 x 842 points at 300 dpi makes 2479 x 3508 pixels.
    const qreal dpi = std::min(imprimante.resolution(), 300);
    // Makes width() and height() below cover the whole sheet, margins included, so the page is not
    // shrunk into the printable area.
    imprimante.setFullPage(true);
    QPainter peintre;
    for (const int i : pages) {
        const QSizeF taille = document->pagePointSize(i);
        const bool paysage = taille.width() > taille.height();
        // QPageSize is given upright and the orientation separately: a page of 842 x 595 points
        // becomes a 595 x 842 sheet in landscape. Without the swap it would be turned twice.
        const QPageLayout mise(QPageSize(paysage ? taille.transposed() : taille, QPageSize::Point, QString(),
                                         QPageSize::FuzzyMatch),
                               paysage ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
        // Must come before begin() or newPage(), since a layout applies to the sheet started after
        // it.
        imprimante.setPageLayout(mise);
        // begin() already opens the first sheet, so newPage() is called only from the second page
        // on; otherwise a blank sheet would come out first.
        if (i == pages.first()) {
            if (!peintre.begin(&imprimante))
                return QStringLiteral("Impression impossible : l'imprimante n'a pas pu être ouverte.");
        } else if (!imprimante.newPage()) {
            peintre.end();
            return QStringLiteral("Impression interrompue : l'imprimante a refusé une page.");
        }
        const QImage image = document->render(i, (taille * dpi / 72.0).toSize());
        if (image.isNull()) {
            peintre.end();
            return QStringLiteral("Impression impossible : la page %1 n'a pas pu être préparée.").arg(i + 1);
        }
        // The target is in printer pixels, so the image is stretched to the real resolution: at
        // 600 dpi, a 300 dpi image is doubled each way.
        peintre.drawImage(QRectF(0, 0, imprimante.width(), imprimante.height()), image);
    }
    // Success is reported only once the painter has closed the job without error.
    if (!peintre.end())
        return QStringLiteral("Impression interrompue : le document n'a pas été envoyé entièrement.");
    return std::nullopt;
}
