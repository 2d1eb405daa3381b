/*
 * Turns a chosen period into figures on screen and on paper. Each choice, by preset or by range,
 * sets the preset and both dates, then calls charger(), which numbers the load, stops the one
 * before and reads four sets of figures in a background task. The answer ends in _appliquer() or
 * _echec(), and both refresh the header and hand the held figures to the three tabs. The dates
 * asked for and the dates of the figures held are kept apart, so that a failed load can go back
 * and a print stays true to its numbers.
 */
#include "screens/statistiques/statistiques_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "documents/rapport_pdf.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/choix_periode.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/echec_chargement.h"
#include "screens/statistiques/indicateur_onglets.h"
#include "screens/statistiques/kpi_tab.h"
#include "screens/statistiques/puce_periode.h"
#include "screens/statistiques/revenus_tab.h"
#include "screens/statistiques/top_produits_tab.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "services/statistiques/statistiques_service.h"

#include <QDebug>
#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Fixed to French, so that month names do not follow the system's locale.
QLocale francais() { return QLocale(QLocale::French, QLocale::France); }

// Only the left stretch is added here. The caller adds the right one after its last widget;
// without it the row would sit against the right edge.
QHBoxLayout* ligneCentree(QWidget* w = nullptr)
{
    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(8);
    ligne->addStretch();
    if (w) ligne->addWidget(w);
    return ligne;
}
} // namespace

StatistiquesScreen::StatistiquesScreen(ServicesApplication& services, int ongletInitial, QWidget* parent)
    : StatistiquesScreen(services, ongletInitial, lectureService(services.db), parent)
{
}

// Wraps a load that knows no stop flag into one that ignores it, so the rest of the page handles a
// single form. Such a load runs to its end even when replaced, and the number check in charger()
// drops its answer.
StatistiquesScreen::StatistiquesScreen(ServicesApplication& services, int ongletInitial, Chargeur chargeur,
                                       QWidget* parent)
    : StatistiquesScreen(services, ongletInitial,
                         Lecture([chargeur = std::move(chargeur)](const QDate& debut, const QDate& fin,
                                                                  const StatistiquesService::Arret&) {
                             // An empty function would throw when called. The result without any
                             // set fails complet() instead, and the page shows a failed load.
                             return chargeur ? chargeur(debut, fin) : ChargementStatistiques{};
                         }),
                         parent)
{
}

// The widgets must exist before the first preset is applied: that call starts a load, which at
// once uses the error view, the header and the tabs.
StatistiquesScreen::StatistiquesScreen(ServicesApplication& services, int ongletInitial, Lecture lecture,
                                       QWidget* parent)
    : QWidget(parent), services_(services), lecture_(std::move(lecture)), rapport_(&buildRapportPdf)
{
    setObjectName(QStringLiteral("statistiquesScreen"));
    _construire(ongletBorne(ongletInitial));
    appliquerPreset(Preset::mois);
}

StatistiquesScreen::~StatistiquesScreen()
{
    // Leaving the page stops its read at the next statement.
    if (arret_) arret_->store(true);
}

StatistiquesScreen::Chargeur StatistiquesScreen::chargeurService(DatabaseService& db)
{
    // No flag is passed, so the caller has no means to stop this read.
    return [lecture = lectureService(db)](const QDate& debut, const QDate& fin) { return lecture(debut, fin, {}); };
}

StatistiquesScreen::Lecture StatistiquesScreen::lectureService(DatabaseService& db)
{
    // The service is made inside the call, so each load has its own, with its own flag. The
    // database is held by reference and must outlive the returned function and the reads it
    // started.
    return [&db](const QDate& debut, const QDate& fin, StatistiquesService::Arret arret) {
        StatistiquesService service(db, std::move(arret));
        ChargementStatistiques r;
        r.debut = debut;
        r.fin = fin;
        // One failed read fails the load (it throws): the others are not tried.
        r.jours = service.getVentesParJour(debut, fin);
        r.kpis = service.getKpis(debut, fin);
        r.modes = service.getModesPaiement(debut, fin);
        r.produits = service.getTopProduits(debut, fin);
        return r;
    };
}

std::pair<QDate, QDate> StatistiquesScreen::periodePreset(Preset preset, const QDate& aujourdhui)
{
    switch (preset) {
    // dayOfWeek() goes from 1 for Monday to 7 for Sunday. On a Wednesday (3) the start is
    // addDays(-2), the Monday before; on a Monday it is addDays(0), the day itself.
    case Preset::semaine: return {aujourdhui.addDays(1 - aujourdhui.dayOfWeek()), aujourdhui};
    case Preset::mois: return {QDate(aujourdhui.year(), aujourdhui.month(), 1), aujourdhui};
    case Preset::annee: return {QDate(aujourdhui.year(), 1, 1), aujourdhui};
    case Preset::aujourdhui:
    case Preset::personnalise: break;
    }
    return {aujourdhui, aujourdhui};
}

QString StatistiquesScreen::textePeriode(const QDate& debut, const QDate& fin)
{
    const QString motif = QStringLiteral("d MMM");
    if (debut == fin) return francais().toString(debut, motif);
    return francais().toString(debut, motif) + QStringLiteral(" – ") + francais().toString(fin, motif);
}

QString StatistiquesScreen::nomRapport(const QDate& debut, const QDate& fin)
{
    return nomListe(QStringLiteral("Stats"), debut, fin) + QStringLiteral(".pdf");
}

void StatistiquesScreen::_construire(int ongletInitial)
{
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 12, 12, 0);
    colonne->setSpacing(8);

    // The period line, with the small ring while a load runs, else the calendar button.
    auto* lignePeriode = ligneCentree();
    periode_ = libelleBrut(new QLabel(this));
    periode_->setObjectName(QStringLiteral("periode"));
    QFont gras = periode_->font();
    gras.setBold(true);
    periode_->setFont(gras);
    lignePeriode->addWidget(periode_);
    anneau_ = new AnneauProgression(18, AppTheme::courant().primaire, this);
    anneau_->setObjectName(QStringLiteral("anneauChargement"));
    lignePeriode->addWidget(anneau_);
    calendrier_ = new QToolButton(this);
    calendrier_->setObjectName(QStringLiteral("periodePersonnalisee"));
    calendrier_->setToolTip(QStringLiteral("Période personnalisée"));
    calendrier_->setAutoRaise(true);
    calendrier_->setIconSize(QSize(20, 20));
    connect(calendrier_, &QToolButton::clicked, this, [this] { choisirPeriodePersonnalisee(); });
    lignePeriode->addWidget(calendrier_);
    lignePeriode->addStretch();
    colonne->addLayout(lignePeriode);

    auto* ligneChips = ligneCentree();
    // The order must stay that of the enum: _majEntete() compares a chip's index with the preset's
    // number, so "Ce mois" sits at index 2 because Preset::mois is 2.
    const std::pair<Preset, const char*> presets[] = {{Preset::aujourdhui, "Auj."},
                                                      {Preset::semaine, "Semaine"},
                                                      {Preset::mois, "Ce mois"},
                                                      {Preset::annee, "Cette année"}};
    for (const auto& [preset, texte] : presets) {
        auto* chip = new PucePeriode(QString::fromUtf8(texte), this);
        chip->setObjectName(QStringLiteral("chip_%1").arg(static_cast<int>(preset)));
        // The preset is copied into the lambda: the loop variable refers to a local array that is
        // gone when a chip is clicked.
        connect(chip, &QPushButton::clicked, this, [this, p = preset] { appliquerPreset(p); });
        ligneChips->addWidget(chip);
        chips_.append(chip);
    }
    // Kept out of chips_, whose indexes stand for the four presets. Its text is the period itself,
    // and a click opens the picker again.
    chipPerso_ = new PucePeriode(QString(), this);
    chipPerso_->setObjectName(QStringLiteral("chipPersonnalise"));
    chipPerso_->setChoisie(true);
    connect(chipPerso_, &QPushButton::clicked, this, [this] { choisirPeriodePersonnalisee(); });
    ligneChips->addWidget(chipPerso_);
    ligneChips->addStretch();
    colonne->addLayout(ligneChips);

    imprimer_ = new QPushButton(QStringLiteral("Imprimer"), this);
    imprimer_->setObjectName(QStringLiteral("imprimer"));
    connect(imprimer_, &QPushButton::clicked, this, [this] { imprimer(); });
    auto* ligneImprimer = ligneCentree(imprimer_);
    ligneImprimer->addStretch();
    colonne->addLayout(ligneImprimer);

    barre_ = new QTabBar(this);
    barre_->setObjectName(QStringLiteral("ongletsStatistiques"));
    barre_->setExpanding(false);
    barre_->setDrawBase(false);
    for (const char* texte : {"KPIs", "Revenus", "Top produits"})
        barre_->addTab(QString::fromUtf8(texte));
    new IndicateurOnglets(barre_);
    auto* ligneOnglets = ligneCentree(barre_);
    ligneOnglets->addStretch();
    colonne->addLayout(ligneOnglets);

    auto* regle = new QFrame(this);
    regle->setFrameShape(QFrame::HLine);
    regle->setFrameShadow(QFrame::Plain);
    regle->setObjectName(QStringLiteral("regleOnglets"));
    colonne->addWidget(regle);

    pile_ = new QStackedWidget(this);
    kpiTab_ = new KpiTab(pile_);
    revenusTab_ = new RevenusTab(pile_);
    topTab_ = new TopProduitsTab(pile_);
    // The pages follow the order of the bar's tabs, since the bar's index is passed to the stack
    // as it is.
    pile_->addWidget(kpiTab_);
    pile_->addWidget(revenusTab_);
    pile_->addWidget(topTab_);
    colonne->addWidget(pile_, 1);
    erreur_ = EchecChargement::sur(pile_, [this] { charger(); });
    erreur_->setObjectName(QStringLiteral("erreurChargement"));
    connect(barre_, &QTabBar::currentChanged, pile_, &QStackedWidget::setCurrentIndex);
    // Once filled, the bar already stands on tab 0, so asking for 0 emits no signal. Setting the
    // stack directly as well makes both agree whichever tab opens.
    barre_->setCurrentIndex(ongletInitial);
    pile_->setCurrentIndex(ongletInitial);

    // The chips, icons and rule take the theme's colours when drawn.
    suivreTheme(this, [this, regle](const AppTheme& t) {
        calendrier_->setIcon(iconeGlyphe(Glyphe::calendrier, t.primaire));
        imprimer_->setIcon(iconeGlyphe(Glyphe::imprimante, t.primaire));
        anneau_->setCouleur(t.primaire);
        regle->setStyleSheet(QStringLiteral("color: %1;").arg(t.bordure.name()));
        _majEntete();
    });
}

// Only the bar is moved; its signal moves the stack. An index outside 0 to 2 goes to the nearest
// tab, so 5 opens "Top produits".
void StatistiquesScreen::setOngletInitial(int onglet) { barre_->setCurrentIndex(ongletBorne(onglet)); }

void StatistiquesScreen::appliquerPreset(Preset preset)
{
    // A custom range has no dates to compute here and comes through appliquerPeriode(). Going on
    // would load today alone under the custom chip.
    if (preset == Preset::personnalise) return;
    // Today is read at each choice of a preset. Calling charger() alone keeps the dates computed
    // earlier, even after midnight.
    const auto [debut, fin] = periodePreset(preset, Horloge::aujourdhui());
    preset_ = preset;
    debut_ = debut;
    fin_ = fin;
    charger();
}

void StatistiquesScreen::choisirPeriodePersonnalisee()
{
    choisirPeriode(this, debut_, fin_, [this](const QDate& debut, const QDate& fin) { appliquerPeriode(debut, fin); });
}

void StatistiquesScreen::appliquerPeriode(const QDate& debut, const QDate& fin)
{
    // An invalid date changes nothing: the period, the figures and a running load stay as they
    // are.
    if (!debut.isValid() || !fin.isValid()) return;
    preset_ = Preset::personnalise;
    // The two ends may come in either order: 12 May and 3 May give 3 May to 12 May.
    debut_ = std::min(debut, fin);
    fin_ = std::max(debut, fin);
    charger();
}

void StatistiquesScreen::charger()
{
    // Both callbacks keep this number, and only the load whose number still equals numero_ may
    // change the page. If load 5 starts while 4 runs, the answer of 4 is dropped even when it
    // arrives last. The stop flag alone would not do, as load 4 may already be past its last
    // statement.
    const quint64 numero = ++numero_;
    ++chargementsLances_;
    // Set before the two refreshes below, which both read it. The figures held are not cleared, so
    // the tabs can go on showing them.
    chargement_ = true;
    erreur_->cacher();
    _majEntete();
    _transmettre();
    // The load it replaces stops at its next statement: its answer would not be shown.
    if (arret_) arret_->store(true);
    // Each load gets a new flag. Reusing the raised one would stop this load too, and lowering it
    // could let the replaced one run on.
    arret_ = std::make_shared<std::atomic<bool>>(false);
    lancerTache(
        this,
        [lecture = lecture_, debut = debut_, fin = fin_, arret = StatistiquesService::Arret(arret_)] {
            ChargementStatistiques r = lecture ? lecture(debut, fin, arret) : ChargementStatistiques{};
            // The dates asked for overwrite those of the load, so a load given from outside need
            // not fill them in.
            r.debut = debut;
            r.fin = fin;
            return r;
        },
        [this, numero](const ChargementStatistiques& r) {
            if (numero != numero_) return; // a later period was asked for
            // A load can return without an error and still lack a set. It then counts as failed,
            // with an empty message.
            if (r.complet()) _appliquer(r);
            else _echec(QString());
        },
        [this, numero](const QString& message) {
            // Logged before the number check, so the failure of a replaced load leaves a trace
            // without touching the page.
            qDebug().noquote() << "[STATS] chargement :" << message;
            if (numero != numero_) return;
            _echec(message);
        });
}

// Needs a complete result, since the four optionals are read without a test. preset_ still belongs
// to this load: each new choice goes through charger(), whose new number would have dropped this
// answer.
void StatistiquesScreen::_appliquer(const ChargementStatistiques& r)
{
    chargement_ = false;
    jours_ = *r.jours;
    kpis_ = *r.kpis;
    modes_ = *r.modes;
    produits_ = *r.produits;
    figuresDebut_ = r.debut;
    figuresFin_ = r.fin;
    figuresPreset_ = preset_;
    _majEntete();
    _transmettre();
}

void StatistiquesScreen::_echec(const QString& message)
{
    chargement_ = false;
    // The header goes back to the figures still shown.
    if (kpis_) {
        preset_ = figuresPreset_;
        debut_ = figuresDebut_;
        fin_ = figuresFin_;
    }
    erreur_->montrer(message);
    _majEntete();
    _transmettre();
}

void StatistiquesScreen::_majEntete()
{
    // The label is made by _construire(); before that there is no header to fill.
    if (!periode_) return;
    const QString periode = textePeriode(debut_, fin_);
    periode_->setText(QStringLiteral("Période : ") + periode);
    anneau_->setVisible(chargement_);
    calendrier_->setVisible(!chargement_);
    // For a custom range preset_ is 4, which no index from 0 to 3 equals, so the four chips all go
    // off.
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setChoisie(static_cast<int>(preset_) == i);
    chipPerso_->setText(texteBoutonBrut(periode));
    chipPerso_->setVisible(preset_ == Preset::personnalise);
    chipPerso_->setChoisie(true); // the theme in force
    // Printing depends on figures being held, not on the page being idle: the button stays during
    // a reload.
    imprimer_->setVisible(kpis_.has_value());
}

// The flag travels with the figures because an empty list means "no sales" only once the load has
// ended.
void StatistiquesScreen::_transmettre()
{
    kpiTab_->setDonnees(kpis_, jours_, modes_, chargement_);
    revenusTab_->setDonnees(jours_, modes_, chargement_);
    topTab_->setDonnees(produits_, chargement_);
}

void StatistiquesScreen::imprimer()
{
    // The button is hidden in this case, but the method is public, and kpis_ is dereferenced
    // below.
    if (!kpis_) return;
    const QLocale fr = francais();
    const QString motif = QStringLiteral("d MMM yyyy");
    ImpressionListe impression;
    // The figures held and the period they were read for, whatever the header shows meanwhile.
    impression.contenuChoix = QStringLiteral("Rapport du %1 → %2\n%3 jour(s) · %4 vente(s)")
                                  .arg(fr.toString(figuresDebut_, motif), fr.toString(figuresFin_, motif))
                                  .arg(jours_.size())
                                  .arg(kpis_->nbVentes());
    impression.prefixe = QStringLiteral("Stats");
    impression.titreApercu = QStringLiteral("Rapport de statistiques");
    impression.du = figuresDebut_;
    impression.au = figuresFin_;
    impression.nomTravail = nomRapport(figuresDebut_, figuresFin_);
    impression.margePt = 24;
    impression.tailleApercu = QSize(960, 720);
    impression.margeApercu = 32;
    impression.marque = pixmapGlyphe(Glyphe::graphiqueBarres, 28, AppTheme::courant().surPlein);
    // A reader set by definirLectureConfig() comes first. The default one captures the settings
    // service and not the page, since it runs on a worker thread; that service must outlive the
    // print.
    if (lireConfig_) {
        impression.lireConfig = lireConfig_;
    } else {
        ParametresService& parametres = services_.parametres;
        impression.lireConfig = [&parametres] { return parametres.getConfig(); };
    }
    // The builder works on its own copies, so a load that ends before the report is built cannot
    // mix another period into it. Qt lists share their data until one side changes, which keeps
    // these copies cheap.
    impression.document = [rapport = rapport_, debut = figuresDebut_, fin = figuresFin_, jours = jours_,
                           kpis = *kpis_, modes = modes_, produits = produits_](
                              const ConfigCave& config, const MiseEnPage::Polices& polices,
                              const MiseEnPage::FormatPage& format, bool a4) {
        return rapport(config, debut, fin, polices, format, a4, jours, kpis, modes, produits);
    };
    ::imprimerListe(this, std::move(impression));
}
