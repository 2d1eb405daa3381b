/*
 * Builds the tab's widgets as a column of cards and connects their signals to the tab's actions.
 * `_construire` runs the part builders in display order; each one creates its widgets, stores in
 * members those that change later, and returns its card or layout for the column. Icons work
 * differently: the builders add redraw closures to a shared list, which `_construire` then hands
 * to the theme follower. Ticking a phase goes from the box into `options_`, then `_majCases`
 * refreshes the boxes. The build sets no visibility or enabled state, and it must run only once,
 * since it appends to `cases_` and `comptes_`.
 */
#include "screens/donnees/onglets/kelvo_import_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/donnees/cartes_donnees.h"
#include "screens/donnees/onglets/kelvo_import_tab_interne.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// The tab's parts, built once: the title, the file card, the panel of an import whose outcome
// is unknown, the selection of the phases with the progress and the launch, the information.

using namespace OngletKelvo;

namespace {

// One phase line: a tap anywhere on it flips its box.
class LigneCochable : public QFrame {
public:
    // The line only points to its box. Both callers then make the box a child of the line, so the
    // pointer stays valid as long as the line exists.
    LigneCochable(QCheckBox* caseACocher, QWidget* parent) : QFrame(parent), case_(caseACocher)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes this line the receiver of the matching release. QWidget's default
    // handler ignores the press, which would pass to the parent, and the release would never
    // arrive here.
    void mousePressEvent(QMouseEvent* evenement) override { evenement->accept(); }
    void mouseReleaseEvent(QMouseEvent* evenement) override
    {
        // A release outside the line drops the tap, as with a normal button. The enabled test is
        // needed because `toggle()` called from code also flips a disabled box, which would let a
        // locked choice change.
        if (evenement->button() == Qt::LeftButton && rect().contains(evenement->position().toPoint()) && case_->isEnabled())
            case_->toggle();
        QFrame::mouseReleaseEvent(evenement);
    }

private:
    QCheckBox* case_;
};

} // namespace

void KelvoImportTab::_construire()
{
    // The cards take this column as their parent, so the widget tree owns them and no builder has
    // to delete anything.
    QWidget* colonne = colonneDefilante(this, 860);
    auto* l = new QVBoxLayout(colonne);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);

    // Glyphs take the theme's colours: drawn again at each change of theme.
    Glyphes glyphes;
    l->addLayout(_construireEntete(colonne, glyphes));
    l->addWidget(_construireFichier(colonne));
    l->addWidget(_construireReprise(colonne));
    l->addWidget(_construireSelection(colonne, glyphes));
    l->addWidget(_construireInformations(colonne, glyphes));
    // Takes up the spare height, so the cards stay together at the top when the window is taller
    // than they are.
    l->addStretch(1);

    // Registered after the builders because the closure uses `analyser_`, `lancer_`, `annuler_`
    // and both rings, which are null before. It holds its own copy of `glyphes`, since the local
    // list ends with this method; a closure added to the list after this point would not be drawn.
    suivreTheme(this, [this, glyphes](const AppTheme& th) {
        for (const auto& peindre : glyphes) peindre(th);
        analyser_->setIcon(iconeGlypheNav(GlypheNav::loupe, AppTheme::courant().surPlein));
        lancer_->setIcon(iconeGlyphe(Glyphe::envoi, AppTheme::courant().surPlein));
        // The single `arg` fills both `%1`, so text and border share the error colour. The rule
        // covers only the enabled state, leaving the disabled button its usual look.
        annuler_->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; border-color: %1; }").arg(th.erreur.name()));
        anneauAnalyse_->setCouleur(th.primaire);
        anneauImport_->setCouleur(th.primaire);
    });
}

// The layout is returned without a parent and gets one when `_construire` adds it to the column;
// its labels are created directly on `colonne`.
QHBoxLayout* KelvoImportTab::_construireEntete(QWidget* colonne, Glyphes& glyphes)
{
    auto* entete = new QHBoxLayout;
    QLabel* iconeEntete = icone({}, colonne);
    // A pixmap has its colour fixed when drawn, so a new theme needs a new one. The label is
    // created empty and gets its picture only through this closure, which copies the pointer
    // because the local variable is gone by then.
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
    return entete;
}

// The Access file, its "Parcourir" and "Analyser", and the analysis's error.
QFrame* KelvoImportTab::_construireFichier(QWidget* colonne)
{
    // The colour read here is only the ring's first one; the closure in `_construire` sets it
    // again from the theme it receives.
    const AppTheme& t = AppTheme::courant();
    QFrame* fichier = carteDonnees(colonne, QStringLiteral("carteFichier"));
    auto* f = new QVBoxLayout(fichier);
    f->setContentsMargins(16, 14, 16, 14);
    f->addWidget(titreCarte(QStringLiteral("Base de données KELVO SHOP"), fichier));
    auto* ligneChemin = new QHBoxLayout;
    // Shows `chemin_` as it stands at this moment, so the path has to be set before the build to
    // appear at first.
    libelleChemin_ = new NomCoupe(chemin_, fichier);
    libelleChemin_->setObjectName(QStringLiteral("chemin"));
    ligneChemin->addWidget(libelleChemin_, 1);
    // This icon comes from the widget style and not from the theme's glyphs, so it has no entry in
    // the redraw list.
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
    return fichier;
}

// An import whose outcome is unknown: "Réessayer" with the same token, or giving up.
QFrame* KelvoImportTab::_construireReprise(QWidget* colonne)
{
    const AppTheme& t = AppTheme::courant();
    panneauReprise_ = carteDonnees(colonne, QStringLiteral("reprise"));
    auto* r = new QVBoxLayout(panneauReprise_);
    r->setContentsMargins(16, 14, 16, 14);
    // The wording stays uncertain on purpose of the case: a COMMIT without answer may or may not
    // have been saved. The promise of no second saving relies on the retry using the token kept in
    // `reprise_`, not a new one.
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
    // Connected straight to the action, because `abandonner()` asks for the confirmation itself.
    connect(abandonner_, &QPushButton::clicked, this, &KelvoImportTab::abandonner);
    boutonsReprise->addWidget(abandonner_);
    reessayer_ = new QPushButton(QStringLiteral("Réessayer"), panneauReprise_);
    reessayer_->setObjectName(QStringLiteral("reessayer"));
    reessayer_->setProperty("plein", true);
    connect(reessayer_, &QPushButton::clicked, this, &KelvoImportTab::reessayer);
    boutonsReprise->addWidget(reessayer_);
    r->addLayout(boutonsReprise);
    return panneauReprise_;
}

// The phases to import in two columns, the box for all of them, the progress and the launch.
QFrame* KelvoImportTab::_construireSelection(QWidget* colonne, Glyphes& glyphes)
{
    // Stored before the calls below, since `_construirePhases` and `_construireProgression` create
    // their widgets with `selection_` as parent.
    selection_ = carteDonnees(colonne, QStringLiteral("selection"));
    auto* s = new QVBoxLayout(selection_);
    s->setContentsMargins(16, 14, 16, 14);
    s->setSpacing(8);
    auto* analysee = new QHBoxLayout;
    QLabel* coche = icone({}, selection_);
    glyphes << [coche](const AppTheme& th) { coche->setPixmap(pixmapGlyphe(Glyphe::coche, 20, th.succes)); };
    analysee->addWidget(coche);
    auto* texteAnalysee = new QLabel(QStringLiteral("Base analysée — sélectionnez les données à importer"), selection_);
    // Starts from the label's own font, so only the weight changes. The same font then serves the
    // phase names and the "all" line.
    QFont gras = texteAnalysee->font();
    gras.setBold(true);
    texteAnalysee->setFont(gras);
    texteAnalysee->setWordWrap(true);
    analysee->addWidget(texteAnalysee, 1);
    s->addLayout(analysee);

    // The helper adds its columns to the end of `s`, so the place of this call decides where the
    // phases appear: under the heading and above the separator.
    _construirePhases(s, gras, glyphes);
    auto* separateur = new QFrame(selection_);
    separateur->setFrameShape(QFrame::HLine);
    separateur->setFrameShadow(QFrame::Plain);
    s->addWidget(separateur);
    caseTout_ = new QCheckBox(selection_);
    caseTout_->setObjectName(QStringLiteral("caseTout"));
    auto* ligneTout = new LigneCochable(caseTout_, selection_);
    ligneTout->setObjectName(QStringLiteral("ligneTout"));
    // The line's constructor needs the box, so the box is created first on the card, then moved
    // into its line.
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
        // `toggled` also fires when code sets the box, hence the comparison. If not everything is
        // ticked, a tap gives true against false and `basculerTout` runs; when the box is then set
        // to match full options, true equals true and nothing more happens.
        if (coche != toutCoche(options_)) basculerTout();
    });
    s->addWidget(ligneTout);

    _construireProgression(s);
    return selection_;
}

// Creates one line per entry of `lignesPhases`. The box and the count label are appended together,
// so index i in `cases_` and in `comptes_` means the i-th entry of the table; adding to one list
// alone, or reordering one, would put counts beside the wrong phase.
void KelvoImportTab::_construirePhases(QVBoxLayout* s, const QFont& gras, Glyphes& glyphes)
{
    auto* colonnes = new QHBoxLayout;
    colonnes->setSpacing(12);
    QVBoxLayout* gauche = new QVBoxLayout;
    QVBoxLayout* droite = new QVBoxLayout;
    for (QVBoxLayout* c : {gauche, droite}) c->setSpacing(4);
    // Position in the table, which picks the column: if `lignesColonneGauche` were 8, places 0 to
    // 7 would go left and those from 8 on would go right.
    int place = 0;
    for (const LignePhase& def : lignesPhases) {
        auto* caseACocher = new QCheckBox(selection_);
        // The object name contains the displayed label, so rewording a phase in the table also
        // changes the name by which its box can be found.
        caseACocher->setObjectName(QStringLiteral("case_") + QString::fromUtf8(def.libelle));
        auto* ligne = new LigneCochable(caseACocher, selection_);
        ligne->setObjectName(QStringLiteral("phase"));
        caseACocher->setParent(ligne);
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(4, 2, 4, 2);
        // Box and icon are aligned to the top so that they stay level with the phase name when the
        // count below it wraps onto several lines.
        h->addWidget(caseACocher, 0, Qt::AlignTop);
        QLabel* ic = icone({}, ligne);
        // Copied out of the entry, so the closure keeps no reference to the loop variable.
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
        // A pointer to a member of `KelvoImportOptions`: with `options_.*option`, the same handler
        // code serves each phase and writes only its own choice.
        const auto option = def.option;
        connect(caseACocher, &QCheckBox::toggled, this, [this, option](bool coche) {
            // Stops the echo when a box is set from `options_`: a choice already true with
            // `toggled(true)` returns here. Without it, a refresh that changes boxes would call
            // `_majCases` again from inside itself.
            if (options_.*option == coche) return;
            KelvoImportOptions copie = options_;
            copie.*option = coche;
            options_ = copie;
            // Runs once `options_` holds the new choice; called earlier, the refresh would work
            // from the old one.
            _majCases();
        });
        cases_ << caseACocher;
        comptes_ << compte;
        (place++ < lignesColonneGauche ? gauche : droite)->addWidget(ligne);
    }
    // Keeps the right column's lines packed at the top when the left column is taller, instead of
    // spreading them over the height.
    droite->addStretch(1);
    colonnes->addLayout(gauche, 1);
    colonnes->addLayout(droite, 1);
    s->addLayout(colonnes);
}

// The progress of a running import with its "Annuler l'import", then "Lancer l'importation".
void KelvoImportTab::_construireProgression(QVBoxLayout* s)
{
    const AppTheme& t = AppTheme::courant();
    // Groups the text, the bar and the cancel button under one widget, so they can be shown or
    // hidden together. The launch button and its ring are children of the card instead and are not
    // affected.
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
    // No range is given here, so Qt's default of 0 to 100 holds until one is set from an import's
    // total. The bar's own text is off because `compteProgression_` has the count.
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
}

// No member points to this card: its text is fixed at the build, and only its icon is redrawn,
// through `glyphes`.
QFrame* KelvoImportTab::_construireInformations(QWidget* colonne, Glyphes& glyphes)
{
    QFrame* infos = carteDonnees(colonne, QStringLiteral("informations"));
    auto* in = new QVBoxLayout(infos);
    in->setContentsMargins(16, 14, 16, 14);
    auto* titreInfos = new QHBoxLayout;
    QLabel* iconeInfo = icone({}, infos);
    glyphes << [iconeInfo](const AppTheme& th) { iconeInfo->setPixmap(pixmapGlyphe(Glyphe::info, 18, th.primaire)); };
    titreInfos->addWidget(iconeInfo);
    auto* libelleInfos = new QLabel(QStringLiteral("Informations"), infos);
    QFont gras = libelleInfos->font();
    gras.setBold(true);
    libelleInfos->setFont(gras);
    titreInfos->addWidget(libelleInfos, 1);
    in->addLayout(titreInfos);
    // These sentences describe the import's behaviour to the user: one transaction, duplicates
    // skipped by name, credits and debts added to balances. Nothing ties them to the service, so a
    // change of those rules there must be carried over here by hand.
    in->addWidget(texteSecondaire(
        QStringLiteral("• L'import entier est validé en une seule fois à la fin (transaction unique) — plus rapide, et rien "
                       "n'est enregistré tant que ce n'est pas terminé.\n"
                       "• Les doublons sont automatiquement ignorés (par nom).\n"
                       "• Les crédits et dettes s'ajoutent aux soldes existants.\n"
                       "• Requiert le paquet mdbtools (installé avec TARMELON)."),
        infos));
    return infos;
}
