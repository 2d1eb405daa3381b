#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

struct ServicesApplication;
class QWidget;

// What a relayed print names besides the document.
struct OptionsRelais {
    QString clientNom;       // shown in the queue; empty: stored NULL, listed "Client de passage"
    bool silencieux = false; // no snack bar
};

// Passes a document on to the shared print queue instead of printing it here: one row of
// `file_impression` naming the document by its type (TypesImpression) and its id, with the
// amount and client name that the queue shows, queued by the logged-in user (their full name
// as origin, their id). Any PC of the shop whose automatic printing takes the document's
// group prints it. A screen calls it when its PC's printer settings pass that group on
// (`reporterTicketsSurPc` for tickets, `reporterFacturesSurPc` for A4/A5 documents); previews
// are never queued.
//
// Called on the GUI thread; the insert runs on a worker thread. Unless `silencieux`, and only
// while `contexte` still exists, a snack bar then tells "Envoyé au PC pour impression
// (Gestion de Vente → Impression)." (success) or "Impossible d'envoyer à la file
// d'impression." (error). `fini`, when given, runs afterwards on the GUI thread with whether
// the row was written, only while `contexte` exists. The future gives the same answer and
// never fails.
//
//     enfilerImpressionRelais(this, services_, folioId, TypesImpression::ticketVente, netAPayer,
//                             {.clientNom = clientNom});
QFuture<bool> enfilerImpressionRelais(QWidget* contexte, const ServicesApplication& services, int documentId,
                                      const QString& typeDocument, double montant, const OptionsRelais& options = {},
                                      std::function<void(bool)> fini = {});

// Prints here, on this PC's ticket printer, on a worker thread: `impression` gives the printer's
// error, if any. While `contexte` exists, an error (or a failed task) shows in a red snack bar
// and, when `succes` is given, a print that went through shows it in a green one.
void imprimerIci(QWidget* contexte, std::function<std::optional<QString>()> impression, const QString& succes = {});
