#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "models/statistiques.h"
#include "screens/shared/page_a_onglets.h"
#include "services/statistiques/statistiques_service.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct ServicesApplication;
class EchecChargement;
class AnneauProgression;
class DatabaseService;
class KpiTab;
class PucePeriode;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class RevenusTab;
class TopProduitsTab;

// What one load of the statistics read for its period: each set none when it was not read.
struct ChargementStatistiques {
    QDate debut;
    QDate fin;
    std::optional<QList<StatCaveJour>> jours;
    std::optional<StatKpis> kpis;
    std::optional<QList<StatModePaiement>> modes;
    std::optional<QList<StatProduit>> produits;

    bool complet() const { return jours && kpis && modes && produits; }
};

// The statistics page of the group "Statistiques": a period chosen by four presets or the
// range picker, its figures loaded in one background job and handed to the three tabs
// ("KPIs", "Revenus", "Top produits"), and its report printed. Opens on the current month.
// Only the newest load is applied. A failed load keeps the figures shown, puts the header
// back to their period and says so in red until a load succeeds; the figures keep the period
// they were read for, which the report prints.
class StatistiquesScreen : public QWidget, public PageAOnglets {
    Q_OBJECT

public:
    enum class Preset { aujourdhui, semaine, mois, annee, personnalise };

    // Reads the four sets of a period; runs on a worker thread.
    using Chargeur = std::function<ChargementStatistiques(const QDate& debut, const QDate& fin)>;
    // The same, stopped between two statements once `arret` is raised: the page raises it
    // when it goes away or asks for another period, so that a read nobody will show leaves
    // the station's connection.
    using Lecture =
        std::function<ChargementStatistiques(const QDate& debut, const QDate& fin, StatistiquesService::Arret arret)>;
    // The report's builder, `buildRapportPdf` by default.
    using ConstructeurRapport = std::function<QByteArray(
        const ConfigCave&, const QDate& debut, const QDate& fin, const MiseEnPage::Polices&,
        const MiseEnPage::FormatPage&, bool a4, const QList<StatCaveJour>&, const StatKpis&,
        const QList<StatModePaiement>&, const QList<StatProduit>&)>;

    StatistiquesScreen(ServicesApplication& services, int ongletInitial, QWidget* parent = nullptr);
    // The same with the load given (tests put a slow or failing one in its place).
    StatistiquesScreen(ServicesApplication& services, int ongletInitial, Chargeur chargeur,
                       QWidget* parent = nullptr);
    StatistiquesScreen(ServicesApplication& services, int ongletInitial, Lecture lecture, QWidget* parent = nullptr);
    ~StatistiquesScreen() override;

    // The four reads of `StatistiquesService` over `db`, one after the other.
    static Chargeur chargeurService(DatabaseService& db);
    // The same, stopped by its flag (the page's own load).
    static Lecture lectureService(DatabaseService& db);

    // The first day and the last (today) of a preset; `personnalise` gives today alone.
    static std::pair<QDate, QDate> periodePreset(Preset preset, const QDate& aujourdhui);
    // "d MMM" in French: the first day alone when both are equal, else "<debut> – <fin>".
    static QString textePeriode(const QDate& debut, const QDate& fin);
    // "Stats_<debut dd-MM-yyyy>_<fin dd-MM-yyyy>.pdf"
    static QString nomRapport(const QDate& debut, const QDate& fin);
    static int ongletBorne(int onglet) { return onglet < 0 ? 0 : onglet > 2 ? 2 : onglet; }

    // Another entry of the group while the page is shown: the tab bar's line slides to the
    // tab, nothing is reloaded.
    void setOngletInitial(int onglet) override;

    void appliquerPreset(Preset preset);
    void choisirPeriodePersonnalisee();             // opens the range picker
    void appliquerPeriode(const QDate& debut, const QDate& fin); // a custom range
    void charger();
    void imprimer();

    // Where the print reads the shop settings (on a worker thread): `ParametresService` by default.
    void definirLectureConfig(std::function<ConfigCave()> lire) { lireConfig_ = std::move(lire); }
    void definirRapport(ConstructeurRapport rapport) { rapport_ = std::move(rapport); }

    // State read by the tests.
    Preset preset() const { return preset_; }
    QDate debut() const { return debut_; }
    QDate fin() const { return fin_; }
    bool chargement() const { return chargement_; }
    int chargementsLances() const { return chargementsLances_; }
    // The figures held and the period they were read for (none before the first answer).
    const std::optional<StatKpis>& kpis() const { return kpis_; }
    const QList<StatCaveJour>& jours() const { return jours_; }
    const QList<StatModePaiement>& modes() const { return modes_; }
    const QList<StatProduit>& produits() const { return produits_; }
    QDate figuresDebut() const { return figuresDebut_; }
    QDate figuresFin() const { return figuresFin_; }
    QTabBar* barreOnglets() const { return barre_; }
    KpiTab* ongletKpis() const { return kpiTab_; }
    RevenusTab* ongletRevenus() const { return revenusTab_; }
    TopProduitsTab* ongletTopProduits() const { return topTab_; }

private:
    void _construire(int ongletInitial);
    void _majEntete();
    void _transmettre();
    void _appliquer(const ChargementStatistiques& resultat);
    void _echec(const QString& message);

    ServicesApplication& services_;
    Lecture lecture_;
    std::shared_ptr<std::atomic<bool>> arret_; // the stop of the newest load
    std::function<ConfigCave()> lireConfig_;
    ConstructeurRapport rapport_;

    Preset preset_ = Preset::mois;
    QDate debut_;
    QDate fin_;
    bool chargement_ = false;
    quint64 numero_ = 0; // the newest load
    int chargementsLances_ = 0;

    std::optional<StatKpis> kpis_;
    QList<StatCaveJour> jours_;
    QList<StatModePaiement> modes_;
    QList<StatProduit> produits_;
    QDate figuresDebut_;
    QDate figuresFin_;
    Preset figuresPreset_ = Preset::mois;

    QLabel* periode_ = nullptr;
    AnneauProgression* anneau_ = nullptr;
    QToolButton* calendrier_ = nullptr;
    QList<PucePeriode*> chips_;    // the four presets, in their order
    PucePeriode* chipPerso_ = nullptr;
    QPushButton* imprimer_ = nullptr;
    EchecChargement* erreur_ = nullptr;
    QTabBar* barre_ = nullptr;
    QStackedWidget* pile_ = nullptr;
    KpiTab* kpiTab_ = nullptr;
    RevenusTab* revenusTab_ = nullptr;
    TopProduitsTab* topTab_ = nullptr;
};
