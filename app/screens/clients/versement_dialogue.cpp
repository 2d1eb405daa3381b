/*
 * Builds a modal form that records a payment from a client, or a refund to one, the direction
 * coming from the balance handed in. Typing an amount refreshes a preview of the resulting
 * balance; confirming checks the amount and the session's till, then packs the write and its
 * outcome handlers into one object run by lancerEcriture. The attempt held in tentative_ is shared
 * with that call and decides whether a new submission is accepted and whether the progress ring
 * shows. While the form is locked, closing it is refused. A success opens the cash drawer for
 * cash, emits enregistre and closes the dialogue.
 */
#include "screens/clients/versement_dialogue.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/clients/versement_regles.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/base/auth_service.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace VersementRegles;

namespace {

// Gives the theme's error colour for true and its success colour for false, as the text name that
// the style sheets below insert.
QString couleur(bool rouge)
{
    return (rouge ? AppTheme::courant().erreur : AppTheme::courant().succes).name();
}

} // namespace

// Builds every widget once from contexte, so the wording and the direction stay those of the
// balance received here. The write and the drawer are passed in, which keeps this class free of
// how either is carried out.
DialogueVersement::DialogueVersement(AuthService& auth, EcritureVersement ecriture, std::shared_ptr<TiroirVente> tiroir,
                                     const Contexte& contexte, QWidget* parent)
    : DialogueVoile(parent, false), auth_(auth), ecriture_(std::move(ecriture)), tiroir_(std::move(tiroir)),
      contexte_(contexte), tentative_(std::make_shared<TentativeEcriture>())
{
    setObjectName(QStringLiteral("dialogueVersement"));
    const bool remboursement = estRemboursement(contexte_.solde);
    const QString titreTexte = remboursement ? QStringLiteral("Remboursement client") : QStringLiteral("Versement client");
    setWindowTitle(titreTexte);
    QFrame* boite = this->boite();
    boite->setObjectName(QStringLiteral("boiteVersement"));
    boite->setProperty("carte", true);
    const int fenetre = parent && parent->window() ? parent->window()->width() : 468;
    // Leaves 48 px around the box, within 260 to 420 px. A 360 px window gives 312, a 280 px one
    // gives 260 rather than 232, and with no parent the assumed 468 gives exactly 420.
    boite->setFixedWidth(std::min(420, std::max(260, fenetre - 48)));
    const AppTheme& theme = AppTheme::courant();

    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    colonne->setSpacing(10);

    // Header: icon, title and client, close button.
    auto* entete = new QHBoxLayout;
    auto* icone = new QLabel(boite);
    icone->setPixmap(remboursement ? style()->standardIcon(QStyle::SP_ArrowBack).pixmap(24, 24)
                                   : pixmapGlyphe(Glyphe::caisse, 24, theme.succes));
    entete->addWidget(icone, 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    auto* titre = new QLabel(titreTexte, boite);
    titre->setObjectName(QStringLiteral("titreVersement"));
    QFont gras = titre->font();
    gras.setBold(true);
    titre->setFont(gras);
    auto* nom = libelleBrut(new QLabel(contexte_.client.nomComplet(), boite));
    nom->setObjectName(QStringLiteral("clientVersement"));
    textes->addWidget(titre);
    textes->addWidget(nom);
    entete->addLayout(textes, 1);
    fermer_ = new QPushButton(QStringLiteral("✕"), boite);
    fermer_->setObjectName(QStringLiteral("fermerVersement"));
    fermer_->setFlat(true);
    fermer_->setToolTip(QStringLiteral("Fermer"));
    connect(fermer_, &QPushButton::clicked, this, &DialogueVersement::reject);
    entete->addWidget(fermer_, 0, Qt::AlignTop);
    colonne->addLayout(entete);

    // The balance as the sheet holds it.
    const bool doit = contexte_.solde > 0;
    auto* panneau = new QFrame(boite);
    panneau->setObjectName(QStringLiteral("panneauSolde"));
    // The selector names the panel because QLabel derives from QFrame: a rule on the type would
    // also draw the border around both labels inside.
    panneau->setStyleSheet(QStringLiteral("#panneauSolde { border: 1px solid %1; border-radius: 8px; }").arg(couleur(doit)));
    auto* lignePanneau = new QHBoxLayout(panneau);
    auto* libelleSolde = new QLabel(doit ? QStringLiteral("Solde dû") : QStringLiteral("Avoir client"), panneau);
    libelleSolde->setObjectName(QStringLiteral("libelleSoldeVersement"));
    // The sign is dropped here since the label beside it already says which way the balance goes.
    auto* solde = new QLabel(Formatters::solde(std::abs(contexte_.solde)), panneau);
    solde->setObjectName(QStringLiteral("soldeVersement"));
    solde->setFont(gras);
    for (QLabel* l : {libelleSolde, solde}) l->setStyleSheet(QStringLiteral("color: %1;").arg(couleur(doit)));
    lignePanneau->addWidget(libelleSolde, 1);
    lignePanneau->addWidget(solde);
    colonne->addWidget(panneau);

    // The amount, the mode, the notes.
    colonne->addWidget(new QLabel(remboursement ? QStringLiteral("Montant remboursé au client (FCFA)")
                                                : QStringLiteral("Montant versé par le client (FCFA)"),
                                  boite));
    auto* ligneMontant = new QHBoxLayout;
    montant_ = new QLineEdit(boite);
    montant_->setObjectName(QStringLiteral("montantVersement"));
    montant_->setAlignment(Qt::AlignRight);
    montant_->setFont(gras);
    // The hint only steers on-screen keyboards and filters nothing, so the field can hold any text
    // and montantSaisi has to interpret it.
    montant_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    ligneMontant->addWidget(montant_, 1);
    ligneMontant->addWidget(new QLabel(QStringLiteral("FCFA"), boite));
    colonne->addLayout(ligneMontant);
    // The slot uses ligneSoldeApres_ and soldeApres_, which are created further down. Filling in
    // an initial amount must therefore wait until both exist.
    connect(montant_, &QLineEdit::textChanged, this, [this] { majSoldeApres(); });
    colonne->addWidget(new QLabel(QStringLiteral("Mode de paiement"), boite));
    mode_ = new QComboBox(boite);
    mode_->setObjectName(QStringLiteral("modeVersement"));
    // The label is what the user reads, while the value stored with it is what enregistrer sends
    // to the write.
    for (const auto& [libelle, valeur] : modesProposes(contexte_.mobileMoney, contexte_.carte))
        mode_->addItem(libelle, valeur);
    colonne->addWidget(mode_);
    colonne->addWidget(new QLabel(QStringLiteral("Notes (facultatif)"), boite));
    notes_ = new QLineEdit(boite);
    notes_->setObjectName(QStringLiteral("notesVersement"));
    colonne->addWidget(notes_);

    // The balance once recorded, while an amount above 0 is typed.
    ligneSoldeApres_ = new QWidget(boite);
    auto* l = new QHBoxLayout(ligneSoldeApres_);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("Solde après versement"), ligneSoldeApres_), 1);
    soldeApres_ = new QLabel(ligneSoldeApres_);
    soldeApres_->setObjectName(QStringLiteral("soldeApres"));
    soldeApres_->setFont(gras);
    l->addWidget(soldeApres_);
    colonne->addWidget(ligneSoldeApres_);

    const BoutonsFormulaire boutons =
        boutonsFormulaire(boite, {.texte = remboursement ? QStringLiteral("Rembourser") : QStringLiteral("Enregistrer"),
                                  .nomAnnuler = QStringLiteral("annulerVersement"),
                                  .nomPrincipal = QStringLiteral("validerVersement"),
                                  .icone = QStyle::SP_DialogApplyButton,
                                  .parDefaut = true});
    annuler_ = boutons.annuler;
    connect(annuler_, &QPushButton::clicked, this, &DialogueVersement::reject);
    valider_ = boutons.enregistrer;
    // As a child of the button, the ring moves with it and verrouiller can find it by type without
    // a member of its own.
    auto* anneau = new AnneauProgression(14, theme.surface, valider_);
    anneau->move(8, 6);
    anneau->hide();
    connect(valider_, &QPushButton::clicked, this, &DialogueVersement::enregistrer);
    colonne->addLayout(boutons.disposition);

    // No text change has happened yet, so this first call is what hides the preview row while the
    // amount is empty.
    majSoldeApres();
    montant_->setFocus();
}

DialogueVersement::~DialogueVersement() = default;

void DialogueVersement::reject()
{
    if (verrouille_) return; // the write, or the choice after its lost answer, decides
    DialogueVoile::reject();
}

// Reads the field again at each change. The negated test also rejects NaN, for which every
// comparison is false, so the labels are only written for a real positive amount.
void DialogueVersement::majSoldeApres()
{
    const double montant = montantSaisi(montant_->text());
    ligneSoldeApres_->setVisible(montant > 0);
    if (!(montant > 0)) return;
    const LigneSoldeApres ligne = ligneSoldeApres(soldeFinal(contexte_.solde, montant));
    soldeApres_->setText(ligne.texte);
    soldeApres_->setStyleSheet(QStringLiteral("color: %1;").arg(couleur(ligne.rouge)));
}

// Enables or disables all the inputs and buttons together. The ring and icon follow the attempt's
// state rather than the parameter, because the form can stay locked when no write is running; that
// state must be up to date before this is called.
void DialogueVersement::verrouiller(bool verrouille)
{
    verrouille_ = verrouille;
    for (QWidget* w : std::initializer_list<QWidget*>{montant_, mode_, notes_, annuler_, fermer_, valider_})
        w->setEnabled(!verrouille);
    const bool enCours = tentative_->etat() == TentativeEcriture::Etat::Enregistrement;
    valider_->setIcon(enCours ? QIcon() : style()->standardIcon(QStyle::SP_DialogApplyButton));
    if (auto* anneau = valider_->findChild<AnneauProgression*>()) anneau->setVisible(enCours);
}

void DialogueVersement::enregistrer()
{
    // Stops a second submission while the attempt holds the input, whatever triggered the slot.
    if (tentative_->saisieVerrouillee()) return;
    const double montant = montantSaisi(montant_->text());
    if (!(montant > 0)) {
        SnackBar::afficher(this, QStringLiteral("Montant invalide"), SnackBar::Type::erreur, 4000);
        return;
    }
    // A copy taken at the click: the till checked here is the one the write receives, even if the
    // signed-in session changes meanwhile.
    const SessionAuth session = auth_.session();
    if (!session.caisseId) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour effectuer cette opération."));
        return;
    }
    const int clientId = contexte_.client.id;
    // The user types a positive amount in both directions; the sign is worked out from the
    // balance.
    const double signe = montantSigne(contexte_.solde, montant);
    QString mode = mode_->currentData().toString();
    if (mode.isEmpty()) mode = QStringLiteral("especes");
    const QString notes = notes_->text().trimmed();

    auto e = std::make_shared<EcritureEcran<bool>>();
    // The same client, amount, mode and notes: the same payment.
    e->signature = QStringList{QString::number(clientId), QString::number(signe, 'g', 17), mode, notes}
                       .join(QChar(0x1F))
                       .toUtf8();
    // Captures values only, never the dialogue, so the write touches no widget.
    e->ecrire = [ecriture = ecriture_, session, clientId, mode, notes, signe](const QString& jeton) {
        return ecriture(session, clientId, mode, notes, signe, jeton);
    };
    // A write that returns false without throwing counts as not recorded.
    e->enregistre = [](bool ok) { return ok; };
    e->verrouiller = [this](bool v) { verrouiller(v); };
    e->reussite = [this, mode](bool) {
        if (mode == QLatin1String("especes")) {
            // Fallback: not waited for; a drawer that stays shut changes nothing to the payment.
            std::shared_ptr<TiroirVente> tiroir = tiroir_;
            // The parent is preferred as context because the dialogue closes just below, while the
            // drawer may still be opening. The task holds its own reference to the drawer, and a
            // null one is simply skipped.
            QObject* contexte = parentWidget() ? static_cast<QObject*>(parentWidget()) : this;
            lancerTache(
                contexte, [tiroir] { return tiroir ? tiroir->ouvrirTiroir() : std::nullopt; },
                [](const std::optional<QString>&) {}, [](const QString&) {});
        }
        Q_EMIT enregistre();
        accept();
    };
    // The dialogue stays open with its input, so the user can correct it or try again.
    e->echec = [this](const QString& message) {
        SnackBar::afficher(this, message.isEmpty() ? QStringLiteral("Erreur lors de l'enregistrement") : message,
                           SnackBar::Type::erreur, 4000);
    };
    e->titreIssueInconnue = estRemboursement(contexte_.solde) ? QStringLiteral("Remboursement peut-être enregistré")
                                                            : QStringLiteral("Versement peut-être enregistré");
    // Goes through reject, which does nothing while verrouille_ is set, so the lock has to be
    // released first.
    e->abandon = [this] { reject(); };
    lancerEcriture<bool>(this, tentative_, e);
}
