/*
 * Polls the database for pending access requests while the widget is shown, and opens the decision
 * dialog on them one at a time. Each timer tick calls _verifier, which reads the requests in a
 * task; its handler picks one whose id is not in montrees_. A tick does nothing while a check
 * runs, a dialog is open or the watcher is silenced. Showing starts the timer unless silenced, and
 * a hide by the program stops it.
 */
#include "screens/shared/demandes_acces_veilleur.h"

#include "core/utils/tache.h"
#include "screens/shared/decision_demande_acces.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/base/services_application.h"

#include <QHideEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// What one check found: the pending requests, or that the server has no table for them.
struct Releve {
    QList<DemandeAcces> demandes;
    bool tableAbsente = false;
};

constexpr unsigned int tableInconnue = 1146;

} // namespace

DemandesAccesVeilleur::DemandesAccesVeilleur(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), minuterie_(new QTimer(this))
{
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    minuterie_->setInterval(intervalleParDefautMs);
    connect(minuterie_, &QTimer::timeout, this, &DemandesAccesVeilleur::_verifier);
}

void DemandesAccesVeilleur::setContenu(QWidget* contenu)
{
    // Deletion is deferred, so the old content may itself be the origin of this call; a null
    // content leaves the watcher empty.
    if (contenu_) contenu_->deleteLater();
    contenu_ = contenu;
    if (contenu) layout()->addWidget(contenu);
}

void DemandesAccesVeilleur::setIntervalle(int ms)
{
    minuterie_->setInterval(ms);
}

bool DemandesAccesVeilleur::surveille() const
{
    return minuterie_->isActive();
}

void DemandesAccesVeilleur::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    // The first check comes one interval after the watcher is shown.
    if (!silencieux_ && !minuterie_->isActive()) minuterie_->start();
}

void DemandesAccesVeilleur::hideEvent(QHideEvent* evenement)
{
    QWidget::hideEvent(evenement);
    // Hidden by the program (the main screen goes); a window merely minimised keeps watching.
    if (!evenement->spontaneous()) minuterie_->stop();
}

void DemandesAccesVeilleur::_verifier()
{
    if (verification_ || affichage_ || silencieux_) return;
    // Tested again at each tick, so a login, a logout or a lost connection counts without
    // restarting the timer.
    if (!services_.auth.userId() || !services_.auth.hasSousAccess(DemandeAccesService::droitDecision)
        || !services_.db.connecte())
        return;
    // Set before the task starts and cleared by both handlers: with a tick every 10 s, a read that
    // takes 25 s makes two ticks pass without piling up reads.
    verification_ = true;
    ++verificationsLancees_;
    DatabaseService* db = &services_.db;
    lancerTache(
        this,
        [db] {
            Releve releve;
            try {
                releve.demandes = DemandeAccesService(db).demandesEnAttente(limiteDemandes);
            } catch (const ErreurBd& e) {
                // The number is looked for in the text as well, for an error whose code does not
                // carry it; other errors go to the failure handler.
                if (e.code() != tableInconnue && !e.message().contains(QStringLiteral("1146"))) throw;
                releve.tableAbsente = true;
            }
            return releve;
        },
        [this](const Releve& releve) {
            verification_ = false;
            if (releve.tableAbsente) {
                silencieux_ = true;
                minuterie_->stop();
                return;
            }
            // Newest first: the last one not shown yet is the oldest of them.
            const DemandeAcces* suivante = nullptr;
            // The loop runs to the end on purpose: with ids 9, 8, 7 read and 7 already shown,
            // suivante ends on 8.
            for (const DemandeAcces& d : releve.demandes)
                if (!montrees_.contains(d.id)) suivante = &d;
            if (!suivante) return;
            // Noted before the dialog opens, so "Plus tard" does not bring the request back.
            montrees_.insert(suivante->id);
            affichage_ = true;
            QPointer<DemandesAccesVeilleur> veilleur(this);
            afficherDecisionDemandeAcces(this, services_, *suivante, true, [veilleur](bool) {
                if (veilleur) veilleur->affichage_ = false;
            });
        },
        [this](const QString& message) {
            verification_ = false;
            if (message.contains(QStringLiteral("1146"))) {
                silencieux_ = true;
                minuterie_->stop();
            }
            // Any other failure: the next tick tries again.
        });
}
