#include "screens/shared/choix_periode.h"

#include "core/utils/horloge.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/champ_date.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The theme's colours, on a palette and a style sheet of the dialog's own: its calendar's
// navigation bar in the brand's fill, the chosen range's ends in it too, the days between on
// the neutral role's pale fill.
void peindre(QWidget* dialogue)
{
    const AppTheme& t = AppTheme::courant();
    const TeinteRole& marque = roleCouleur(t, RoleCouleur::marque);
    QPalette p = t.palette();
    p.setColor(QPalette::ButtonText, marque.texte);
    p.setColor(QPalette::Highlight, marque.plein);
    p.setColor(QPalette::HighlightedText, marque.surPlein);
    // The calendar draws the days of the months around in the disabled text colour (here and
    // in the style sheet), over any format of theirs: they can be chosen and read as the
    // neutral role's text, on the cards and on the range's neutral fill; the days out of the
    // range take `texteInactif` by their format.
    const TeinteRole& neutre = roleCouleur(t, RoleCouleur::neutre);
    p.setColor(QPalette::Disabled, QPalette::Text, neutre.texte);
    p.setColor(QPalette::Disabled, QPalette::WindowText, t.texteInactif);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.texteInactif);
    dialogue->setPalette(p);
    dialogue->setAutoFillBackground(true);
    dialogue->setStyleSheet(QStringLiteral(
        "QDialog { background: %1; }"
        "QLabel { color: %2; }"
        "QPushButton { padding: 7px 14px; border-radius: 8px; border: 1px solid %6; background: %1; "
        "color: %6; }"
        "QPushButton[plein=\"true\"] { background: %3; color: %4; border: none; font-weight: 600; }"
        "QPushButton[plein=\"true\"]:disabled { background: %5; }"
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %3; }"
        "QCalendarWidget QToolButton { color: %4; background: transparent; border: none; padding: 4px 8px; }"
        "QCalendarWidget QSpinBox { color: %2; background: %1; }"
        "QCalendarWidget QAbstractItemView { background: %1; color: %2; "
        "selection-background-color: %3; selection-color: %4; }"
        "QCalendarWidget QAbstractItemView:disabled { color: %7; }")
                                .arg(t.surface.name(), t.texte.name(), marque.plein.name(), marque.surPlein.name(),
                                     t.texteInactif.name(), marque.texte.name(), neutre.texte.name()));
}
} // namespace

QDate ChoixPeriode::premierJour() { return ChampDate::premierJourSelecteur(); }

QDate ChoixPeriode::dernierJour() { return Horloge::aujourdhui(); }

ChoixPeriode::ChoixPeriode(QWidget* parent, const QDate& debut, const QDate& fin) : QDialog(parent)
{
    setObjectName(QStringLiteral("choixPeriode"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Choisir une période"));
    peindre(this);

    const QDate premier = premierJour();
    const QDate dernier = std::max(premier, dernierJour());
    debut_ = std::clamp(debut.isValid() ? debut : dernier, premier, dernier);
    fin_ = std::clamp(fin.isValid() ? fin : debut_, debut_, dernier);

    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(18, 16, 18, 14);
    colonne->setSpacing(12);
    auto* titre = new QLabel(QStringLiteral("Choisir une période"), this);
    QFont gras = titre->font();
    gras.setBold(true);
    gras.setPointSizeF(gras.pointSizeF() * 1.15);
    titre->setFont(gras);
    colonne->addWidget(titre);
    resume_ = new QLabel(this);
    resume_->setObjectName(QStringLiteral("resumePeriode"));
    resume_->setTextFormat(Qt::PlainText);
    colonne->addWidget(resume_);

    calendrier_ = new QCalendarWidget(this);
    calendrier_->setObjectName(QStringLiteral("calendrierPeriode"));
    calendrier_->setLocale(QLocale(QLocale::French, QLocale::France));
    calendrier_->setFirstDayOfWeek(Qt::Monday);
    calendrier_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendrier_->setGridVisible(false);
    calendrier_->setDateRange(premier, dernier);
    QTextCharFormat entete;
    const AppTheme& t = AppTheme::courant();
    const TeinteRole& marque = roleCouleur(t, RoleCouleur::marque);
    entete.setBackground(t.fond);
    entete.setForeground(marque.texte);
    calendrier_->setHeaderTextFormat(entete);
    QTextCharFormat finSemaine;
    finSemaine.setForeground(marque.texte);
    calendrier_->setWeekdayTextFormat(Qt::Saturday, finSemaine);
    calendrier_->setWeekdayTextFormat(Qt::Sunday, finSemaine);
    calendrier_->setSelectedDate(fin_);
    connect(calendrier_, &QCalendarWidget::clicked, this, &ChoixPeriode::cliquerJour);
    colonne->addWidget(calendrier_);
    // Return in the calendar's year editor applies the year (the editor ends its editing) and
    // goes no further: the dialog's default button would close it without the change.
    if (auto* annee = calendrier_->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit")))
        annee->installEventFilter(this);

    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), this);
    annuler->setObjectName(QStringLiteral("annulerPeriode"));
    valider_ = new QPushButton(QStringLiteral("Valider"), this);
    valider_->setObjectName(QStringLiteral("validerPeriode"));
    valider_->setProperty("plein", true);
    valider_->setDefault(true);
    boutons->addWidget(annuler);
    boutons->addWidget(valider_);
    colonne->addLayout(boutons);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(valider_, &QPushButton::clicked, this, &QDialog::accept);
    _majPlage();
}

bool ChoixPeriode::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent*>(evenement)->key();
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
            // The editor reads its text and says its editing finished; the calendar shows
            // that year. The key stops here.
            auto* annee = static_cast<QSpinBox*>(objet);
            annee->interpretText();
            Q_EMIT annee->editingFinished();
            calendrier_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(objet, evenement);
}

void ChoixPeriode::cliquerJour(const QDate& jour)
{
    if (jour < premierJour() || jour > std::max(premierJour(), dernierJour())) return;
    if (!debut_.isValid() || fin_.isValid()) {
        debut_ = jour;
        fin_ = QDate();
    } else if (jour < debut_) {
        fin_ = debut_;
        debut_ = jour;
    } else {
        fin_ = jour;
    }
    _majPlage();
}

void ChoixPeriode::_majPlage()
{
    // The range's days drawn on the neutral role's pale fill, its ends in the brand's fill.
    calendrier_->setDateTextFormat(QDate(), QTextCharFormat());
    // Days outside the offered range, as far as a month's grid shows them, greyed: the style
    // sheet's text colour would otherwise draw them like the others.
    QTextCharFormat hors;
    const AppTheme& t = AppTheme::courant();
    hors.setForeground(t.texteInactif);
    for (int i = 1; i <= 42; ++i) {
        calendrier_->setDateTextFormat(dernierJour().addDays(i), hors);
        calendrier_->setDateTextFormat(premierJour().addDays(-i), hors);
    }
    if (debut_.isValid()) {
        const QDate dernier = fin_.isValid() ? fin_ : debut_;
        QTextCharFormat milieu;
        milieu.setBackground(roleCouleur(t, RoleCouleur::neutre).pale);
        milieu.setForeground(t.texte);
        QTextCharFormat bout;
        bout.setBackground(roleCouleur(t, RoleCouleur::marque).plein);
        bout.setForeground(roleCouleur(t, RoleCouleur::marque).surPlein);
        for (QDate j = debut_; j <= dernier; j = j.addDays(1))
            calendrier_->setDateTextFormat(j, j == debut_ || j == dernier ? bout : milieu);
    }
    const QLocale fr(QLocale::French, QLocale::France);
    const QString motif = QStringLiteral("d MMM yyyy");
    resume_->setText(fin_.isValid() ? QStringLiteral("Du %1 au %2").arg(fr.toString(debut_, motif), fr.toString(fin_, motif))
                                    : QStringLiteral("Du %1 au …").arg(fr.toString(debut_, motif)));
    valider_->setEnabled(debut_.isValid() && fin_.isValid());
}

ChoixPeriode* choisirPeriode(QWidget* parent, const QDate& debut, const QDate& fin,
                             std::function<void(const QDate& debut, const QDate& fin)> choisi)
{
    auto* dialogue = new ChoixPeriode(parent, debut, fin);
    QPointer<QWidget> garde(parent);
    QObject::connect(dialogue, &QDialog::accepted, dialogue, [dialogue, garde, choisi = std::move(choisi)] {
        if (garde && choisi && dialogue->debut().isValid() && dialogue->fin().isValid())
            choisi(dialogue->debut(), dialogue->fin());
    });
    dialogue->open();
    return dialogue;
}
