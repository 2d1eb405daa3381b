/*
 * Builds two dialogs on a recorded till closing: one displays it, the other corrects its counted
 * amounts and notes. The first lays out the system figures, the counts and their variances once,
 * in its constructor, and leaves reprinting and modifying to callbacks run after it has closed.
 * The second recomputes a field's variance at each edit, then on saving parses the three fields
 * again and keeps a Correction only if all can be read. It stores nothing beyond that member and
 * reports through accept(). Both take the wording and colour of a variance from DialogueArret.
 */
#include "screens/caisse/arret_detail_dialogue.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "models/arret_caisse_ticket_data.h"
#include "screens/caisse/arret_dialogue.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* etiquette(const QString& texte, QWidget* parent, bool gras = false, qreal echelle = 1.0)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    QFont f = l->font();
    f.setBold(gras);
    if (echelle != 1.0)
        f.setPointSizeF(f.pointSizeF() * echelle);
    l->setFont(f);
    return l;
}

QFrame* regle(QWidget* parent)
{
    auto* r = new QFrame(parent);
    r->setFrameShape(QFrame::HLine);
    return r;
}

// A label at the left and an amount at the right; an outflow gets "- " before a positive
// amount.
void lig(QVBoxLayout* colonne, QWidget* parent, const QString& libelle, double montant, bool gras = false,
         bool negatif = false)
{
    auto* rang = new QHBoxLayout;
    rang->addWidget(etiquette(libelle, parent, gras, gras ? 1.1 : 1.0), 1);
    // A zero outflow gets no sign, so an empty line does not read as "- 0".
    const QString valeur = (negatif && montant > 0 ? QStringLiteral("- ") : QString()) + Formatters::montant(montant);
    auto* v = etiquette(valeur, parent, gras, gras ? 1.1 : 1.0);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rang->addWidget(v);
    colonne->addLayout(rang);
}

// The same for a figure the closing may not have kept: "n/d" then.
void ligOuNd(QVBoxLayout* colonne, QWidget* parent, const QString& libelle, const std::optional<double>& montant)
{
    // Only an absent value gives "n/d"; a recorded zero is a real figure and is printed as an
    // amount.
    if (montant) {
        lig(colonne, parent, libelle, *montant);
        return;
    }
    auto* rang = new QHBoxLayout;
    rang->addWidget(etiquette(libelle, parent), 1);
    auto* v = etiquette(QStringLiteral("n/d"), parent);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rang->addWidget(v);
    colonne->addLayout(rang);
}

// One counted amount followed by its variance. The variance is passed in, not computed here, so
// the caller must give the one that belongs to the same means of payment. It is bold even when the
// rest of the row is not.
void ligComptage(QVBoxLayout* colonne, QWidget* parent, const QString& libelle, double compte, double ecart,
                 bool gras = false)
{
    auto* rang = new QHBoxLayout;
    rang->addWidget(etiquette(libelle, parent, gras), 1);
    auto* c = etiquette(Formatters::montant(compte), parent, gras);
    c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rang->addWidget(c);
    auto* e = etiquette(DialogueArret::texteEcart(ecart), parent, true);
    e->setFixedWidth(110);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setStyleSheet(QStringLiteral("color: %1;")
                         .arg(DialogueArret::couleurEcart(ecart).name()));
    rang->addWidget(e);
    colonne->addLayout(rang);
}

// Chooses a width from the parent's window, taken as 1000 when there is no parent. With 480, 480
// and 640 as arguments, a window of 500 gives 480, one of 700 gives 620, one of 900 gives 820 cut
// to 640, and one of 1000 or more gives the base, 480. Below 600 the bounds are ignored so that
// the dialog still fits the window.
int largeurContenu(QWidget* parent, int base, int minimum, int maximum)
{
    const int w = parent && parent->window() ? parent->window()->width() : 1000;
    if (w < 600)
        return w - 20;
    if (w < 1000)
        return std::clamp(w - 80, minimum, maximum);
    return base;
}

} // namespace

// `modifier` may be empty, and its button is then left out. `reimprimer` is called without a test,
// so it must hold a function.
DialogueDetailArret::DialogueDetailArret(const ArretHistorique& a, std::function<void()> reimprimer,
                                         std::function<void()> modifier, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("detailArret"));
    setWindowTitle(QStringLiteral("Arrêt de caisse N°%1").arg(a.id));
    setModal(true);
    resize(largeurContenu(parent, 480, 480, 640), 720);

    auto* racine = new QVBoxLayout(this);
    auto* tete = new QHBoxLayout;
    auto* titres = new QVBoxLayout;
    titres->addWidget(etiquette(QStringLiteral("Arrêt de caisse N°%1").arg(a.id), this, true, 1.25));
    titres->addWidget(etiquette(Formatters::dateHeure(a.created_at), this));
    tete->addLayout(titres, 1);
    auto* badges = new QVBoxLayout;
    if (a.caisse_nom && !a.caisse_nom->isEmpty())
        badges->addWidget(etiquette(QStringLiteral("Caisse : ") + *a.caisse_nom, this));
    if (a.agent_nom && !a.agent_nom->isEmpty())
        badges->addWidget(etiquette(QStringLiteral("Agent : ") + *a.agent_nom, this));
    tete->addLayout(badges);
    racine->addLayout(tete);

    auto* defilement = new QScrollArea(this);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defilement);
    auto* c = new QVBoxLayout(contenu);
    auto* periode = new QHBoxLayout;
    auto* texteP = etiquette(QStringLiteral("Période couverte : %1 → %2")
                                 .arg(texteDebutPeriode(a.periode_debut), Formatters::dateHeure(a.periode_fin)),
                             contenu);
    texteP->setObjectName(QStringLiteral("periode"));
    periode->addWidget(texteP, 1);
    periode->addWidget(etiquette(QStringLiteral("%1 tx").arg(a.nb_transactions), contenu, true));
    c->addLayout(periode);

    c->addWidget(etiquette(QStringLiteral("RÉSUMÉ SYSTÈME"), contenu, true, 1.1));
    c->addWidget(etiquette(QStringLiteral("1. Paiement"), contenu, true));
    // This is the expected cash, not sys_especes; the difference between the two appears further
    // down as the total outflow.
    lig(c, contenu, QStringLiteral("Especes"), a.especesAttendues());
    lig(c, contenu, QStringLiteral("Mobile"), a.sys_mobile);
    lig(c, contenu, QStringLiteral("Carte"), a.sys_carte);
    c->addWidget(regle(contenu));
    c->addWidget(etiquette(QStringLiteral("2. Entrées"), contenu, true));
    ligOuNd(c, contenu, QStringLiteral("Ventes (tous moyens)"), a.ventes_tous_moyens);
    ligOuNd(c, contenu, QStringLiteral("Versements (tous moyens)"), a.versements_tous_moyens);
    lig(c, contenu, QStringLiteral("Avoirs créés"), a.avoirs_crees);
    lig(c, contenu, QStringLiteral("Versement compte"), a.vers_compte_client);
    // The total comes from the ticket data built from this same closing, so a change to
    // totalEntree() also changes this line.
    lig(c, contenu, QStringLiteral("TOTAL ENTREE"), arretCaisseTicketDataFromHistorique(a).totalEntree(), true);
    c->addWidget(regle(contenu));
    c->addWidget(etiquette(QStringLiteral("3. Sorties"), contenu, true));
    lig(c, contenu, QStringLiteral("Avoirs payés (esp.)"), a.avoirs_payes_especes, false, true);
    lig(c, contenu, QStringLiteral("Retours produits (esp.)"), a.retours_produits_especes, false, true);
    lig(c, contenu, QStringLiteral("Dépenses caisse"), a.depenses_caisse, false, true);
    // Derived by subtraction instead of adding the three lines above: with sys_especes at 100 000
    // and 85 000 expected, it shows 15 000. The outflow flag is not passed, so no "- " is added
    // here.
    lig(c, contenu, QStringLiteral("TOTAL SORTIE"), a.sys_especes - a.especesAttendues(), true);
    c->addWidget(regle(contenu));
    lig(c, contenu, QStringLiteral("NET SYSTEME"), a.netSystemeGlobal(), true);

    c->addSpacing(8);
    auto* enteteComptage = new QHBoxLayout;
    enteteComptage->addWidget(etiquette(QStringLiteral("COMPTAGE PHYSIQUE"), contenu, true, 1.1), 1);
    auto* colonneEcart = etiquette(QStringLiteral("Écart"), contenu);
    // The same 110 pixels as the variance cell in ligComptage(); change both together or the
    // heading no longer lines up with its column.
    colonneEcart->setFixedWidth(110);
    colonneEcart->setAlignment(Qt::AlignRight);
    enteteComptage->addWidget(colonneEcart);
    c->addLayout(enteteComptage);
    ligComptage(c, contenu, QStringLiteral("Espèces comptées"), a.cntEspeces, a.ecartEspeces());
    ligComptage(c, contenu, QStringLiteral("Mobile compté"), a.cntMobile, a.ecartMobile());
    ligComptage(c, contenu, QStringLiteral("Carte comptée"), a.cntCarte, a.ecartCarte());
    c->addWidget(regle(contenu));
    // The counted total is summed here while its variance comes from ecartGlobal(), so the two
    // must cover the same means of payment.
    ligComptage(c, contenu, QStringLiteral("TOTAL (Esp+Mob+Carte)"), a.cntEspeces + a.cntMobile + a.cntCarte,
                a.ecartGlobal(), true);
    if (!a.notes.isEmpty()) {
        c->addWidget(etiquette(QStringLiteral("NOTES"), contenu, true));
        auto* notes = etiquette(a.notes, contenu);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setWordWrap(true);
        notes->setFrameShape(QFrame::StyledPanel);
        c->addWidget(notes);
    }
    // Takes up the spare height, keeping the rows together at the top when the closing is shorter
    // than the area.
    c->addStretch();
    defilement->setWidget(contenu);
    racine->addWidget(defilement, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), this);
    connect(fermer, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(fermer);
    if (modifier) {
        auto* b = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Modifier"),
                                  this);
        b->setObjectName(QStringLiteral("modifier"));
        // The function is captured by value because the constructor's parameter is gone by the
        // time of the click. accept() comes first so that this modal dialog is already hidden when
        // the callback opens something of its own.
        connect(b, &QPushButton::clicked, this, [this, modifier] {
            accept();
            modifier();
        });
        actions->addWidget(b);
    }
    auto* r = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Réimprimer"), this);
    r->setObjectName(QStringLiteral("reimprimer"));
    r->setProperty("plein", true);
    // Reprinting ends with the same accepted result as modifying, so the result code cannot tell
    // them apart; only the callback does. Closing gives the rejected result.
    connect(r, &QPushButton::clicked, this, [this, reimprimer] {
        accept();
        reimprimer();
    });
    actions->addWidget(r);
    racine->addLayout(actions);
}

// Text that fills a field at opening, without grouping so that it is easy to edit: 12500.0 gives
// "12500", and 12500.5 goes through "12500.50" to "12500.5". The decimal sign is a point whatever
// the locale, and lire() must be able to read it back.
QString DialogueModifierArret::texteInitial(double montant)
{
    if (std::floor(montant) == montant)
        return QString::number(qint64(montant));
    return QString::number(montant, 'f', 2).remove(QRegularExpression(QStringLiteral("0+$")));
}

// An emptied field counts as zero, while unreadable or negative input gives nullopt. Callers must
// keep the two apart: "" is a valid count of 0.0, "-5" is refused.
std::optional<double> DialogueModifierArret::lire(const QString& texte)
{
    const MontantLu lu = lireMontant(texte);
    if (lu.estVide())
        return 0.0;
    if (lu.estInvalide() || lu.valeur < 0)
        return std::nullopt;
    return lu.valeur;
}

DialogueModifierArret::DialogueModifierArret(const ArretHistorique& arret, QWidget* parent)
    : QDialog(parent), arret_(arret)
{
    setObjectName(QStringLiteral("modifierArret"));
    setWindowTitle(QStringLiteral("Modifier l'arrêt N°%1").arg(arret.id));
    setModal(true);
    const int w = parent && parent->window() ? parent->window()->width() : 1000;
    // A window 700 wide gives 420, one of 500 gives 480; without a parent the assumed 1000 also
    // leads to 420.
    setFixedWidth(w >= 600 ? 420 : w - 20);

    auto* c = new QVBoxLayout(this);
    c->addWidget(etiquette(QStringLiteral("Modifier l'arrêt N°%1").arg(arret.id), this, true, 1.2));
    auto* aide = etiquette(
        QStringLiteral("Montant en caisse (comptage physique). Les écarts sont recalculés automatiquement."), this);
    aide->setWordWrap(true);
    c->addWidget(aide);

    // Builds one amount field with its error and information lines, whose object names derive from
    // `nom`, such as "erreur_especes" and "info_especes". The edit handler keeps a reference to
    // `champ`, so only a member that lives as long as the dialog may be passed, not a local.
    const auto ajouter = [&](Champ& champ, const QString& libelle, double compte, double attendu, const char* nom) {
        champ.attendu = attendu;
        c->addWidget(etiquette(libelle, this, true));
        auto* rang = new QHBoxLayout;
        champ.champ = new QLineEdit(texteInitial(compte), this);
        champ.champ->setObjectName(QString::fromLatin1(nom));
        champ.champ->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        rang->addWidget(champ.champ, 1);
        rang->addWidget(new QLabel(QStringLiteral("FCFA"), this));
        c->addLayout(rang);
        champ.erreur = new QLabel(this);
        champ.erreur->setObjectName(QStringLiteral("erreur_") + QString::fromLatin1(nom));
        champ.erreur->setProperty("role", QStringLiteral("erreurChamp"));
        champ.erreur->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::courant().erreur.name()));
        champ.erreur->hide();
        c->addWidget(champ.erreur);
        champ.info = new QLabel(this);
        champ.info->setObjectName(QStringLiteral("info_") + QString::fromLatin1(nom));
        champ.info->setTextFormat(Qt::RichText);
        c->addWidget(champ.info);
        connect(champ.champ, &QLineEdit::textChanged, this, [this, &champ] { majInfo(champ); });
        // The field received its text before the signal was connected, so the first variance has
        // to be worked out by hand.
        majInfo(champ);
    };
    ajouter(especes_, QStringLiteral("Espèces comptées"), arret.cntEspeces, arret.especesAttendues(), "especes");
    // Credits paid out by mobile are taken off what is expected: 50 000 received less 5 000 paid
    // leaves 45 000, and a count of 44 000 then shows a variance of -1 000. The card field follows
    // the same rule.
    ajouter(mobile_, QStringLiteral("Mobile compté"), arret.cntMobile, arret.sys_mobile - arret.avoirs_payes_mobile,
            "mobile");
    ajouter(carte_, QStringLiteral("Carte compté"), arret.cntCarte, arret.sys_carte - arret.avoirs_payes_carte,
            "carte");
    c->addWidget(etiquette(QStringLiteral("Notes"), this, true));
    notes_ = new QPlainTextEdit(arret.notes, this);
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
    c->addWidget(notes_);

    const BoutonsFormulaire actions = boutonsFormulaire(this);
    connect(actions.annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(actions.enregistrer, &QPushButton::clicked, this, &DialogueModifierArret::enregistrer);
    c->addLayout(actions.disposition);
}

// Runs at each edit and clears the error left by a refused save. While the text cannot be read,
// only the expected amount is shown; the error message itself waits for enregistrer(), so
// half-typed input is not flagged.
void DialogueModifierArret::majInfo(Champ& champ)
{
    const std::optional<double> valeur = lire(champ.champ->text());
    champ.erreur->hide();
    if (!valeur) {
        champ.info->setText(
            QStringLiteral("Net système : %1").arg(Formatters::montant(champ.attendu).toHtmlEscaped()));
        return;
    }
    // Counted minus expected: 12 500 typed against 12 000 gives +500, a surplus, and a shortage is
    // negative.
    const double ecart = *valeur - champ.attendu;
    const QColor couleur = DialogueArret::couleurEcart(ecart);
    // The line is rich text for the sake of the coloured span, so the formatted values are escaped
    // before they go in.
    champ.info->setText(QStringLiteral("Net système : %1 &nbsp; • &nbsp; Écart : <span style=\"color:%2\">%3</span>")
                            .arg(Formatters::montant(champ.attendu).toHtmlEscaped(), couleur.name(),
                                 DialogueArret::texteEcart(ecart).toHtmlEscaped()));
}

void DialogueModifierArret::enregistrer()
{
    bool valide = true;
    Correction correction;
    // Each pair holds pointers, so the copies made by the loop still reach the real fields and the
    // local correction. A bad field does not stop the loop, which lets every invalid amount show
    // its message in one go.
    for (auto [champ, cible] : {std::pair{&especes_, &correction.cntEspeces}, std::pair{&mobile_, &correction.cntMobile},
                                std::pair{&carte_, &correction.cntCarte}}) {
        const std::optional<double> valeur = lire(champ->champ->text());
        if (!valeur) {
            champ->erreur->setText(QStringLiteral("Montant invalide : saisissez un nombre positif (ex. 12 500 ou 12500,50)."));
            champ->erreur->show();
            valide = false;
            continue;
        }
        *cible = *valeur;
    }
    // The local correction is dropped here, so a refused save leaves correction_ as it was and the
    // dialog open.
    if (!valide)
        return;
    correction.notes = notes_->toPlainText().trimmed();
    // Set before accept(), whose signals may lead the caller to read the correction straight away.
    correction_ = correction;
    accept();
}
