/*
 * Shows the shop's supplier account entries in a list tab, with an error view that takes its place
 * when a read fails. Each load takes a number, reads on a worker through lecture_, then comes back
 * to store its result and refresh the page; majVue alone turns the load flags into what is shown.
 */
#include "screens/fournisseur/versements_fournisseur_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "screens/fournisseur/onglets/fournisseur_chargement_mixin.h"
#include "screens/fournisseur/onglets/versements_tab.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/glyphe.h"
#include "services/fournisseurs/fournisseur_service.h"
#include "services/base/services_application.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

VersementsFournisseurScreen::VersementsFournisseurScreen(ServicesApplication& services, Lecture lecture, QWidget* parent)
    : QWidget(parent), services_(services), lecture_(std::move(lecture))
{
    setObjectName(QStringLiteral("versementsFournisseurScreen"));
    if (!lecture_) {
        DatabaseService* db = &services_.db;
        // The default read captures the database service's address, not the screen, and builds its
        // own FournisseurService on the worker. Either list missing makes the whole read fail, so
        // no half-filled Donnees reaches the screen.
        lecture_ = [db]() -> std::optional<Donnees> {
            // The two reads go through the data layer's one lock, one after the other.
            FournisseurService service(*db);
            std::optional<FournisseurService::Donnees> d = service.getData();
            if (!d) return std::nullopt;
            std::optional<QList<FournisseurTransaction>> t = service.getTransactions();
            if (!t) return std::nullopt;
            return Donnees{d->fournisseurs, *t};
        };
    }
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    colonne->setSizeConstraint(QLayout::SetNoConstraint);
    auto* titre = new QLabel(QStringLiteral("Historique des Versements"), this);
    titre->setObjectName(QStringLiteral("titreVersements"));
    QFont f = titre->font();
    f.setWeight(QFont::Bold);
    titre->setFont(f);
    titre->setAlignment(Qt::AlignCenter);
    titre->setFixedHeight(44);
    titre->setProperty("role", QStringLiteral("titre"));
    colonne->addWidget(titre);
    pile_ = new QStackedWidget(this);
    onglet_ = new VersementsTab(services_, pile_);
    // The insertion order fixes the indexes majVue uses: 0 for the tab, 1 for the error view.
    // charger() comes last because it works on both.
    pile_->addWidget(onglet_);                      // 0
    pile_->addWidget(construireErreurChargement()); // 1
    colonne->addWidget(pile_, 1);
    charger();
}

VersementsFournisseurScreen::~VersementsFournisseurScreen() = default;

QWidget* VersementsFournisseurScreen::construireErreurChargement()
{
    vueErreur_ = vueErreurChargementFournisseurs(pile_, [this] { charger(); });
    return vueErreur_;
}

void VersementsFournisseurScreen::charger()
{
    // With two quick calls the loads take numbers 1 and 2; when load 1 answers, 1 != 2 and its
    // result is dropped, while chargement_ stays true until load 2 ends.
    const quint64 numero = ++numero_;
    erreur_ = false;
    // Over a list already shown the load runs behind it; otherwise the tab shows its ring.
    chargement_ = true;
    majVue();
    const auto appliquer = [this, numero](const std::optional<Donnees>& lu, const QString& message = {}) {
        if (numero != numero_) return; // a newer load is on its way
        chargement_ = false;
        if (lu) {
            donnees_ = *lu;
            charge_ = true;
        } else {
            erreur_ = true;
            vueErreur_->setDetail(message);
        }
        majVue();
    };
    // The task gets its own copy of lecture_, so the worker reads no member of the screen.
    lancerTache(
        this, [lecture = lecture_] { return lecture(); }, [appliquer](const std::optional<Donnees>& lu) { appliquer(lu); },
        [appliquer](const QString& m) { appliquer(std::nullopt, m); });
}

void VersementsFournisseurScreen::majVue()
{
    if (erreur_) {
        // The error view takes the tab's place: after a failed first load, "Réessayer" starts
        // with no filter; a list read before keeps its filters behind it.
        if (!charge_) onglet_->reinitialiser();
        pile_->setCurrentIndex(1);
        return;
    }
    pile_->setCurrentIndex(0);
    // The ring is asked for only before a first success: on a reload charge_ is true, so the last
    // argument is false and the old rows stay.
    onglet_->definir(donnees_.transactions, donnees_.fournisseurs, chargement_ && !charge_);
}
