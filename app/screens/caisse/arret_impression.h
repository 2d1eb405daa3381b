#pragma once

#include "models/arret_caisse_ticket_data.h"
#include "models/arret_historique.h"
#include "models/config_cave.h"

#include <QByteArray>
#include <QFont>

#include <functional>

struct ServicesApplication;
class DialogueApercu;
class QWidget;

// A recorded closing as its printouts need it: its id (the print queue's document id), the
// ticket record, and its A4/A5 page made by the document kit.
struct ArretAImprimer {
    int id = 0;
    bool stocke = false; // read back from the history (a reprint)
    ArretCaisseTicketData ticket;
    std::function<QByteArray(const ConfigCave& config, const QFont& regular, const QFont& bold, bool a4)> page;
};

// A closing just recorded from the till screen: the figures it was recorded from, the
// amounts counted and the time the database stored for it.
ArretAImprimer arretSaisi(int id, const CaisseArretData& donnees, double cntEspeces, double cntMobile,
                          double cntCarte, const QString& notes, const QString& agent, const QDateTime& moment);
// A stored closing, as read back from the history.
ArretAImprimer arretStocke(const ArretHistorique& arret);

// "ArretCaisse_<dd-MM-yyyy_HHmm>": the job and file stem of a closing's page.
QString nomFichierArret(const QDateTime& moment);

// The printing choice of a closing ("Fermer", "Facture A4/A5", "Aperçu", "Imprimer"), then
// the ticket on this PC's printer or through the shop's print relay, the ticket preview, or
// the A4/A5 page. Each step goes on only while `ecran` is still shown.
void imprimerArret(QWidget* ecran, ServicesApplication& services, const ArretAImprimer& arret);
// The A4/A5 page alone: "Annuler", "Aperçu", "Imprimer".
void imprimerArretA4A5(QWidget* ecran, ServicesApplication& services, const ArretAImprimer& arret,
                       const ConfigCave& config);
// The preview of a closing's page: 700 × 720 for A4, 560 × 720 for A5, closed only by its
// own button, with print and save but no choice of format or orientation.
DialogueApercu* ouvrirApercuArret(QWidget* ecran, std::function<QByteArray()> construire, const QString& nom, bool a4,
                                  const QString& titre);
