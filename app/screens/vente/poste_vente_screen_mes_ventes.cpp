/*
 * Shows the station's pending folios as rows and runs what their buttons ask for. majMesVentes
 * builds the rows from ventes_, and each button passes its folio number to _reprendre, _modifier
 * or _annuler. The work goes through lancerTache, whose callbacks report the result. Taking back
 * and cancelling lock the list meanwhile and can ask for a silent reload, while correcting copies
 * the folio into etat_ and moves to the first tab. Each of the three tasks ends by emitting
 * actionTerminee.
 */
#include "screens/vente/poste_vente_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/vente/entete_vente.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// "Mes ventes en attente": the list of this station's folios and what each row does (take
// back, correct, cancel).

QWidget* PosteVenteScreen::ligneVente(int folioId) const
{
    // Finds the row by the object name majMesVentes gives it, so both formats must stay the same;
    // folio 42 is "venteEnAttente_42". Without a match the result is nullptr.
    return listeMesVentes_->findChild<QWidget*>(QStringLiteral("venteEnAttente_%1").arg(folioId));
}

// Rebuilds every row from ventes_ and reads nothing itself, so ventes_ and ventesIllisibles_ must
// be up to date before the call.
void PosteVenteScreen::majMesVentes()
{
    // Stops at one item because the last item of the column is not a row and stays in place.
    // takeAt hands over the layout item, which is deleted here; its widget has to be released
    // separately, and deleteLater keeps it alive until control is back in the event loop.
    while (colonneMesVentes_->count() > 1) {
        QLayoutItem* item = colonneMesVentes_->takeAt(0);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // Sales that could not be read are not "none": the empty list stays under the failure.
    pileMesVentes_->setCurrentIndex(ventes_.isEmpty() && !ventesIllisibles_ ? 0 : 1);
    const AppTheme& theme = AppTheme::courant();
    int position = 0;
    for (const VenteEnAttente& v : ventes_) {
        // This one test picks the border colour, the badge and the button of the row. Any status
        // other than "renvoyee" is shown as awaiting payment.
        const bool renvoyee = v.statut == QStringLiteral("renvoyee");
        auto* ligne = new QWidget(listeMesVentes_);
        ligne->setObjectName(QStringLiteral("venteEnAttente_%1").arg(v.id));
        // Lets the plain QWidget paint its style sheet, without which the border set below may not
        // be drawn.
        ligne->setAttribute(Qt::WA_StyledBackground);
        // The selector names this row, so the border does not spread to the labels and buttons
        // inside it.
        suivreTheme(ligne, [ligne, id = v.id, renvoyee](const AppTheme& t) {
            ligne->setStyleSheet(QStringLiteral("#venteEnAttente_%1 { border: 1px solid %2; border-radius: 8px; }")
                                     .arg(id)
                                     .arg((renvoyee ? t.erreur : t.bordure).name()));
        });
        auto* l = new QHBoxLayout(ligne);
        l->setContentsMargins(12, 8, 12, 8);
        auto* gauche = new QVBoxLayout;
        auto* haut = new QHBoxLayout;
        auto* nom = libelleBrut(new QLabel(v.client_nom, ligne));
        nom->setStyleSheet(QStringLiteral("font-weight: bold;"));
        haut->addWidget(nom);
        const QColor couleur = renvoyee ? theme.erreur : theme.attention;
        auto* puce = new QLabel(renvoyee ? QStringLiteral("Renvoyée — à corriger") : QStringLiteral("En attente d'encaissement"),
                                ligne);
        puce->setObjectName(QStringLiteral("statut"));
        // The single argument fills both %1 marks, giving text and border the same colour.
        puce->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 8px; padding: 0 6px;")
                                .arg(couleur.name()));
        haut->addWidget(puce);
        if (v.statut_livraison == QStringLiteral("non_livre")) {
            auto* horloge = new QLabel(ligne);
            horloge->setObjectName(QStringLiteral("nonLivre"));
            horloge->setToolTip(QStringLiteral("Non livré"));
            horloge->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(16, 16));
            haut->addWidget(horloge);
        }
        haut->addStretch();
        gauche->addLayout(haut);
        auto* sous = new QLabel(QStringLiteral("%1 article(s)  •  %2")
                                    .arg(v.nb_lignes)
                                    .arg(Formatters::dateHeure(v.created_at)),
                                ligne);
        sous->setProperty("role", "secondaire");
        gauche->addWidget(sous);
        // The stretch of 1 gives the text column the spare width and pushes the amount and buttons
        // to the right edge.
        l->addLayout(gauche, 1);
        auto* montant = new QLabel(Formatters::montant(v.montant_total), ligne);
        montant->setStyleSheet(QStringLiteral("font-weight: bold;"));
        l->addWidget(montant);
        // The click handlers keep this copy rather than v, which refers to an element of ventes_
        // that a later load may replace.
        const int id = v.id;
        if (renvoyee) {
            auto* modifier = new QPushButton(QStringLiteral("Modifier"), ligne);
            modifier->setObjectName(QStringLiteral("boutonModifier"));
            connect(modifier, &QPushButton::clicked, this, [this, id] { _modifier(id); });
            l->addWidget(modifier);
        } else {
            auto* reprendre = new QPushButton(QStringLiteral("Reprendre"), ligne);
            reprendre->setObjectName(QStringLiteral("boutonReprendre"));
            connect(reprendre, &QPushButton::clicked, this, [this, id] { _reprendre(id); });
            l->addWidget(reprendre);
        }
        auto* annuler = new QToolButton(ligne);
        annuler->setObjectName(QStringLiteral("boutonAnnuler"));
        annuler->setToolTip(QStringLiteral("Annuler"));
        annuler->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        annuler->setStyleSheet(QStringLiteral("color: %1;").arg(theme.erreur.name()));
        connect(annuler, &QToolButton::clicked, this, [this, id] { _annuler(id); });
        l->addWidget(annuler);
        // Inserting at a growing index keeps the order of ventes_ and leaves the permanent last
        // item at the end: three sales take positions 0, 1 and 2, and that item moves to 3.
        colonneMesVentes_->insertWidget(position++, ligne);
    }
}

// ---------------------------------------------------------------------------------------
// Pending sales

// While "Reprendre" or "Annuler" runs, the pending list takes no other click. Both are
// guarded by the folio's status, so after a lost answer pressing again is safe: a retry that
// finds the work done answers as done.
void PosteVenteScreen::_occuperListe(bool occupee)
{
    // Disabling the container also covers rows rebuilt while the action runs. Each call with true
    // needs a matching call with false on every outcome, or the list stays locked.
    listeMesVentes_->setEnabled(!occupee);
    if (!occupee) Q_EMIT actionTerminee();
}

void PosteVenteScreen::_reprendre(int folioId)
{
    _occuperListe(true);
    // The task gets its own copy of the function and the folio number, so it does not touch the
    // screen's members while running. An unset function counts as a refusal.
    lancerTache(
        this, [f = dependances_.reprendre, folioId] { return f ? f(folioId) : false; },
        [this](bool ok) {
            information(ok ? QStringLiteral("Vente reprise — vous pouvez la corriger") : QStringLiteral("Erreur"));
            if (ok) _chargerDonnees(true);
            _occuperListe(false);
        },
        [this](const QString& message) {
            erreur(message); // "outcome unknown": the status tells at the next press
            // The change may have gone through despite the error, so the list is read again, which
            // a plain false answer does not trigger.
            _chargerDonnees(true);
            _occuperListe(false);
        });
}

// Loads a folio into the cart for correction. It only reads, so the list is not locked and each
// callback path emits actionTerminee itself; a refusal on entry starts no task and emits nothing.
void PosteVenteScreen::_modifier(int folioId)
{
    if (saisieRefusee()) return;
    using Lecture = std::pair<std::optional<VenteEnAttenteDetail>, std::optional<Client>>;
    lancerTache(
        this,
        [d = dependances_, folioId]() -> Lecture {
            // Folio and client are read in one task. The client is looked up only when the folio
            // has a client_id.
            const std::optional<VenteEnAttenteDetail> detail = d.detail ? d.detail(folioId) : std::nullopt;
            std::optional<Client> client;
            if (detail && detail->client_id && d.clientParId) client = d.clientParId(*detail->client_id);
            return {detail, client};
        },
        [this, folioId](const Lecture& lecture) {
            // A send began meanwhile: its cart stays.
            if (saisieRefusee()) {
                Q_EMIT actionTerminee();
                return;
            }
            const std::optional<VenteEnAttenteDetail>& detail = lecture.first;
            // Returning before any change to etat_ leaves the current cart as it was.
            if (!detail) {
                erreur(QStringLiteral("Impossible de charger cette vente"));
                Q_EMIT actionTerminee();
                return;
            }
            // The folio's client from the loaded list, else as read by id: a client made
            // inactive since keeps the folio on its account, so that what it owes is kept.
            std::optional<Client> client;
            if (detail->client_id) {
                for (const Client& c : clients_)
                    if (c.id == *detail->client_id) client = c;
                if (!client) client = lecture.second;
            }
            // No early return follows, so the folio number, client and lines are changed together.
            folioCorrection_ = folioId;
            // A cash desk chosen for the previous cart does not carry over to this folio.
            caisseChoisie_.reset();
            // The argument is true when no client was found, and selectionnerClient is then
            // skipped.
            etat_.switchMode(!client);
            if (client) etat_.selectionnerClient(*client);
            etat_.setNomPassage(detail->client_nom_cache.isEmpty() ? nomPassageDefaut : detail->client_nom_cache);
            etat_.setContactPassage(detail->client_tel_cache);
            etat_.setStatutLivraison(detail->statut_livraison);
            etat_.panier().remplacer(detail->lignes);
            // The state was written directly, so the header, title, lot display and footer are
            // refreshed by hand, after the last change and before the tab is shown.
            entete_->synchroniser();
            majTitre();
            suivreLot();
            majPied();
            _selectionnerOnglet(0);
            Q_EMIT actionTerminee();
        },
        [this](const QString&) {
            erreur(QStringLiteral("Impossible de charger cette vente"));
            Q_EMIT actionTerminee();
        });
}

void PosteVenteScreen::_annuler(int folioId)
{
    // The answer arrives through a callback that may outlive the screen; the QPointer turns null
    // if the screen is destroyed, and the answer is then ignored.
    QPointer<PosteVenteScreen> garde(this);
    demanderConfirmation(this, QStringLiteral("Annuler cette vente ?"),
                         QStringLiteral("Le stock déjà décrémenté (part livrée) sera restitué. "
                                        "Cette action est irréversible."),
                         QStringLiteral("Annuler la vente"),
                         [garde, folioId](bool oui) {
                             if (oui && garde) garde->_annulerConfirme(folioId);
                         },
                         true, QStringLiteral("Retour"));
}

// Does the cancelling once confirmed, with the same lock and release as _reprendre. The list is
// reloaded after success or an error, but not after a false answer.
void PosteVenteScreen::_annulerConfirme(int folioId)
{
    _occuperListe(true);
    lancerTache(
        this, [f = dependances_.annuler, folioId] { return f ? f(folioId) : false; },
        [this](bool ok) {
            information(ok ? QStringLiteral("Vente annulée, stock restitué") : QStringLiteral("Erreur lors de l'annulation"));
            if (ok) _chargerDonnees(true);
            _occuperListe(false);
        },
        [this](const QString& message) {
            erreur(message);
            _chargerDonnees(true);
            _occuperListe(false);
        });
}
