/*
 * Builds the credit notes screen and keeps the list last read, the filters over it and the page on
 * show in step. Switching to the settled or declassed view starts a background read in charger(),
 * while the search text and the expiry filter just rerun majVue() over the notes already in
 * avoirs_. A click comes back from the delegate as a row and an action number, and actionLigne()
 * turns it into a credit note and a call. Printing and previewing read their settings first,
 * through lireReglages(), and go on from its callback.
 */
#include "screens/vente/avoirs_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/suivi_theme.h"
#include "core/utils/tache.h"
#include "services/peripheriques/peripheriques_caisse.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "models/file_impression.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/avoirs_liste.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AvoirRegles;
using namespace ListeAvoirs;

namespace {

// The drawer of the till, through the printer settings of the moment.
class TiroirCaisse final : public TiroirVente {
public:
    // paiementEnregistre() calls this from a background task, so it must not touch widgets.
    std::optional<QString> ouvrirTiroir() override { return PeripheriquesCaisse::ouvrirTiroir(); }
};

} // namespace

// What printing and previewing need, read in one task so that their callback gets both parts
// together. Both users dereference `imprimante` directly, so it must not be null.
struct AvoirsScreen::Reglages {
    ConfigCave config;
    std::shared_ptr<const TicketPrinterConfig> imprimante;
};

AvoirsScreen::AvoirsScreen(ServicesApplication& services, std::shared_ptr<TiroirVente> tiroir, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db),
      tiroir_(tiroir ? std::move(tiroir) : std::make_shared<TiroirCaisse>())
{
    // The default writes work on their own copy of the service and do not capture the screen,
    // because they run off the GUI thread. `mutable` leaves that copy non-const inside the lambda.
    creation_ = [service = service_](std::optional<int> caisseId, const QString& client, std::optional<int> userId,
                                     const QString& motif, double montant, const QString& notes,
                                     const QString& jeton) mutable {
        return service.creerAvoir(caisseId, client, userId, motif, montant, notes, jeton);
    };
    paiement_ = [service = service_](int avoirId, std::optional<int> caisseId, std::optional<int> userId,
                                     const QString& mode, const QString& notes, double montant,
                                     const QString& jeton) mutable {
        return service.payerAvoir(avoirId, caisseId, userId, mode, notes, montant, jeton);
    };
    setObjectName(QStringLiteral("avoirsScreen"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);
    // Keeps the layout from imposing its minimum size on the screen, which has to go narrower than
    // 700 px.
    colonne->setSizeConstraint(QLayout::SetNoConstraint);

    auto* titre = new QLabel(QStringLiteral("Avoirs clients"), this);
    titre->setProperty("role", QStringLiteral("titre"));
    titre->setFont(policeGrasse(titre->font()));
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);

    barre_ = new QGridLayout;
    compte_ = new QLabel(this);
    compte_->setObjectName(QStringLiteral("compte"));
    filtre_ = new QToolButton(this);
    filtre_->setObjectName(QStringLiteral("filtre"));
    filtre_->setText(QStringLiteral("Filtrer"));
    filtre_->setToolTip(QStringLiteral("Filtrer"));
    // A theme change can come at any time, so the style is worked out again from the "actif"
    // property that majVue() stored last.
    suivreTheme(filtre_, [this](const AppTheme& t) { filtre_->setStyleSheet(styleFiltre(filtre_->property("actif").toBool(), t)); });
    filtre_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(filtre_);
    menu->setObjectName(QStringLiteral("menuFiltre"));
    filtre_->setMenu(menu);
    // Built again each time it opens, so that its ticks and items follow the state.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Clearing also deletes the old actions, which the menu owns, and their connections with
        // them.
        menu->clear();
        const auto item = [this, menu](const QString& texte, const QString& valeur, bool coche) {
            QAction* a = menu->addAction(texte);
            a->setCheckable(true);
            a->setChecked(coche);
            a->setData(valeur);
            connect(a, &QAction::triggered, this, [this, valeur] { choisirFiltre(valeur); });
        };
        // The settled entry is left out of the declassed view. vueSoldes_ keeps its value
        // meanwhile, so unticking the declassed entry goes back to the view that was open before.
        if (!vueDeclasses_) item(QStringLiteral("Voir les avoirs soldés"), QStringLiteral("soldes"), vueSoldes_);
        item(QStringLiteral("Avoirs déclassés"), QStringLiteral("declasses"), vueDeclasses_);
        menu->addSeparator();
        item(QStringLiteral("Tous"), QStringLiteral("exp:tous"), filtreExpiration_ == expirationTous);
        item(QStringLiteral("Valides"), QStringLiteral("exp:valides"), filtreExpiration_ == expirationValides);
        item(QStringLiteral("Expirés"), QStringLiteral("exp:expires"), filtreExpiration_ == expirationExpires);
    });
    nouvel_ = new QPushButton(QStringLiteral("Nouvel avoir"), this);
    nouvel_->setObjectName(QStringLiteral("nouvelAvoir"));
    nouvel_->setProperty("plein", true);
    connect(nouvel_, &QPushButton::clicked, this, &AvoirsScreen::nouvelAvoir);
    colonne->addLayout(barre_);

    champRecherche_ = new QLineEdit(this);
    champRecherche_->setObjectName(QStringLiteral("recherche"));
    champRecherche_->setPlaceholderText(QStringLiteral("Rechercher par client ou n° de ticket…"));
    champRecherche_->setClearButtonEnabled(true);
    // No read here: the search narrows the notes already loaded.
    connect(champRecherche_, &QLineEdit::textChanged, this, [this](const QString& texte) {
        recherche_ = texte;
        majVue();
    });
    colonne->addWidget(champRecherche_);

    pile_ = new QStackedWidget(this);
    auto* attente = new QWidget(pile_);
    auto* a = new QVBoxLayout(attente);
    a->addWidget(new AnneauProgression(36, AppTheme::courant().primaire, attente), 0, Qt::AlignCenter);
    vide_ = libelleBrut(new QLabel(pile_));
    vide_->setObjectName(QStringLiteral("vide"));
    vide_->setAlignment(Qt::AlignCenter);
    liste_ = new QListView(pile_);
    liste_->setObjectName(QStringLiteral("listeAvoirs"));
    liste_->setSelectionMode(QAbstractItemView::NoSelection);
    liste_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste_->setResizeMode(QListView::Adjust);
    liste_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    liste_->setFrameShape(QFrame::NoFrame);
    liste_->setMouseTracking(true);
    modele_ = new ModeleAvoirs(this);
    liste_->setModel(modele_);
    delegue_ = new DelegueAvoirs(liste_, [this](int ligne, int action) { actionLigne(ligne, action); });
    liste_->setItemDelegate(delegue_);
    // The order of these three calls fixes the page numbers majVue() uses: 0 waiting, 1 empty
    // text, 2 list.
    pile_->addWidget(attente);
    pile_->addWidget(vide_);
    pile_->addWidget(liste_);
    colonne->addWidget(pile_, 1);
    // This callback is a plain read with no continuation. None is lost, since charger() runs its
    // `apres` even when the read fails.
    echec_ = EchecChargement::sur(pile_, [this] { charger(); });
    echec_->setChiffres({compte_});

    // These calls come last because they use the grid, the delegate, the model, the pages and the
    // failure panel without testing them. chargement_ starts true, so the waiting page is the
    // first one shown.
    appliquerDisposition();
    majVue();
    charger();
}

AvoirsScreen::~AvoirsScreen() = default;

bool AvoirsScreen::administrateur() const { return estAdministrateur(services_.auth.role()); }

// Worked out afresh at each call; avoirs_ itself stays whole, so loosening a filter needs no new
// read.
QList<Avoir> AvoirsScreen::avoirsFiltres() const { return filtrer(avoirs_, recherche_, filtreExpiration_); }

void AvoirsScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // The layout is redone when the width crosses 700 px, not at every resize: 900 to 800 changes
    // nothing, 710 to 690 switches to cards.
    if ((evenement->size().width() < 700) != etroit_) appliquerDisposition();
}

void AvoirsScreen::appliquerDisposition()
{
    etroit_ = width() < 700;
    // Taking a widget out of the grid neither deletes nor hides it; it would otherwise keep its
    // old cell as well. On the first call the grid is still empty and this does nothing.
    for (QWidget* w : {static_cast<QWidget*>(compte_), static_cast<QWidget*>(filtre_), static_cast<QWidget*>(nouvel_)})
        barre_->removeWidget(w);
    if (etroit_) {
        barre_->addWidget(compte_, 0, 0, 1, 3);
        barre_->addWidget(filtre_, 1, 0);
        barre_->addWidget(nouvel_, 1, 2, Qt::AlignRight);
    } else {
        barre_->addWidget(compte_, 0, 0);
        barre_->addWidget(filtre_, 0, 1);
        barre_->addWidget(nouvel_, 0, 2);
    }
    // The first column takes the spare width, which pushes the filter and the creation button to
    // the right in the wide layout.
    barre_->setColumnStretch(0, 1);
    barre_->setColumnStretch(1, 0);
    delegue_->etroit = etroit_;
    // The rows take their new heights.
    modele_->remplacer(avoirsFiltres());
}

// The filter button: filled in the brand colour while a filter is on; else plain, its text in the
// body colour in the dark theme (the brand blue does not stand out on a dark button).
QString AvoirsScreen::styleFiltre(bool actif, const AppTheme& t)
{
    if (actif)
        return QStringLiteral("QToolButton { background: %1; color: palette(highlighted-text); border-radius: 4px; "
                              "padding: 3px 8px; }")
            .arg(t.primaire.name());
    // An empty string removes the style sheet of an earlier active state, so the button gets its
    // ordinary look back.
    return t.sombre ? QStringLiteral("QToolButton { color: %1; }").arg(t.texte.name()) : QString();
}

// Brings the count, the filter button, the rows and the visible page in line with the state. Call
// it after any change to the fields it reads; it starts no read itself.
void AvoirsScreen::majVue()
{
    const Vue v = vue(vueSoldes_, vueDeclasses_);
    const QList<Avoir> filtres = avoirsFiltres();
    compte_->setText(texteCompte(int(filtres.size()), v));
    // The search text is not counted as a filter here: it is already visible in its own field.
    const bool actif = vueSoldes_ || vueDeclasses_ || filtreExpiration_ != expirationTous;
    filtre_->setProperty("actif", actif);
    filtre_->setStyleSheet(styleFiltre(actif, AppTheme::courant()));
    // The delegate's flags are set before the model is reset, because the reset makes the view
    // measure and paint the rows again with them.
    delegue_->administrateur = administrateur();
    delegue_->etroit = etroit_;
    modele_->remplacer(filtres);
    // Loading is tested before emptiness; otherwise the first read would show the "nothing found"
    // text before its answer arrives.
    if (chargement_) {
        pile_->setCurrentIndex(0);
    } else if (filtres.isEmpty()) {
        vide_->setText(texteVide(recherche_, v));
        pile_->setCurrentIndex(1);
    } else {
        pile_->setCurrentIndex(2);
    }
}

// Each read takes a number and only the newest may change the screen. If reads 5 and 6 are both
// running, the answer to 5 finds numeroChargement_ at 6 and is dropped, and its `apres` with it.
void AvoirsScreen::charger(std::function<void()> apres)
{
    const quint64 numero = ++numeroChargement_;
    chargement_ = true;
    echec_->cacher();
    majVue();
    // The service and the view are copied for the task, so a filter changed during the read cannot
    // alter what it fetches.
    AvoirsService service = service_;
    const Vue v = vue(vueSoldes_, vueDeclasses_);
    const auto fin = [this, numero, apres](const QList<Avoir>& liste) {
        if (numero != numeroChargement_) return;
        avoirs_ = liste;
        chargement_ = false;
        majVue();
        if (apres) apres();
    };
    lancerTache(
        this,
        [service, v]() mutable {
            // The open view leaves the switch and uses the return below, which also gives the
            // lambda a value on every path. Its return type is deduced, so the three reads must
            // return the same type.
            switch (v) {
            case Vue::declasses: return service.getAvoirsDeclasses();
            case Vue::soldes: return service.getAvoirsSoldes();
            case Vue::nonSoldes: break;
            }
            return service.getAvoirsNonSoldes();
        },
        fin, [this, numero, fin](const QString& m) {
            // A failed read shows its message if it is still the newest, then ends like an empty
            // answer: the old rows go, loading stops and `apres` still runs.
            if (numero == numeroChargement_) echec_->montrer(m);
            fin({});
        });
}

// The two view entries toggle their flag and read again, so choosing the same one twice returns to
// the start.
void AvoirsScreen::choisirFiltre(const QString& valeur)
{
    if (valeur == QLatin1String("soldes")) {
        vueSoldes_ = !vueSoldes_;
        charger();
    } else if (valeur == QLatin1String("declasses")) {
        vueDeclasses_ = !vueDeclasses_;
        charger();
    } else if (valeur.startsWith(QLatin1String("exp:"))) {
        // Drops the four characters of "exp:", so "exp:valides" gives "valides". An unknown value
        // leaves the filter as it was.
        const QString f = valeur.mid(4);
        if (f == expirationTous || f == expirationValides || f == expirationExpires) filtreExpiration_ = f;
        majVue();
    }
}

void AvoirsScreen::actionLigne(int ligne, int action)
{
    if (ligne < 0 || ligne >= modele_->rowCount()) return;
    // A copy, not the reference the model returns: a refresh replaces the model's list, while the
    // forms and tasks started here go on using the note. `aucune` matches no case and does
    // nothing.
    const Avoir a = modele_->avoir(ligne);
    switch (action) {
    case voir: voirTicket(a); break;
    case imprimer: imprimerSurTicket(a); break;
    case payer: payerAvoir(a); break;
    case declasser: declasserAvoir(a); break;
    }
}

// Reads the settings in the background, then calls `suite`. The settings it receives last for that
// call alone, so work that goes on longer must copy them. If the read fails, the message is shown
// and `suite` does not run.
void AvoirsScreen::lireReglages(std::function<void(const Reglages&)> suite)
{
    ParametresService& parametres = services_.parametres;
    lancerTache(
        this,
        [&parametres] {
            Reglages r;
            r.config = parametres.getConfig();
            r.imprimante = TicketPrinterService::config();
            return r;
        },
        [suite = std::move(suite)](const Reglages& r) { suite(r); },
        [this](const QString& message) { SnackBar::afficher(this, message, SnackBar::Type::erreur); });
}

void AvoirsScreen::imprimerSurTicket(const Avoir& avoir)
{
    lireReglages([this, avoir](const Reglages& r) {
        // With this setting on, the ticket is queued for the PC and nothing is printed from here.
        if (r.imprimante->reporterTicketsSurPc) {
            enfilerImpressionRelais(this, services_, avoir.id, TypesImpression::avoir, avoir.montant,
                                    {.clientNom = avoir.client_nom});
            return;
        }
        // Copied because the print job may outlive `r`.
        const ConfigCave config = r.config;
        imprimerIci(this, [avoir, config] { return TicketPrinterService::imprimerAvoir(avoir, config); },
                    QStringLiteral("Ticket envoyé à l'imprimante"));
    });
}

// The preview opens once the settings have arrived; a failed read leaves just its error message.
void AvoirsScreen::voirTicket(const Avoir& avoir)
{
    lireReglages([this, avoir](const Reglages& r) {
        apercuAvoirTicket(this, avoir, r.config, *r.imprimante);
    });
}
