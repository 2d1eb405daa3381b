#pragma once

#include "services/peripheriques/transports_impression.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;

// What the system dialogs ask the user and where the chosen printer's job goes, each part
// replaceable (tests, the start-up's veil). The dialogs answer through their callback: the
// chosen path (empty: cancelled), or whether the printer was accepted; the printer is not
// touched by the dialog once `suite` runs.
struct ChoixDialoguesDocument {
    std::function<void(QWidget* parent, const QString& nomFichier, std::function<void(const QString&)> suite)>
        cheminEnregistrement;
    std::function<void(QWidget* parent, QPrinter& imprimante, int pages, std::function<void(bool)> suite)>
        imprimante;
    // Shows a busy veil over `fenetre` with `texte`; calling the answer takes it away. None:
    // no veil (the start-up gives `voilerPendant`, screens/shared/overlay_occupe).
    std::function<std::function<void()>(QWidget* fenetre, const QString& texte)> voile;
    // The system's queues (`pontImpressionSysteme()` when none).
    std::shared_ptr<PontImpression> pont;
    // Draws the pages on a printer that does not take the PDF itself (`peindrePdf` when none).
    // Runs on a worker thread.
    std::function<std::optional<QString>(const QByteArray& pdf, QPrinter& imprimante)> peindre;
};

// The system's dialogs (QFileDialog, QPrintDialog) unless `choix` replaces them: the
// DialoguesDocument that the start-up composes (composerDialoguesDocument) for the whole
// process. Once a printer is chosen, the job leaves on a worker thread under the veil over
// the parent's window, and the GUI thread only waits for its answer: a printer that writes
// to a PDF file receives the document's bytes as they are; a queue of the system's list
// (CUPS) receives the PDF itself through `PontImpression::imprimerDocument` with the
// dialog's copies, pages, sides and colour; any other printer, or a queue whose spooler
// cannot be started, receives its pages drawn at up to 300 dpi. The document is read (its
// pages counted, for the dialog) and a saved file written on the worker too.
std::shared_ptr<DialoguesDocument> dialoguesDocumentSysteme(ChoixDialoguesDocument choix = {});

// The dialog's settings of `imprimante` as the spooler takes them.
ReglagesTravail reglagesTravail(const QPrinter& imprimante);

// Draws the pages of `pdf` on `imprimante` (its page ranges when set), each page on a sheet
// of its own size. None on success, else the French message. Any thread (the printer used
// by that thread alone meanwhile).
std::optional<QString> peindrePdf(const QByteArray& pdf, QPrinter& imprimante);
