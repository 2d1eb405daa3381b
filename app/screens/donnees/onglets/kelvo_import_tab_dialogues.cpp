/*
 * Builds the two windows that close an import and hands their answers back to the tab. Both are
 * created on the heap, made window-modal, shown with show() and deleted on closing, so each method
 * returns before the user has answered. The first turns its two buttons into one bool for the
 * caller's callback. The second only displays a result: totals, one row per phase, then a sample
 * of the errors. Its "Fermer" button also drops the tab's analysis and refreshes the tab.
 */
#include "screens/donnees/onglets/kelvo_import_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/responsive.h"
#include "screens/donnees/cartes_donnees.h"
#include "screens/donnees/onglets/kelvo_import_tab_interne.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

// The two windows of an import's end: keep or drop a cancelled import, and the result per phase.

using namespace OngletKelvo;

namespace {

// The keep-or-drop question: only its two buttons end it (neither Escape, nor closing, nor
// a click beside it).
class DialogueDecision : public DialogueVoile {
public:
    explicit DialogueDecision(QWidget* parent) : DialogueVoile(parent, false) {}
    // QDialog sends both Escape and a window close through reject(), so with an empty body neither
    // can end the window. For the same reason no button here may rely on reject(): it would do
    // nothing.
    void reject() override {}
};

} // namespace

// `suite` gets true to keep the rows already imported and false to drop them. It runs after this
// method has returned, so it must hold a callable and must not refer to the caller's local
// variables. `resultat` is read only while the window is built and need not outlive the call.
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
    // The label's own font is copied, reduced to nine tenths and set back, so the family and style
    // stay: 10 points become 9.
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
    // done() is called directly because it closes the window and emits finished() without passing
    // through the emptied reject().
    connect(toutAnnuler, &QPushButton::clicked, d, [d] { d->done(QDialog::Rejected); });
    connect(garder, &QPushButton::clicked, d, [d] { d->done(QDialog::Accepted); });
    // Any code other than Accepted counts as "drop". The tab is the context object, so the
    // callback is not run once the tab has been destroyed.
    connect(d, &QDialog::finished, this, [suite = std::move(suite)](int code) { suite(code == QDialog::Accepted); });
    d->show();
}

void KelvoImportTab::_afficherResultat(const KelvoImportResult& resultat)
{
    // At most one result window stays open. Closing the earlier one here does not go through its
    // "Fermer" slot, so the analysis is left as it is.
    if (resultat_) resultat_->close();
    // The theme is read once, so this window keeps the colours that were current when it was
    // opened.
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
    // The 40 added pixels are the left and right margins of 20 set just below, so the content
    // keeps the computed width: a width of 420 gives a box of 460.
    boite->setFixedWidth(largeur + 40);
    auto* cadre = new QVBoxLayout(boite);
    cadre->setContentsMargins(20, 16, 20, 14);
    cadre->setSpacing(10);

    auto* entete = new QHBoxLayout;
    // One inserted row is enough for the tick, even when the import was cancelled or carries an
    // error message; with none, the information glyph is shown. The same answer is stored as a
    // property on the icon, where it can be read without comparing pixmaps.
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
    // The scrolling part takes 60% of the tab's window, but at least 160 pixels: a height of 1000
    // gives 600, while 200 would give 120 and is raised to 160. As the height is fixed, a long
    // result scrolls and the button row stays below it.
    defile->setFixedHeight(std::max(160, int(window()->height() * 0.6)));
    defile->viewport()->setAutoFillBackground(false); // on the box's own colour
    auto* contenu = new QWidget(defile);
    contenu->setAutoFillBackground(false);
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);

    // The error box comes on top of the totals and does not replace them, since rows may have been
    // inserted before the import stopped.
    if (resultat.messageErreur) {
        auto* erreur = new BoiteErreur(contenu);
        erreur->setObjectName(QStringLiteral("erreurImport"));
        erreur->afficher(QStringLiteral("Erreur : ") + *resultat.messageErreur);
        l->addWidget(erreur);
    }

    auto* totaux = new QFrame(contenu);
    totaux->setObjectName(QStringLiteral("totaux"));
    // The selector names this one frame because QLabel derives from QFrame: a plain QFrame rule
    // would also draw the border round each label inside. The background is the success colour at
    // alpha 30 of 255, and HexArgb is needed to keep that alpha in the colour's text.
    totaux->setStyleSheet(QStringLiteral("QFrame#totaux { background: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg(QColor(t.succes.red(), t.succes.green(), t.succes.blue(), 30).name(QColor::HexArgb),
                                   t.succes.name()));
    auto* h = new QHBoxLayout(totaux);
    // Each call appends a glyph, its bold label and a gap to `h`, so the order of the calls is the
    // order on screen. It captures by reference and must not be kept beyond this method.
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
    // Each phase in the result gets a row, even with zero counts; only a count of at least one is
    // coloured. The rows share one object name and are told apart by their "phase" property.
    // `erreurs` records whether the second pass below is needed.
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
        // At most three messages are shown per phase, and mid() simply returns them all when there
        // are fewer. A phase with five errors thus shows "5 erreur(s)" in its row above but only
        // three lines here.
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
        // The window deletes itself through a deferred delete, so the button is still alive while
        // the rest of this slot runs. The analysis is reset before _majTout() so that the refresh
        // already finds it gone.
        d->accept();
        analyse_.reset();
        _majTout();
    });
    bas->addWidget(fermer);
    cadre->addLayout(bas);
    d->show();
}
