/*
 * Holds the tabs of the till screen and keeps the history tab in step with the user's right to it.
 * majOnglets creates or removes that tab, at construction and after each change signalled by the
 * authentication service, while ongletChange watches the tab being left. A null `historique_`
 * means that the tab does not exist, and the other methods rely on it.
 */
#include "screens/caisse/caisse_arrets_screen.h"

#include "screens/caisse/arret_en_cours_tab.h"
#include "screens/caisse/arret_historique_tab.h"
#include "services/base/auth_service.h"
#include "services/base/services_application.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int codeHistorique = 1103;
}

CaisseArretsScreen::CaisseArretsScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("CaisseArretsScreen"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    auto* titre = new QLabel(QStringLiteral("Arret de caisse"), this);
    titre->setProperty("role", QStringLiteral("titre"));
    QFont f = titre->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    titre->setFont(f);
    titre->setContentsMargins(16, 12, 16, 4);
    colonne->addWidget(titre);

    onglets_ = new QTabWidget(this);
    onglets_->setObjectName(QStringLiteral("onglets"));
    enCours_ = new EnCoursTab(services_, onglets_);
    onglets_->addTab(enCours_, QStringLiteral("En cours"));
    onglets_->tabBar()->setTabData(0, QStringLiteral("en_cours"));
    colonne->addWidget(onglets_, 1);
    majOnglets();

    connect(onglets_, &QTabWidget::currentChanged, this, &CaisseArretsScreen::ongletChange);
    // A closing recorded here shows at once in the history, read again.
    connect(enCours_, &EnCoursTab::arretEnregistre, this, [this] {
        if (historique_) historique_->charger();
    });
    // Queued so that the tab is removed from the event loop, not in the middle of the code that
    // emitted the signal.
    connect(&services_.auth, &AuthService::changed, this, &CaisseArretsScreen::majOnglets, Qt::QueuedConnection);
}

void CaisseArretsScreen::majOnglets()
{
    const bool permis = services_.auth.hasSousAccess(codeHistorique);
    // Right and tab already agree, so a repeated signal neither adds a second tab nor removes a
    // missing one.
    if (permis == (historique_ != nullptr))
        return;
    if (permis) {
        historique_ = new HistoriqueTab(services_, onglets_);
        onglets_->addTab(historique_, QStringLiteral("Historique"));
        onglets_->tabBar()->setTabData(1, QStringLiteral("historique"));
    } else {
        // removeTab takes the page out without deleting it, hence the deleteLater that follows.
        onglets_->removeTab(onglets_->indexOf(historique_));
        historique_->deleteLater();
        historique_ = nullptr;
    }
}

void CaisseArretsScreen::ongletChange(int index)
{
    // Leaving the current closing releases the till this tab locked.
    if (ongletPrecedent_ == 0 && index != 0)
        enCours_->debloquerCaisse();
    // Updated after the test above, which needs the index being left: going from 0 to 1 releases
    // the till, from 1 to 0 does not.
    ongletPrecedent_ = index;
}
