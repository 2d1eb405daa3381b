/*
 * Shows the expected amounts of a till, takes the counted cash, mobile and card money, and records
 * the closing in the background. The constructor builds a summary from the dialog's own copy of
 * the figures, then one count row per means of payment, each holding its expected amount; typing
 * in a row refreshes the gaps through majEcarts. confirmer reads the fields, hands copies to the
 * service and, on success, notifies, emits enregistre and only then accepts. While enregistrement_
 * is set, a second confirmation and reject are ignored, so the dialog is still there for the
 * answer.
 */
#include "screens/caisse/arret_dialogue.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "core/utils/tache.h"
#include "screens/shared/formateur_saisie.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "services/base/auth_service.h"
#include "services/caisse/caisse_service.h"
#include "services/donnees/google_drive_backup_service.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/base/services_application.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>

namespace {

// Qt paints a plain HLine in the frame's foreground colour, so the theme's border tint is given as
// `color`, not as a border or a background.
QFrame* regle(QWidget* parent)
{
    auto* ligne = new QFrame(parent);
    ligne->setFrameShape(QFrame::HLine);
    ligne->setFrameShadow(QFrame::Plain);
    ligne->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::courant().bordure.name()));
    return ligne;
}

// The amount is shown as given: in the rows labelled with a leading "-", the minus is in the label
// only and the figure is not negated.
void ligneResume(QVBoxLayout* colonne, QWidget* parent, const QString& libelle, double montant, bool gras = false)
{
    auto* rang = new QHBoxLayout;
    auto* gauche = new QLabel(libelle, parent);
    auto* droite = new QLabel(Formatters::montant(montant), parent);
    droite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (gras) {
        for (QLabel* l : {gauche, droite}) {
            QFont f = l->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.1);
            l->setFont(f);
        }
    }
    rang->addWidget(gauche, 1);
    rang->addWidget(droite);
    colonne->addLayout(rang);
}

} // namespace

DialogueArret::DialogueArret(const CaisseArretData& donnees, std::shared_ptr<CaisseService> service, int caisseId,
                             const QString& nomCaisse, ServicesApplication& services, QWidget* parent)
    : QDialog(parent), donnees_(donnees), service_(std::move(service)), caisseId_(caisseId), nomCaisse_(nomCaisse),
      services_(services)
{
    setObjectName(QStringLiteral("dialogueArret"));
    setWindowTitle(QStringLiteral("Arret de caisse"));
    setModal(true);
    // Without a parent the window counts as 1000 wide. A window of 500 gives a dialog of 480; 800
    // gives 720; 900 would give 820 and is held to 760; from 1000 on the width is 580.
    const int largeurFenetre = parent && parent->window() ? parent->window()->width() : 1000;
    const int largeur = largeurFenetre < 600   ? largeurFenetre - 20
                        : largeurFenetre < 1000 ? std::clamp(largeurFenetre - 80, 580, 760)
                                                : 580;
    resize(largeur, 720);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    auto* defilement = new QScrollArea(this);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defilement);
    auto* colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(largeurFenetre < 600 ? 10 : 40, 24, largeurFenetre < 600 ? 10 : 40, 24);
    colonne->setSpacing(8);
    defilement->setWidget(contenu);
    racine->addWidget(defilement);

    auto* ligneTitre = new QHBoxLayout;
    auto* cadenas = new QLabel(contenu);
    cadenas->setPixmap(pixmapGlyphe(Glyphe::cadenas, 22, AppTheme::courant().primaire));
    ligneTitre->addWidget(cadenas);
    auto* titre = new QLabel(QStringLiteral("Arret de caisse"), contenu);
    titre->setProperty("role", QStringLiteral("titre"));
    QFont ft = titre->font();
    ft.setBold(true);
    ft.setPointSizeF(ft.pointSizeF() * 1.3);
    titre->setFont(ft);
    ligneTitre->addWidget(titre, 1);
    colonne->addLayout(ligneTitre);

    auto* resume = new QFrame(contenu);
    resume->setProperty("carte", true);
    auto* r = new QVBoxLayout(resume);
    const CaisseArretData& d = donnees_;
    ligneResume(r, resume, QStringLiteral("Ventes (tous moyens)"), d.totalVentes);
    ligneResume(r, resume, QStringLiteral("Versements (tous moyens)"), d.totalVersements);
    r->addWidget(regle(resume));
    ligneResume(r, resume, QStringLiteral("Avoirs créés"), d.avoirsCrees);
    ligneResume(r, resume, QStringLiteral("Versement compte"), d.versCompteClient);
    r->addWidget(regle(resume));
    ligneResume(r, resume, QStringLiteral("Especes"), d.especesSysteme(), true);
    ligneResume(r, resume, QStringLiteral("- Avoirs payés (esp.)"), d.avoirsPayesEspeces);
    ligneResume(r, resume, QStringLiteral("- Retours produits (esp.)"), d.retoursProduitsEspeces);
    ligneResume(r, resume, QStringLiteral("- Dep. caisse"), d.depensesCaisse);
    r->addWidget(regle(resume));
    ligneResume(r, resume, QStringLiteral("NET especes"), d.netEspeces(), true);
    ligneResume(r, resume, QStringLiteral("Mobile"), d.totalMobile);
    ligneResume(r, resume, QStringLiteral("- Avoirs payés (mobile)"), d.avoirsPayesMobile);
    // The nets of mobile and card are worked out here and again, by the same subtraction, as the
    // expected amounts of the count rows below. Change both together, or the gap no longer matches
    // the net on screen: 80 000 received less 5 000 paid out gives 75 000 in both places.
    ligneResume(r, resume, QStringLiteral("NET Mobile"), d.totalMobile - d.avoirsPayesMobile, true);
    ligneResume(r, resume, QStringLiteral("Carte"), d.totalCarte);
    ligneResume(r, resume, QStringLiteral("- Avoirs payés (carte)"), d.avoirsPayesCarte);
    ligneResume(r, resume, QStringLiteral("NET Carte"), d.totalCarte - d.avoirsPayesCarte, true);
    r->addWidget(regle(resume));
    ligneResume(r, resume, QStringLiteral("NET SYSTEME"), d.netSystemeGlobal(), true);
    colonne->addWidget(resume);

    auto* comptage = new QLabel(QStringLiteral("Comptage physique"), contenu);
    QFont fc = comptage->font();
    fc.setBold(true);
    comptage->setFont(fc);
    colonne->addWidget(comptage);
    // The three rows must be built before majEcarts, resizeEvent or confirmer runs, since those
    // use the rows' widgets directly. Cash is compared with the same figure as the "NET especes"
    // row.
    colonne->addWidget(construireLigne(especes_, QStringLiteral("Especes comptees"), d.netEspeces(), "especes"));
    colonne->addWidget(
        construireLigne(mobile_, QStringLiteral("Mobile compte"), d.totalMobile - d.avoirsPayesMobile, "mobile"));
    colonne->addWidget(
        construireLigne(carte_, QStringLiteral("Carte comptee"), d.totalCarte - d.avoirsPayesCarte, "carte"));

    notes_ = new QPlainTextEdit(contenu);
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setPlaceholderText(QStringLiteral("Notes (optionnel)"));
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 2 + 16);
    colonne->addWidget(notes_);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    annuler_ = new QPushButton(QStringLiteral("Annuler"), contenu);
    annuler_->setObjectName(QStringLiteral("annuler"));
    enregistrer_ = new QPushButton(iconeGlyphe(Glyphe::cadenas, AppTheme::courant().surPlein), QStringLiteral("Enregistrer l'arret"), contenu);
    enregistrer_->setObjectName(QStringLiteral("enregistrer"));
    enregistrer_->setProperty("plein", true);
    actions->addWidget(annuler_);
    actions->addWidget(enregistrer_);
    colonne->addLayout(actions);
    colonne->addStretch();

    connect(annuler_, &QPushButton::clicked, this, &DialogueArret::reject);
    connect(enregistrer_, &QPushButton::clicked, this, &DialogueArret::confirmer);
    // No field is filled yet, so this leaves the gaps blank and the borders plain.
    majEcarts();
}

// Fills in `ligne` and returns the row's widget for the caller to place. `nom` names the field
// and, with "ecart_" in front, the gap label: "especes" and "ecart_especes".
QWidget* DialogueArret::construireLigne(LigneComptage& ligne, const QString& libelle, double attendu,
                                        const char* nom)
{
    ligne.attendu = attendu;
    ligne.ligne = new QWidget(this);
    // A QBoxLayout rather than a QHBoxLayout, because resizeEvent looks it up by that type and
    // switches its direction on a narrow dialog.
    auto* rang = new QBoxLayout(QBoxLayout::LeftToRight, ligne.ligne);
    rang->setContentsMargins(0, 4, 0, 4);
    auto* textes = new QVBoxLayout;
    auto* l = new QLabel(libelle, ligne.ligne);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    textes->addWidget(l);
    auto* systeme = new QLabel(QStringLiteral("Systeme : %1").arg(Formatters::montant(attendu)), ligne.ligne);
    systeme->setProperty("role", QStringLiteral("secondaire"));
    textes->addWidget(systeme);
    rang->addLayout(textes, 1);

    ligne.champ = new QLineEdit(ligne.ligne);
    ligne.champ->setObjectName(QString::fromLatin1(nom));
    ligne.champ->setPlaceholderText(QStringLiteral("0"));
    ligne.champ->setAlignment(Qt::AlignRight);
    // This only suggests a numeric layout to on-screen keyboards; it does not filter what is
    // typed.
    ligne.champ->setInputMethodHints(Qt::ImhDigitsOnly);
    ligne.champ->setMinimumWidth(180);
    // The text this formatter shapes is read back with MontantFormatter::parse in ecart and
    // confirmer, so the two must keep agreeing on the format.
    attacherFormateur(ligne.champ, std::make_shared<MontantFormatter>());
    auto* champEtSuffixe = new QHBoxLayout;
    champEtSuffixe->addWidget(ligne.champ, 1);
    champEtSuffixe->addWidget(new QLabel(QStringLiteral("F"), ligne.ligne));
    rang->addLayout(champEtSuffixe);

    ligne.ecart = new QLabel(ligne.ligne);
    ligne.ecart->setObjectName(QStringLiteral("ecart_") + QString::fromLatin1(nom));
    ligne.ecart->setMinimumWidth(130);
    ligne.ecart->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rang->addWidget(ligne.ecart);
    connect(ligne.champ, &QLineEdit::textChanged, this, &DialogueArret::majEcarts);
    return ligne.ligne;
}

// Counted minus expected: 48 000 typed against 50 000 gives -2 000. A typed 0 is a real count and
// gives -50 000, while an empty or blank field gives no gap, so a row not yet counted is not shown
// as a shortfall.
std::optional<double> DialogueArret::ecart(const LigneComptage& ligne) const
{
    if (ligne.champ->text().trimmed().isEmpty())
        return std::nullopt;
    return MontantFormatter::parse(ligne.champ->text()) - ligne.attendu;
}

// The colour follows Formatters::ecartPositif and the text follows Formatters::signeEcart;
// changing the rule in only one of them would let sign and colour disagree.
QColor DialogueArret::couleurEcart(double ecart)
{
    const AppTheme& theme = AppTheme::courant();
    return Formatters::ecartPositif(ecart) ? theme.succes : theme.erreur;
}

std::optional<double> DialogueArret::ecartEspeces() const { return ecart(especes_); }
std::optional<double> DialogueArret::ecartMobile() const { return ecart(mobile_); }
std::optional<double> DialogueArret::ecartCarte() const { return ecart(carte_); }

QString DialogueArret::texteEcart(double ecart)
{
    return Formatters::signeEcart(ecart) + Formatters::montant(ecart);
}

// Recomputes the three rows on each change of text, whichever field sent it, so it needs no
// argument and can also serve as the first display.
void DialogueArret::majEcarts()
{
    for (LigneComptage* ligne : {&especes_, &mobile_, &carte_}) {
        const std::optional<double> e = ecart(*ligne);
        if (!e) {
            ligne->ecart->clear();
            // Drops the coloured border left by an earlier amount, so that an emptied field goes
            // back to the theme's look.
            ligne->champ->setStyleSheet(QString());
            continue;
        }
        const QString couleur = couleurEcart(*e).name();
        ligne->ecart->setText(texteEcart(*e));
        ligne->ecart->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(couleur));
        ligne->champ->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid %1; }").arg(couleur));
    }
}

// Below 480 pixels a row stacks its label, field and gap. The rows exist by the time this runs:
// the resize in the constructor applies to a hidden widget, and Qt holds its event back until the
// widget is shown.
void DialogueArret::resizeEvent(QResizeEvent* evenement)
{
    QDialog::resizeEvent(evenement);
    const auto sens = width() < 480 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    for (LigneComptage* ligne : {&especes_, &mobile_, &carte_})
        if (auto* rang = qobject_cast<QBoxLayout*>(ligne->ligne->layout()))
            rang->setDirection(sens);
}

// Escape and the window's close button come through here as well as "Annuler". Closing during a
// recording would end the dialog before the answer, and enregistre would not be emitted for a
// closing that may have been stored.
void DialogueArret::reject()
{
    if (enregistrement_)
        return;
    QDialog::reject();
}

void DialogueArret::confirmer()
{
    if (enregistrement_)
        return;
    // Set before the task starts, because the buttons alone do not cover Escape or a direct call
    // to confirmer.
    enregistrement_ = true;
    enregistrer_->setEnabled(false);
    annuler_->setEnabled(false);
    enregistrer_->setText(QStringLiteral("Enregistrement..."));

    // The fields and the session are read here, on the interface thread; the task gets plain
    // copies and touches no widget.
    const double cntEspeces = MontantFormatter::parse(especes_.champ->text());
    const double cntMobile = MontantFormatter::parse(mobile_.champ->text());
    const double cntCarte = MontantFormatter::parse(carte_.champ->text());
    const QString notes = notes_->toPlainText().trimmed();
    const int utilisateur = services_.auth.userId().value_or(0);
    const QString agent = services_.auth.userNomComplet();
    lancerTache(
        this,
        [service = service_, donnees = donnees_, cntEspeces, cntMobile, cntCarte, notes, utilisateur,
         caisse = caisseId_, agent, nom = nomCaisse_] {
            // Mind the order: this call takes card, cash, mobile, while arretSaisi below takes
            // cash, mobile, card. The arguments are plain doubles, so the compiler would not
            // notice a swap.
            return service->fermerCaisseArret(donnees, cntCarte, cntEspeces, cntMobile, notes, utilisateur, caisse,
                                              agent, nom);
        },
        [this, cntEspeces, cntMobile, cntCarte, notes, agent](const CaisseService::ResultatArret& resultat) {
            enregistrement_ = false;
            enregistrer_->setEnabled(true);
            annuler_->setEnabled(true);
            enregistrer_->setText(QStringLiteral("Enregistrer l'arret"));
            // A refusal from the service arrives here as a normal result; an error of the task
            // itself goes to the last callback. Both give the buttons back and keep the typed
            // counts, so the user can try again.
            if (!resultat.success) {
                SnackBar::afficher(this,
                                   resultat.message.isEmpty() ? QStringLiteral("Erreur") : resultat.message,
                                   SnackBar::Type::erreur);
                return;
            }
            services_.drive.notifierArretCaisse();
            // The id and the time come from the recording's result, so the printout carries those
            // of the stored closing, next to the figures and counts that were sent.
            const ArretAImprimer arret = arretSaisi(resultat.id, donnees_, cntEspeces, cntMobile, cntCarte, notes,
                                                    agent, resultat.moment);
            // Emitted before accept(), so the receiver has the closing in hand before `finished`
            // follows. EnCoursTab relies on this order: it starts its refresh on the first signal
            // and gives up the till's lock on the second.
            emit enregistre(arret);
            accept();
        },
        [this](const QString& message) {
            enregistrement_ = false;
            enregistrer_->setEnabled(true);
            annuler_->setEnabled(true);
            enregistrer_->setText(QStringLiteral("Enregistrer l'arret"));
            SnackBar::afficher(this, message, SnackBar::Type::erreur);
        });
}
