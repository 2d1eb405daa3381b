#include "screens/shared/champ_date.h"

#include "core/utils/jours_offerts.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The shop's calendar: French, weeks from Monday.
void calendrierDeLaBoutique(QCalendarWidget* calendrier)
{
    calendrier->setLocale(QLocale(QLocale::French, QLocale::France));
    calendrier->setFirstDayOfWeek(Qt::Monday);
}

} // namespace

ChampDate::ChampDate(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setLocale(QLocale(QLocale::French, QLocale::France));
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    calendrierDeLaBoutique(calendarWidget());
    // The pop-up sets the calendar's range and day from the field each time it opens; the
    // calendar's own show event comes after, where the empty state's day is put right.
    calendarWidget()->installEventFilter(this);
    premier_ = minimumDate();
    dernier_ = maximumDate();
    annonce_ = date;
    connect(this, &QDateEdit::dateChanged, this, &ChampDate::_surDateChangee);
    connect(this, &QDateEdit::editingFinished, this, [this] {
        if (enAttente_ && !calendarWidget()->isVisible()) _annoncer(false);
    });
    // A day taken in the calendar is a choice even when it is the day shown. The pop-up
    // hears these signals first and closes: the choice is told once the closing is done.
    for (auto signal : {&QCalendarWidget::activated, &QCalendarWidget::clicked})
        connect(calendarWidget(), signal, this, [this] { choisi_ = true; });
}

QDate ChampDate::premierJourSelecteur(const QDate& jourDuChamp)
{
    const QDate debut = JoursOfferts::premier();
    return jourDuChamp.isValid() && jourDuChamp < debut ? jourDuChamp : debut;
}

void ChampDate::setPlage(const QDate& premier, const QDate& dernier)
{
    premier_ = premier;
    dernier_ = dernier;
    _appliquerPlage();
}

void ChampDate::setTexteVide(const QString& texte)
{
    videPermis_ = true;
    setSpecialValueText(texte);
    _appliquerPlage();
    setJour(std::nullopt);
}

void ChampDate::_appliquerPlage()
{
    const std::optional<QDate> avant = jour();
    const QSignalBlocker bloque(this);
    setDateRange(videPermis_ ? premier_.addDays(-1) : premier_, dernier_);
    if (avant) setDate(std::clamp(*avant, premier_, dernier_));
    else setDate(minimumDate());
    annonce_ = jour();
}

std::optional<QDate> ChampDate::jour() const
{
    if (videPermis_ && date() == minimumDate()) return std::nullopt;
    return date();
}

void ChampDate::setJour(const std::optional<QDate>& jour)
{
    parProgramme_ = true;
    setDate(jour ? std::clamp(*jour, premier_, dernier_) : minimumDate());
    parProgramme_ = false;
    annonce_ = this->jour();
    enAttente_ = false;
    choisi_ = false;
}

void ChampDate::ouvrirCalendrier()
{
    // The field opens its pop-up only from a press on its arrow, which the style places.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect fleche = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QPointF centre = fleche.isValid() ? QPointF(fleche.center()) : QPointF(width() - 4, height() / 2.0);
    QMouseEvent appui(QEvent::MouseButtonPress, centre, mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&appui);
}

void ChampDate::_surDateChangee()
{
    if (parProgramme_) return;
    // A day being typed or browsed in the calendar is not a choice yet.
    if (calendarWidget()->isVisible() || hasFocus()) enAttente_ = true;
    else _annoncer(false);
}

void ChampDate::_annoncer(bool memeJour)
{
    enAttente_ = false;
    choisi_ = false;
    if (!memeJour && jour() == annonce_) return;
    annonce_ = jour();
    Q_EMIT jourChoisi();
}

bool ChampDate::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == calendarWidget()) {
        if (evenement->type() == QEvent::Show && videPermis_) {
            // Without these signals the pop-up does not take the day shown for a choice.
            QCalendarWidget* calendrier = calendarWidget();
            const QSignalBlocker bloque(calendrier);
            calendrier->setMinimumDate(premier_);
            if (estVide()) {
                const QDate initial = jourInitial_.isValid() ? jourInitial_ : dernier_;
                calendrier->setSelectedDate(std::clamp(initial, premier_, dernier_));
            }
        } else if (evenement->type() == QEvent::Hide) {
            QTimer::singleShot(0, this, [this] {
                if (enAttente_ || choisi_) _annoncer(choisi_);
            });
        }
    }
    return QDateEdit::eventFilter(objet, evenement);
}

QDialog* choisirJour(QWidget* parent, const ChoixJour& choix, std::function<void(const QDate&)> choisi)
{
    auto* dialogue = new QDialog(parent);
    dialogue->setObjectName(choix.nomDialogue);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(choix.titre);
    dialogue->setWindowModality(Qt::WindowModal);
    auto* v = new QVBoxLayout(dialogue);
    auto* calendrier = new QCalendarWidget(dialogue);
    calendrier->setObjectName(choix.nomCalendrier);
    calendrierDeLaBoutique(calendrier);
    calendrier->setDateRange(choix.premier, choix.dernier);
    calendrier->setSelectedDate(choix.jour);
    v->addWidget(calendrier);
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialogue);
    boutons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    v->addWidget(boutons);
    QObject::connect(boutons, &QDialogButtonBox::accepted, dialogue, &QDialog::accept);
    QObject::connect(boutons, &QDialogButtonBox::rejected, dialogue, &QDialog::reject);
    QObject::connect(calendrier, &QCalendarWidget::activated, dialogue, &QDialog::accept);
    // The dialog is its parent's child: while it can be accepted, its parent lives.
    QObject::connect(dialogue, &QDialog::accepted, dialogue,
                     [calendrier, choisi = std::move(choisi)] { choisi(calendrier->selectedDate()); });
    dialogue->open();
    return dialogue;
}
