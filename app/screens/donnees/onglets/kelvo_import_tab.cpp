#include "screens/donnees/onglets/kelvo_import_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/pool_attente.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/donnees/cartes_donnees.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "services/auth_service.h"
#include "services/database_service.h"
#include "services/jeton_operation.h"
#include "services/services_application.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

// What the tab and the import's worker both reach. `onglet` is null once the tab is gone:
// the worker then queues no more progress and rolls back an import that it finds cancelled.
struct KelvoImportTab::Partage {
    QMutex verrou;
    KelvoImportTab* onglet = nullptr;
    bool importEnCours = false;       // from the import's start until its worker has its result
    std::atomic<bool> annulation{false}; // asked by the user during this import
};

namespace {

// The phases as the tab shows them: the first eight in the left column, the others in the
// right one. The count is the analysis's, followed by its text.
struct LignePhase {
    const char* libelle;
    int KelvoAnalyse::*compte;
    const char* suite;
    bool KelvoImportOptions::*option;
    Glyphe icone;
};

const LignePhase lignesPhases[] = {
    {"Catégories", &KelvoAnalyse::nbFamilles, " familles de produits", &KelvoImportOptions::categories, Glyphe::recu},
    {"Produits", &KelvoAnalyse::nbTarifs, " produits (prix, stocks boutique & magasin)", &KelvoImportOptions::produits,
     Glyphe::codeBarre},
    {"Clients", &KelvoAnalyse::nbClients, " clients", &KelvoImportOptions::clients, Glyphe::personne},
    {"Fournisseurs", &KelvoAnalyse::nbFournisseurs, " fournisseurs", &KelvoImportOptions::fournisseurs, Glyphe::camion},
    {"Crédits clients actifs", &KelvoAnalyse::nbCreditsClients, " compte(s) avec solde impayé > 0",
     &KelvoImportOptions::creditsClients, Glyphe::portefeuille},
    {"Dettes fournisseurs actives", &KelvoAnalyse::nbCreditsFournisseurs, " compte(s) avec dette > 0",
     &KelvoImportOptions::creditsFournisseurs, Glyphe::immeuble},
    {"Avoirs clients", &KelvoAnalyse::nbAvoirs, " avoir(s) — solde négatif en faveur du client", &KelvoImportOptions::avoirs,
     Glyphe::rejouer},
    {"Dépenses", &KelvoAnalyse::nbDepenses, " dépense(s) — caisse et comptables", &KelvoImportOptions::depenses,
     Glyphe::billets},
    {"Retraits défectueux", &KelvoAnalyse::nbRetraitsDef, " retrait(s) de produits défectueux",
     &KelvoImportOptions::retraitsDefectueux, Glyphe::corbeille},
    {"Commandes fournisseur", &KelvoAnalyse::nbCommandesFournisseur, " commande(s) — historique d'achats",
     &KelvoImportOptions::commandesFournisseur, Glyphe::panier},
    {"Corrections de stock", &KelvoAnalyse::nbCorrections, " correction(s) — ajouts/retraits d'inventaire",
     &KelvoImportOptions::correctionsStock, Glyphe::crayon},
    {"Historique de vente", &KelvoAnalyse::nbOperations, " ticket(s) de vente", &KelvoImportOptions::historiqueVentes,
     Glyphe::graphiqueBarres},
    {"Remboursements clients", &KelvoAnalyse::nbRemboursementsClients, " remboursement(s) de crédit client",
     &KelvoImportOptions::remboursementsClients, Glyphe::argent},
    {"Remboursements fournisseurs", &KelvoAnalyse::nbRemboursementsFournisseurs, " remboursement(s) de crédit fournisseur",
     &KelvoImportOptions::remboursementsFournisseurs, Glyphe::banque},
    {"Arrêts de caisse", &KelvoAnalyse::nbArrets, " arrêt(s) de caisse journaliers", &KelvoImportOptions::arretsCaisse,
     Glyphe::caisse},
};
constexpr int lignesColonneGauche = 8;

// The system's picker, window-modal, answering once it closes.
void choisirSysteme(QWidget* parent, std::function<void(const QString&)> suite)
{
    auto* dialogue = new QFileDialog(parent, QStringLiteral("Sélectionner la base de données KELVO SHOP"));
    dialogue->setFileMode(QFileDialog::ExistingFile);
    dialogue->setNameFilter(QStringLiteral("Base Access (*.accdb *.mdb)"));
    dialogue->setDirectory(QDir::homePath());
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialogue, &QFileDialog::finished, dialogue, [dialogue, suite](int code) {
        const QStringList choix = dialogue->selectedFiles();
        suite(code == QDialog::Accepted && !choix.isEmpty() ? choix.first() : QString());
    });
    dialogue->open();
}

KelvoImportResult importerService(KelvoImportService& service, const SessionAuth& acteur, const KelvoAnalyse& analyse,
                                  const KelvoImportOptions& options, const QString& jeton,
                                  KelvoImportService::Progression progression)
{
    return service.importer(acteur, analyse, options, jeton, std::move(progression));
}

// One phase line: a tap anywhere on it flips its box.
class LigneCochable : public QFrame {
public:
    LigneCochable(QCheckBox* caseACocher, QWidget* parent) : QFrame(parent), case_(caseACocher)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* evenement) override { evenement->accept(); }
    void mouseReleaseEvent(QMouseEvent* evenement) override
    {
        if (evenement->button() == Qt::LeftButton && rect().contains(evenement->position().toPoint()) && case_->isEnabled())
            case_->toggle();
        QFrame::mouseReleaseEvent(evenement);
    }

private:
    QCheckBox* case_;
};

// The keep-or-drop question: only its two buttons end it (neither Escape, nor closing, nor
// a click beside it).
class DialogueDecision : public DialogueVoile {
public:
    explicit DialogueDecision(QWidget* parent) : DialogueVoile(parent, false) {}
    void reject() override {}
};

QLabel* libelleCouleur(const QString& texte, const QColor& couleur, QWidget* parent, bool gras = false)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, couleur);
    l->setPalette(p);
    if (gras) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLabel* icone(const QPixmap& pixmap, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(pixmap);
    return l;
}

} // namespace

QString KelvoImportTab::cheminParDefaut()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral("DONNEES Kelvo SHOP.accdb"));
}

bool KelvoImportTab::toutCoche(const KelvoImportOptions& options)
{
    for (const LignePhase& l : lignesPhases)
        if (!(options.*l.option)) return false;
    return true;
}

KelvoImportOptions KelvoImportTab::options(bool valeur)
{
    KelvoImportOptions o;
    for (const LignePhase& l : lignesPhases) o.*l.option = valeur;
    return o;
}

KelvoImportTab::KelvoImportTab(ServicesApplication& services, ChoisirFichier choisir,
                               std::shared_ptr<KelvoImportService> service, Importeur importeur, QWidget* parent)
    : QWidget(parent), services_(services), choisir_(choisir ? std::move(choisir) : ChoisirFichier(choisirSysteme)),
      service_(service ? std::move(service) : std::make_shared<KelvoImportService>(services.db)),
      importeur_(importeur ? std::move(importeur) : Importeur(importerService)), partage_(std::make_shared<Partage>()),
      chemin_(cheminParDefaut())
{
    setObjectName(QStringLiteral("kelvoImportTab"));
    partage_->onglet = this;
    _construire();
    _majTout();
}

KelvoImportTab::~KelvoImportTab()
{
    bool importEnCours = false;
    {
        QMutexLocker verrou(&partage_->verrou);
        partage_->onglet = nullptr;
        importEnCours = partage_->importEnCours;
    }
    if (importEnCours) {
        // The worker rolls the import back once it has stopped.
        partage_->annulation = true;
        service_->demanderAnnulation();
        return;
    }
    if (finaliserLance_ || !service_->enAttenteDecision()) return;
    // A cancelled import left without an answer: dropped, off this thread.
    (void)QtConcurrent::run(&poolAttente(), [service = service_] {
        try {
            service->finaliserSupprimer();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Kelvo] abandon à la fermeture de l'onglet :" << messageErreur(e);
        }
    });
}

void KelvoImportTab::_construire()
{
    const AppTheme& t = AppTheme::courant();
    QWidget* colonne = colonneDefilante(this, 860);
    auto* l = new QVBoxLayout(colonne);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);

    // Glyphs take the theme's colours: drawn again at each change of theme.
    QList<std::function<void(const AppTheme&)>> glyphes;

    auto* entete = new QHBoxLayout;
    QLabel* iconeEntete = icone({}, colonne);
    glyphes << [iconeEntete](const AppTheme& th) {
        iconeEntete->setPixmap(pixmapGlypheNav(GlypheNav::telechargement, 26, th.primaire));
    };
    entete->addWidget(iconeEntete);
    auto* titres = new QVBoxLayout;
    titres->setSpacing(2);
    auto* titre = new QLabel(QStringLiteral("Importation depuis KELVO SHOP"), colonne);
    titre->setProperty("role", QStringLiteral("titre"));
    titres->addWidget(titre);
    titres->addWidget(texteSecondaire(QStringLiteral("Migrez vos données depuis la base Access (.accdb) de KELVO SHOP."), colonne));
    entete->addLayout(titres, 1);
    l->addLayout(entete);

    // ---- the file ----
    QFrame* fichier = carteDonnees(colonne, QStringLiteral("carteFichier"));
    auto* f = new QVBoxLayout(fichier);
    f->setContentsMargins(16, 14, 16, 14);
    f->addWidget(titreCarte(QStringLiteral("Base de données KELVO SHOP"), fichier));
    auto* ligneChemin = new QHBoxLayout;
    libelleChemin_ = new NomCoupe(chemin_, fichier);
    libelleChemin_->setObjectName(QStringLiteral("chemin"));
    ligneChemin->addWidget(libelleChemin_, 1);
    parcourir_ = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Parcourir"), fichier);
    parcourir_->setObjectName(QStringLiteral("parcourir"));
    connect(parcourir_, &QPushButton::clicked, this, &KelvoImportTab::parcourir);
    ligneChemin->addWidget(parcourir_);
    f->addLayout(ligneChemin);
    auto* ligneAnalyse = new QHBoxLayout;
    ligneAnalyse->addStretch(1);
    anneauAnalyse_ = new AnneauProgression(16, t.primaire, fichier);
    ligneAnalyse->addWidget(anneauAnalyse_);
    analyser_ = new QPushButton(QStringLiteral("Analyser"), fichier);
    analyser_->setObjectName(QStringLiteral("analyser"));
    analyser_->setProperty("plein", true);
    connect(analyser_, &QPushButton::clicked, this, &KelvoImportTab::analyser);
    ligneAnalyse->addWidget(analyser_);
    f->addLayout(ligneAnalyse);
    boiteErreur_ = new BoiteErreur(fichier);
    boiteErreur_->setObjectName(QStringLiteral("erreurAnalyse"));
    f->addWidget(boiteErreur_);
    l->addWidget(fichier);

    // ---- an import whose outcome is unknown ----
    panneauReprise_ = carteDonnees(colonne, QStringLiteral("reprise"));
    auto* r = new QVBoxLayout(panneauReprise_);
    r->setContentsMargins(16, 14, 16, 14);
    texteReprise_ = libelleCouleur(
        QStringLiteral("La validation de l'import est restée sans réponse : il a peut-être été enregistré.\n"
                       "Réessayez : un import déjà enregistré ne le sera pas une seconde fois."),
        t.erreur, panneauReprise_);
    texteReprise_->setObjectName(QStringLiteral("texteReprise"));
    texteReprise_->setWordWrap(true);
    r->addWidget(texteReprise_);
    auto* boutonsReprise = new QHBoxLayout;
    boutonsReprise->addStretch(1);
    abandonner_ = new QPushButton(QStringLiteral("Abandonner"), panneauReprise_);
    abandonner_->setObjectName(QStringLiteral("abandonner"));
    connect(abandonner_, &QPushButton::clicked, this, &KelvoImportTab::abandonner);
    boutonsReprise->addWidget(abandonner_);
    reessayer_ = new QPushButton(QStringLiteral("Réessayer"), panneauReprise_);
    reessayer_->setObjectName(QStringLiteral("reessayer"));
    reessayer_->setProperty("plein", true);
    connect(reessayer_, &QPushButton::clicked, this, &KelvoImportTab::reessayer);
    boutonsReprise->addWidget(reessayer_);
    r->addLayout(boutonsReprise);
    l->addWidget(panneauReprise_);

    // ---- the selection ----
    selection_ = carteDonnees(colonne, QStringLiteral("selection"));
    auto* s = new QVBoxLayout(selection_);
    s->setContentsMargins(16, 14, 16, 14);
    s->setSpacing(8);
    auto* analysee = new QHBoxLayout;
    QLabel* coche = icone({}, selection_);
    glyphes << [coche](const AppTheme& th) { coche->setPixmap(pixmapGlyphe(Glyphe::coche, 20, th.succes)); };
    analysee->addWidget(coche);
    auto* texteAnalysee = new QLabel(QStringLiteral("Base analysée — sélectionnez les données à importer"), selection_);
    QFont gras = texteAnalysee->font();
    gras.setBold(true);
    texteAnalysee->setFont(gras);
    texteAnalysee->setWordWrap(true);
    analysee->addWidget(texteAnalysee, 1);
    s->addLayout(analysee);

    auto* colonnes = new QHBoxLayout;
    colonnes->setSpacing(12);
    QVBoxLayout* gauche = new QVBoxLayout;
    QVBoxLayout* droite = new QVBoxLayout;
    for (QVBoxLayout* c : {gauche, droite}) c->setSpacing(4);
    int place = 0;
    for (const LignePhase& def : lignesPhases) {
        auto* caseACocher = new QCheckBox(selection_);
        caseACocher->setObjectName(QStringLiteral("case_") + QString::fromUtf8(def.libelle));
        auto* ligne = new LigneCochable(caseACocher, selection_);
        ligne->setObjectName(QStringLiteral("phase"));
        caseACocher->setParent(ligne);
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(4, 2, 4, 2);
        h->addWidget(caseACocher, 0, Qt::AlignTop);
        QLabel* ic = icone({}, ligne);
        const Glyphe g = def.icone;
        glyphes << [ic, g](const AppTheme& th) { ic->setPixmap(pixmapGlyphe(g, 18, th.primaire)); };
        h->addWidget(ic, 0, Qt::AlignTop);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(0);
        auto* libelle = new QLabel(QString::fromUtf8(def.libelle), ligne);
        libelle->setFont(gras);
        textes->addWidget(libelle);
        auto* compte = new QLabel(ligne);
        compte->setObjectName(QStringLiteral("compte"));
        compte->setProperty("role", QStringLiteral("secondaire"));
        compte->setTextFormat(Qt::PlainText);
        compte->setWordWrap(true);
        textes->addWidget(compte);
        h->addLayout(textes, 1);
        const auto option = def.option;
        connect(caseACocher, &QCheckBox::toggled, this, [this, option](bool coche) {
            if (options_.*option == coche) return;
            KelvoImportOptions copie = options_;
            copie.*option = coche;
            options_ = copie;
            _majCases();
        });
        cases_ << caseACocher;
        comptes_ << compte;
        (place++ < lignesColonneGauche ? gauche : droite)->addWidget(ligne);
    }
    droite->addStretch(1);
    colonnes->addLayout(gauche, 1);
    colonnes->addLayout(droite, 1);
    s->addLayout(colonnes);

    auto* separateur = new QFrame(selection_);
    separateur->setFrameShape(QFrame::HLine);
    separateur->setFrameShadow(QFrame::Plain);
    s->addWidget(separateur);
    caseTout_ = new QCheckBox(selection_);
    caseTout_->setObjectName(QStringLiteral("caseTout"));
    auto* ligneTout = new LigneCochable(caseTout_, selection_);
    ligneTout->setObjectName(QStringLiteral("ligneTout"));
    caseTout_->setParent(ligneTout);
    auto* hTout = new QHBoxLayout(ligneTout);
    hTout->setContentsMargins(4, 2, 4, 2);
    hTout->addWidget(caseTout_);
    libelleTout_ = new QLabel(ligneTout);
    libelleTout_->setObjectName(QStringLiteral("libelleTout"));
    libelleTout_->setFont(gras);
    hTout->addWidget(libelleTout_, 1);
    // The box shows the state; a tap on it or on its line flips all fifteen.
    connect(caseTout_, &QCheckBox::toggled, this, [this](bool coche) {
        if (coche != toutCoche(options_)) basculerTout();
    });
    s->addWidget(ligneTout);

    blocProgression_ = new QWidget(selection_);
    blocProgression_->setObjectName(QStringLiteral("progression"));
    auto* p = new QVBoxLayout(blocProgression_);
    p->setContentsMargins(0, 4, 0, 0);
    auto* ligneTexte = new QHBoxLayout;
    texteProgression_ = libelleBrut(new QLabel(blocProgression_));
    texteProgression_->setObjectName(QStringLiteral("texteProgression"));
    ligneTexte->addWidget(texteProgression_, 1);
    compteProgression_ = new QLabel(blocProgression_);
    compteProgression_->setObjectName(QStringLiteral("compteProgression"));
    ligneTexte->addWidget(compteProgression_);
    p->addLayout(ligneTexte);
    barre_ = new QProgressBar(blocProgression_);
    barre_->setObjectName(QStringLiteral("barreProgression"));
    barre_->setTextVisible(false);
    barre_->setFixedHeight(8);
    p->addWidget(barre_);
    auto* ligneAnnuler = new QHBoxLayout;
    ligneAnnuler->addStretch(1);
    annuler_ = new QPushButton(QStringLiteral("Annuler l'import"), blocProgression_);
    annuler_->setObjectName(QStringLiteral("annulerImport"));
    connect(annuler_, &QPushButton::clicked, this, &KelvoImportTab::annulerImport);
    ligneAnnuler->addWidget(annuler_);
    p->addLayout(ligneAnnuler);
    s->addWidget(blocProgression_);

    auto* ligneLancer = new QHBoxLayout;
    anneauImport_ = new AnneauProgression(16, t.primaire, selection_);
    ligneLancer->addWidget(anneauImport_);
    lancer_ = new QPushButton(QStringLiteral("Lancer l'importation"), selection_);
    lancer_->setObjectName(QStringLiteral("lancer"));
    lancer_->setProperty("plein", true);
    lancer_->setMinimumHeight(40);
    connect(lancer_, &QPushButton::clicked, this, &KelvoImportTab::importer);
    ligneLancer->addWidget(lancer_, 1);
    s->addLayout(ligneLancer);
    l->addWidget(selection_);

    // ---- information ----
    QFrame* infos = carteDonnees(colonne, QStringLiteral("informations"));
    auto* in = new QVBoxLayout(infos);
    in->setContentsMargins(16, 14, 16, 14);
    auto* titreInfos = new QHBoxLayout;
    QLabel* iconeInfo = icone({}, infos);
    glyphes << [iconeInfo](const AppTheme& th) { iconeInfo->setPixmap(pixmapGlyphe(Glyphe::info, 18, th.primaire)); };
    titreInfos->addWidget(iconeInfo);
    auto* libelleInfos = new QLabel(QStringLiteral("Informations"), infos);
    libelleInfos->setFont(gras);
    titreInfos->addWidget(libelleInfos, 1);
    in->addLayout(titreInfos);
    in->addWidget(texteSecondaire(
        QStringLiteral("• L'import entier est validé en une seule fois à la fin (transaction unique) — plus rapide, et rien "
                       "n'est enregistré tant que ce n'est pas terminé.\n"
                       "• Les doublons sont automatiquement ignorés (par nom).\n"
                       "• Les crédits et dettes s'ajoutent aux soldes existants.\n"
                       "• Requiert le paquet mdbtools (installé avec TARMELON)."),
        infos));
    l->addWidget(infos);
    l->addStretch(1);

    suivreTheme(this, [this, glyphes](const AppTheme& th) {
        for (const auto& peindre : glyphes) peindre(th);
        analyser_->setIcon(iconeGlypheNav(GlypheNav::loupe, Qt::white));
        lancer_->setIcon(iconeGlyphe(Glyphe::envoi, Qt::white));
        annuler_->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; border-color: %1; }").arg(th.erreur.name()));
        anneauAnalyse_->setCouleur(th.primaire);
        anneauImport_->setCouleur(th.primaire);
    });
}

// ---- display ----

void KelvoImportTab::_majTout()
{
    const bool verrouille = reprise_.has_value(); // an unknown outcome: only a retry or giving up
    const bool occupe = importEnCours_ || finalisationEnCours_;

    libelleChemin_->setNom(chemin_);
    parcourir_->setEnabled(!verrouille);
    analyser_->setText(analyseEnCours_ ? QStringLiteral("Analyse…") : QStringLiteral("Analyser"));
    analyser_->setEnabled(!analyseEnCours_ && !verrouille);
    anneauAnalyse_->setVisible(analyseEnCours_);
    boiteErreur_->afficher(erreurAnalyse_.value_or(QString()));

    panneauReprise_->setVisible(verrouille);
    reessayer_->setEnabled(verrouille && !importEnCours_);
    abandonner_->setEnabled(verrouille && !importEnCours_);

    selection_->setVisible(analyse_.has_value());
    if (analyse_) {
        int i = 0;
        for (const LignePhase& def : lignesPhases)
            comptes_.at(i++)->setText(Formatters::nombre((*analyse_).*def.compte) + QString::fromUtf8(def.suite));
    }
    _majCases();

    blocProgression_->setVisible(importEnCours_);
    texteProgression_->setText(progression_.phase.isEmpty() ? QStringLiteral("Démarrage…") : progression_.phase);
    compteProgression_->setVisible(progression_.total > 0);
    compteProgression_->setText(Formatters::nombre(progression_.faits) + QStringLiteral(" / ") +
                                Formatters::nombre(progression_.total));
    if (progression_.total > 0) {
        barre_->setRange(0, progression_.total);
        barre_->setValue(std::min(progression_.faits, progression_.total));
    } else {
        barre_->setRange(0, 0); // moving, without a value
    }
    annuler_->setEnabled(importEnCours_);

    lancer_->setText(importEnCours_ ? QStringLiteral("Importation en cours…") : QStringLiteral("Lancer l'importation"));
    lancer_->setEnabled(!occupe && !verrouille);
    anneauImport_->setVisible(importEnCours_);
}

void KelvoImportTab::_majCases()
{
    const bool actives = !reprise_.has_value();
    int i = 0;
    for (const LignePhase& def : lignesPhases) {
        QCheckBox* c = cases_.at(i++);
        const QSignalBlocker bloque(c);
        c->setChecked(options_.*def.option);
        c->setEnabled(actives);
    }
    const bool tout = toutCoche(options_);
    const QSignalBlocker bloque(caseTout_);
    caseTout_->setChecked(tout);
    caseTout_->setEnabled(actives);
    libelleTout_->setText(tout ? QStringLiteral("Tout décocher") : QStringLiteral("Cocher tout"));
}

// ---- actions ----

void KelvoImportTab::parcourir()
{
    if (reprise_) return;
    choisir_(this, [moi = QPointer<KelvoImportTab>(this)](const QString& chemin) {
        if (!moi || chemin.isEmpty() || moi->reprise_) return;
        moi->chemin_ = chemin;
        ++moi->numeroAnalyse_; // an analysis still running belongs to the previous file
        moi->analyseEnCours_ = false;
        moi->analyse_.reset();
        moi->erreurAnalyse_.reset();
        moi->_majTout();
    });
}

void KelvoImportTab::analyser()
{
    if (analyseEnCours_ || reprise_) return;
    const int numero = ++numeroAnalyse_;
    analyseEnCours_ = true;
    analyse_.reset();
    erreurAnalyse_.reset();
    _majTout();
    auto fin = [this, numero](const KelvoAnalyseResultat& r) {
        if (numero != numeroAnalyse_) return;
        analyseEnCours_ = false;
        analyse_ = r.analyse;
        erreurAnalyse_ = r.erreur;
        _majTout();
    };
    lancerTache(
        this, [service = service_, chemin = chemin_] { return service->analyser(chemin); }, fin,
        [fin](const QString& message) { fin(KelvoAnalyseResultat{std::nullopt, message}); });
}

void KelvoImportTab::basculerTout()
{
    if (reprise_) return;
    options_ = options(!toutCoche(options_));
    _majCases();
}

void KelvoImportTab::importer()
{
    if (!analyse_ || importEnCours_ || finalisationEnCours_ || reprise_) return;
    _lancer(JetonOperation::nouveau(), *analyse_, options_);
}

void KelvoImportTab::annulerImport()
{
    if (!importEnCours_) return;
    partage_->annulation = true;
    service_->demanderAnnulation();
}

void KelvoImportTab::reessayer()
{
    if (!reprise_ || importEnCours_) return;
    _lancer(reprise_->jeton, reprise_->analyse, reprise_->options);
}

void KelvoImportTab::abandonner()
{
    if (!reprise_ || importEnCours_) return;
    demanderConfirmation(
        this, QStringLiteral("Abandonner l'import ?"),
        QStringLiteral("L'import a peut-être été enregistré : vérifiez les données importées avant d'importer ce fichier "
                       "à nouveau."),
        QStringLiteral("Abandonner"),
        [moi = QPointer<KelvoImportTab>(this)](bool oui) {
            if (!oui || !moi || moi->importEnCours_) return;
            moi->reprise_.reset();
            moi->_majTout();
        },
        true, QStringLiteral("Retour"));
}

void KelvoImportTab::_lancer(const QString& jeton, const KelvoAnalyse& analyse, const KelvoImportOptions& options)
{
    importEnCours_ = true;
    progression_ = {};
    partage_->annulation = false;
    {
        QMutexLocker verrou(&partage_->verrou);
        partage_->importEnCours = true;
    }
    _majTout();

    // On the import's worker: the service outlives the tab there, so an import left by a tab
    // that went is rolled back once it stops.
    auto travail = [partage = partage_, service = service_, importeur = importeur_, acteur = services_.auth.session(),
                    analyse, options, jeton] {
        auto progression = [partage, service](const QString& phase, int faits, int total) {
            // A cancel asked before the import had started its phases.
            if (partage->annulation) service->demanderAnnulation();
            QMutexLocker verrou(&partage->verrou);
            if (KelvoImportTab* onglet = partage->onglet)
                QMetaObject::invokeMethod(
                    onglet, [onglet, phase, faits, total] { onglet->_recevoirProgression(phase, faits, total); },
                    Qt::QueuedConnection);
        };
        const auto arreter = [&partage] {
            QMutexLocker verrou(&partage->verrou);
            partage->importEnCours = false;
            return partage->onglet == nullptr;
        };
        KelvoImportResult resultat;
        try {
            resultat = importeur(*service, acteur, analyse, options, jeton, progression);
        } catch (...) {
            arreter();
            throw;
        }
        if (arreter() && resultat.annule) {
            try {
                service->finaliserSupprimer();
            } catch (const std::exception& e) {
                qWarning().noquote() << "[Kelvo] abandon après la fermeture de l'onglet :" << messageErreur(e);
            }
        }
        return resultat;
    };
    lancerTache(
        this, std::move(travail), [this, jeton, analyse, options](KelvoImportResult r) {
            if (r.issueInconnue) reprise_ = Reprise{jeton, analyse, options};
            else reprise_.reset();
            _apresImport(std::move(r));
        },
        [this](const QString& message) {
            KelvoImportResult r;
            r.messageErreur = message;
            _apresImport(std::move(r));
        });
}

void KelvoImportTab::_recevoirProgression(const QString& phase, int faits, int total)
{
    if (!importEnCours_) return;
    progression_ = {phase, faits, total};
    texteProgression_->setText(phase.isEmpty() ? QStringLiteral("Démarrage…") : phase);
    compteProgression_->setVisible(total > 0);
    compteProgression_->setText(Formatters::nombre(faits) + QStringLiteral(" / ") + Formatters::nombre(total));
    if (total > 0) {
        barre_->setRange(0, total);
        barre_->setValue(std::min(faits, total));
    } else {
        barre_->setRange(0, 0);
    }
}

void KelvoImportTab::_apresImport(KelvoImportResult resultat)
{
    importEnCours_ = false;
    if (resultat.issueInconnue) {
        // Nothing to show but the retry: only the same token tells whether it was recorded.
        _majTout();
        return;
    }
    if (resultat.annule) {
        finalisationEnCours_ = true;
        _majTout();
        _demanderGarderOuSupprimer(resultat, [this, resultat](bool garder) { _finaliser(garder, resultat); });
        return;
    }
    _majTout();
    _afficherResultat(resultat);
}

void KelvoImportTab::_demanderGarderOuSupprimer(const KelvoImportResult& resultat, std::function<void(bool garder)> suite)
{
    auto* d = new DialogueDecision(this);
    decision_ = d;
    d->setObjectName(QStringLiteral("decisionKelvo"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    d->setWindowTitle(QStringLiteral("Import annulé"));
    QFrame* boite = d->boite();
    boite->setProperty("carte", true);
    boite->setFixedWidth(int(responsiveDialogWidth(this, 380)));
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    colonne->setSpacing(10);
    auto* entete = new QHBoxLayout;
    entete->addWidget(icone(style()->standardIcon(QStyle::SP_MediaPause).pixmap(22, 22), boite));
    auto* titre = new QLabel(QStringLiteral("Import annulé"), boite);
    titre->setProperty("role", QStringLiteral("titre"));
    entete->addWidget(titre, 1);
    colonne->addLayout(entete);
    auto* texte = new QLabel(QString::number(resultat.totalInseres()) +
                                 QStringLiteral(" enregistrement(s) ont déjà été importés avant l'annulation. "
                                                "Que voulez-vous en faire ?"),
                             boite);
    texte->setObjectName(QStringLiteral("texteDecision"));
    texte->setWordWrap(true);
    colonne->addWidget(texte);
    QLabel* note = texteSecondaire(QStringLiteral("Ces données ne sont pas encore définitivement enregistrées — rien ne sera "
                                                  "perdu si vous choisissez de tout annuler."),
                                   boite);
    QFont petit = note->font();
    petit.setPointSizeF(petit.pointSizeF() * 0.9);
    note->setFont(petit);
    colonne->addWidget(note);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    auto* toutAnnuler = new QPushButton(QStringLiteral("Tout annuler"), boite);
    toutAnnuler->setObjectName(QStringLiteral("toutAnnuler"));
    toutAnnuler->setProperty("danger", true);
    boutons->addWidget(toutAnnuler);
    auto* garder = new QPushButton(QStringLiteral("Garder ce qui a été importé"), boite);
    garder->setObjectName(QStringLiteral("garder"));
    garder->setProperty("plein", true);
    boutons->addWidget(garder);
    colonne->addLayout(boutons);
    connect(toutAnnuler, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });
    connect(garder, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
    connect(d, &QDialog::finished, this, [suite = std::move(suite)](int code) { suite(code == QDialog::Accepted); });
    d->show();
}

void KelvoImportTab::_finaliser(bool garder, KelvoImportResult resultat)
{
    finaliserLance_ = true;
    auto fin = [this, resultat](const std::optional<QString>& erreur) mutable {
        finaliserLance_ = false;
        finalisationEnCours_ = false;
        if (erreur) resultat.messageErreur = resultat.messageErreur ? *resultat.messageErreur + QLatin1Char('\n') + *erreur : *erreur;
        _majTout();
        _afficherResultat(resultat);
    };
    lancerTache(
        this,
        [service = service_, garder] {
            if (garder) service->finaliserGarder();
            else service->finaliserSupprimer();
        },
        [fin]() mutable { fin(std::nullopt); }, [fin](const QString& message) mutable { fin(message); });
}

void KelvoImportTab::_afficherResultat(const KelvoImportResult& resultat)
{
    if (resultat_) resultat_->close();
    const AppTheme& t = AppTheme::courant();
    auto* d = new DialogueVoile(this);
    resultat_ = d;
    d->setObjectName(QStringLiteral("resultatKelvo"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    const QString libelleTitre = resultat.annule ? QStringLiteral("Résultat de l'import KELVO SHOP (annulé)")
                                                 : QStringLiteral("Résultat de l'import KELVO SHOP");
    d->setWindowTitle(libelleTitre);
    QFrame* boite = d->boite();
    boite->setProperty("carte", true);
    const int largeur = int(responsiveDialogWidth(this, 420));
    boite->setFixedWidth(largeur + 40);
    auto* cadre = new QVBoxLayout(boite);
    cadre->setContentsMargins(20, 16, 20, 14);
    cadre->setSpacing(10);

    auto* entete = new QHBoxLayout;
    const bool reussi = resultat.totalInseres() >= 1;
    QLabel* iconeTitre = icone(reussi ? pixmapGlyphe(Glyphe::coche, 22, t.succes) : pixmapGlyphe(Glyphe::info, 22, t.attention), boite);
    iconeTitre->setObjectName(QStringLiteral("iconeResultat"));
    iconeTitre->setProperty("reussi", reussi);
    entete->addWidget(iconeTitre);
    auto* titre = new QLabel(libelleTitre, boite);
    titre->setObjectName(QStringLiteral("titreResultat"));
    titre->setProperty("role", QStringLiteral("titre"));
    titre->setWordWrap(true);
    entete->addWidget(titre, 1);
    cadre->addLayout(entete);

    auto* defile = new QScrollArea(boite);
    defile->setFrameShape(QFrame::NoFrame);
    defile->setWidgetResizable(true);
    defile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defile->setFixedHeight(std::max(160, int(window()->height() * 0.6)));
    defile->viewport()->setAutoFillBackground(false); // on the box's own colour
    auto* contenu = new QWidget(defile);
    contenu->setAutoFillBackground(false);
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);

    if (resultat.messageErreur) {
        auto* erreur = new BoiteErreur(contenu);
        erreur->setObjectName(QStringLiteral("erreurImport"));
        erreur->afficher(QStringLiteral("Erreur : ") + *resultat.messageErreur);
        l->addWidget(erreur);
    }

    auto* totaux = new QFrame(contenu);
    totaux->setObjectName(QStringLiteral("totaux"));
    totaux->setStyleSheet(QStringLiteral("QFrame#totaux { background: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg(QColor(t.succes.red(), t.succes.green(), t.succes.blue(), 30).name(QColor::HexArgb),
                                   t.succes.name()));
    auto* h = new QHBoxLayout(totaux);
    auto statPuce = [&](Glyphe g, const QColor& couleur, const QString& texte, const char* nom) {
        h->addWidget(icone(pixmapGlyphe(g, 16, couleur), totaux));
        QLabel* lib = libelleCouleur(texte, couleur, totaux, true);
        lib->setObjectName(QLatin1String(nom));
        h->addWidget(lib);
        h->addSpacing(16);
    };
    statPuce(Glyphe::plus, t.succes, Formatters::nombre(resultat.totalInseres()) + QStringLiteral(" importés"), "totalInseres");
    statPuce(Glyphe::rejouer, t.attention, Formatters::nombre(resultat.totalIgnores()) + QStringLiteral(" ignorés"),
             "totalIgnores");
    h->addStretch(1);
    l->addWidget(totaux);

    auto* detail = new QLabel(QStringLiteral("Détail par phase :"), contenu);
    QFont gras = detail->font();
    gras.setBold(true);
    detail->setFont(gras);
    l->addWidget(detail);
    bool erreurs = false;
    for (const auto& [phase, r] : resultat.resultats) {
        auto* ligne = new QWidget(contenu);
        ligne->setObjectName(QStringLiteral("lignePhase"));
        ligne->setProperty("phase", phase);
        auto* lh = new QHBoxLayout(ligne);
        lh->setContentsMargins(0, 0, 0, 0);
        QLabel* nom = libelleBrut(new QLabel(phase, ligne));
        nom->setFixedWidth(160);
        lh->addWidget(nom);
        QLabel* inseres = r.inseres >= 1 ? libelleCouleur(QString::number(r.inseres) + QStringLiteral(" importés"), t.succes, ligne, true)
                                         : libelleBrut(new QLabel(QString::number(r.inseres) + QStringLiteral(" importés"), ligne));
        inseres->setObjectName(QStringLiteral("inseres"));
        lh->addWidget(inseres);
        lh->addWidget(new QLabel(QStringLiteral("•"), ligne));
        QLabel* ignores = r.ignores > 0 ? libelleCouleur(QString::number(r.ignores) + QStringLiteral(" ignorés"), t.attention, ligne)
                                        : libelleBrut(new QLabel(QString::number(r.ignores) + QStringLiteral(" ignorés"), ligne));
        ignores->setObjectName(QStringLiteral("ignores"));
        lh->addWidget(ignores);
        if (!r.erreurs.isEmpty()) {
            erreurs = true;
            lh->addWidget(new QLabel(QStringLiteral("•"), ligne));
            QLabel* nombre = libelleCouleur(QString::number(r.erreurs.size()) + QStringLiteral(" erreur(s)"), t.erreur, ligne);
            nombre->setObjectName(QStringLiteral("erreurs"));
            lh->addWidget(nombre);
        }
        lh->addStretch(1);
        l->addWidget(ligne);
    }
    if (erreurs) {
        QLabel* titreErreurs = libelleCouleur(QStringLiteral("Erreurs :"), t.erreur, contenu, true);
        titreErreurs->setObjectName(QStringLiteral("titreErreurs"));
        l->addWidget(titreErreurs);
        for (const auto& [phase, r] : resultat.resultats)
            for (const QString& e : r.erreurs.mid(0, 3)) {
                QLabel* ligne = libelleCouleur(QStringLiteral("• [") + phase + QStringLiteral("] ") + e, t.erreur, contenu);
                ligne->setObjectName(QStringLiteral("ligneErreur"));
                ligne->setWordWrap(true);
                l->addWidget(ligne);
            }
    }
    l->addStretch(1);
    defile->setWidget(contenu);
    cadre->addWidget(defile);

    auto* bas = new QHBoxLayout;
    bas->addStretch(1);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), boite);
    fermer->setObjectName(QStringLiteral("fermer"));
    // "Fermer" asks for a new analysis before another import; closing otherwise keeps it.
    connect(fermer, &QPushButton::clicked, this, [this, d] {
        d->accept();
        analyse_.reset();
        _majTout();
    });
    bas->addWidget(fermer);
    cadre->addLayout(bas);
    d->show();
}
