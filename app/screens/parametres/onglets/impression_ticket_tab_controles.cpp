/*
 * Builds the settings page's reusable controls and ties them to the record held in reglages_. The
 * switch, choice, port and stepper controls take a pointer to a member of TicketPrinterConfig: a
 * user's action writes that member and calls _maj(), and a step registered through _aLaMaj()
 * paints the control back from the record. Controls therefore never update one another directly.
 * Until a record is loaded reglages_ is empty, so their handlers return without writing. Text
 * fields and operation buttons work differently: they are only created here, and the rest of the
 * class fills, reads or drives them.
 */
#include "screens/parametres/onglets/impression_ticket_tab.h"
#include "screens/parametres/onglets/impression_ticket_tab_interne.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

using namespace ImpressionTicketInterne;

// --- shared controls ----------------------------------------------------------------------------

QWidget* ImpressionTicketTab::_section(const QString& titre, QVBoxLayout*& contenu)
{
    // `contenu` is an output: it is pointed at the layout of the new card's body, and the caller
    // adds its rows there after the call. The value passed in is overwritten, so one variable can
    // serve several sections in turn.
    auto* carte = new QFrame;
    carte->setProperty("carte", true);
    auto* l = new QVBoxLayout(carte);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* entete = new QLabel(titre, carte);
    entete->setObjectName(QStringLiteral("titreSection"));
    entete->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long title is cut, not the page widened
    QFont f = entete->font();
    f.setBold(true);
    f.setPointSize(13);
    entete->setFont(f);
    // The tint carries its transparency in the colour name, hence HexArgb: a plain name() drops
    // the alpha and the heading would be painted in the full accent colour.
    suivreTheme(entete, [entete](const AppTheme& t) {
        QColor teinte = t.primaire;
        teinte.setAlphaF(0.07);
        entete->setStyleSheet(QStringLiteral("QLabel { padding: 10px 14px; border-bottom: 1px solid %1; "
                                             "background: %2; border-top-left-radius: 12px; "
                                             "border-top-right-radius: 12px; }")
                                  .arg(t.bordure.name(), teinte.name(QColor::HexArgb)));
    });
    l->addWidget(entete);
    auto* corps = new QWidget(carte);
    contenu = new QVBoxLayout(corps);
    contenu->setContentsMargins(14, 14, 14, 14);
    l->addWidget(corps);
    return carte;
}

// With `icone` false no state mark is created and `etat` stays null, so both uses of `colorer`,
// which dereferences it, are guarded.
QWidget* ImpressionTicketTab::_interrupteur(const QString& nom, const QString& titre, const QString& sousTitre,
                                            bool TicketPrinterConfig::*champ, bool icone)
{
    auto* ligne = new QWidget;
    auto* l = new QHBoxLayout(ligne);
    l->setContentsMargins(0, 0, 0, 0);
    QLabel* etat = nullptr;
    if (icone) {
        etat = new QLabel(ligne);
        etat->setObjectName(nom + QStringLiteral("Etat"));
        etat->setFixedWidth(22);
        l->addWidget(etat);
    }
    auto* textes = new QVBoxLayout;
    textes->addWidget(titreGras(titre));
    if (!sousTitre.isEmpty()) {
        auto* s = new QLabel(sousTitre, ligne);
        s->setWordWrap(true);
        s->setProperty("role", "secondaire");
        textes->addWidget(s);
    }
    l->addLayout(textes, 1);
    auto* bascule = new QCheckBox(ligne);
    bascule->setObjectName(nom);
    bascule->setAccessibleName(titre);
    l->addWidget(bascule);
    // `clicked` comes from the user's action and not from setChecked(), so the redraw below cannot
    // come back into this handler and start another redraw.
    connect(bascule, &QCheckBox::clicked, this, [this, champ](bool v) {
        if (!reglages_) return;
        (*reglages_).*champ = v;
        _maj();
    });
    // A check in the success role when on, a crossed circle in the body text when off (a thin
    // glyph: muted text would not read).
    auto colorer = [etat, bascule](const AppTheme& t) {
        etat->setText(bascule->isChecked() ? QStringLiteral("✔") : QStringLiteral("⊘"));
        etat->setStyleSheet(QStringLiteral("color: %1;").arg(
            (bascule->isChecked() ? roleCouleur(t, RoleCouleur::succes).texte : t.texte).name()));
    };
    if (etat) suivreTheme(etat, colorer);
    // The mark depends on the theme and on the switch, so it is painted from both sides: by the
    // theme follower above and by this step. The box must be set first, because `colorer` reads
    // isChecked() and not the record.
    _aLaMaj([bascule, etat, champ, colorer](const TicketPrinterConfig& r) {
        const QSignalBlocker b(bascule);
        bascule->setChecked(r.*champ);
        if (etat) colorer(AppTheme::courant());
    });
    return ligne;
}

// The body lives in this source file while pages elsewhere call it, so a value type works only if
// it is instantiated explicitly at the end of the file; a new type without such a line fails at
// link time. `tuiles` picks the kind of button, `colonne` the vertical layout, and `colonne` wins
// over the tiles' side by side layout.
template <class T>
QWidget* ImpressionTicketTab::_choix(const QString& nom, const QList<std::pair<QString, T>>& choix,
                                     T TicketPrinterConfig::*champ, bool tuiles, bool colonne)
{
    auto* zone = new QWidget;
    zone->setObjectName(nom);
    QLayout* l = nullptr;
    if (colonne) {
        l = new QVBoxLayout(zone);
    } else if (tuiles) {
        l = new QHBoxLayout(zone); // tiles side by side, sharing the width
    } else {
        l = new DispositionFlux(zone, 16, 8);
    }
    l->setContentsMargins(0, 0, 0, 0);
    for (const auto& [libelle, valeur] : choix) {
        QAbstractButton* b = nullptr;
        if (tuiles) {
            auto* tuile = new QPushButton(libelle, zone);
            tuile->setCheckable(true);
            tuile->setMinimumHeight(44);
            // Selected: the accent's border and tint; else a plain border and grey text.
            suivreTheme(tuile, [tuile](const AppTheme& t) {
                QColor teinte = t.primaire;
                teinte.setAlphaF(0.10);
                // The selected look sits in the :checked rule, so the redraw only has to set the
                // checked state; the style itself changes with the theme alone.
                tuile->setStyleSheet(
                    QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; color: %2; "
                                   "padding: 6px 10px; } QPushButton:checked { border: 2px solid %3; "
                                   "background: %4; color: %5; font-weight: bold; }")
                        .arg(t.bordure.name(), t.texteSecondaire.name(), t.primaire.name(),
                             teinte.name(QColor::HexArgb), t.texte.name()));
            });
            b = tuile;
        } else {
            b = new QRadioButton(libelle, zone);
        }
        b->setAutoExclusive(false); // a stored value outside the choices selects none
        l->addWidget(b);
        // The lambdas below outlive the list passed by the caller, so they capture this copy and
        // not the loop's reference into it.
        const T v = valeur;
        // Without auto-exclusion a click on the selected button unchecks it. Writing the same
        // value and redrawing checks it again: clicking "80" when the record holds "80" leaves
        // "80" stored and shown. The redraw also unchecks the button chosen before.
        connect(b, &QAbstractButton::clicked, this, [this, champ, v] {
            if (!reglages_) return;
            (*reglages_).*champ = v;
            _maj();
        });
        _aLaMaj([b, champ, v](const TicketPrinterConfig& r) {
            const QSignalBlocker bloque(b);
            b->setChecked(r.*champ == v);
        });
    }
    return zone;
}

// The port names of the last scan; a stored port outside them stays in the record and the
// hint shows.
QWidget* ImpressionTicketTab::_selecteurPort(const QString& nom, QString TicketPrinterConfig::*champ)
{
    auto* ligne = new QWidget;
    auto* l = new QHBoxLayout(ligne);
    l->setContentsMargins(0, 0, 0, 0);
    auto* liste = new QComboBox(ligne);
    liste->setObjectName(nom);
    liste->setPlaceholderText(QStringLiteral("Sélectionner un port COM"));
    l->addWidget(liste, 1);
    QPushButton* scanner =
        _bouton(nom + QStringLiteral("Scanner"), QStringLiteral("Scanner"), Operation::portsCom, QStringLiteral("…"));
    connect(scanner, &QPushButton::clicked, this, [this] { _scannerPortsCom(); });
    l->addWidget(scanner);
    // `activated` reports a choice made by the user, not the setCurrentIndex() of the redraw, so a
    // stored port missing from the list is not wiped by merely showing the page.
    connect(liste, &QComboBox::activated, this, [this, liste, champ](int i) {
        if (!reglages_) return;
        (*reglages_).*champ = i >= 0 ? liste->itemText(i) : QString();
        _maj();
    });
    _aLaMaj([this, liste, champ](const TicketPrinterConfig& r) {
        const QSignalBlocker b(liste);
        QStringList actuels;
        for (int i = 0; i < liste->count(); ++i) actuels << liste->itemText(i);
        // The items are rebuilt only when they differ from ports_, so a redraw caused by another
        // control leaves the list alone.
        if (actuels != ports_) {
            liste->clear();
            liste->addItems(ports_);
        }
        // indexOf() gives -1 for a port that was not found, which selects nothing. With ports_
        // holding COM3 and COM5, a stored COM5 selects index 1 and a stored COM9 gives -1.
        liste->setCurrentIndex(int(ports_.indexOf(r.*champ)));
    });
    return ligne;
}

// Steps a number by one between `min` and `max`. The inner names "moins", "valeur" and "plus" are
// the same in every stepper, so look them up under the zone named `nom`.
QWidget* ImpressionTicketTab::_stepper(const QString& nom, const QString& libelle, double TicketPrinterConfig::*champ,
                                       int min, int max)
{
    auto* zone = new QWidget;
    zone->setObjectName(nom);
    auto* l = new QVBoxLayout(zone);
    l->setContentsMargins(0, 0, 0, 0);
    auto* titre = new QLabel(libelle, zone);
    titre->setWordWrap(true);
    l->addWidget(titre);
    auto* boite = new QFrame(zone);
    boite->setFrameShape(QFrame::StyledPanel);
    boite->setFixedHeight(42);
    auto* lb = new QHBoxLayout(boite);
    lb->setContentsMargins(4, 2, 4, 2);
    auto* moins = new QPushButton(QStringLiteral("−"), boite);
    moins->setObjectName(QStringLiteral("moins"));
    auto* valeur = new QLabel(boite);
    valeur->setObjectName(QStringLiteral("valeur"));
    valeur->setAlignment(Qt::AlignCenter);
    auto* plus = new QPushButton(QStringLiteral("+"), boite);
    plus->setObjectName(QStringLiteral("plus"));
    for (QPushButton* b : {moins, plus}) b->setFixedWidth(36);
    lb->addWidget(moins);
    lb->addWidget(valeur, 1);
    lb->addWidget(plus);
    l->addWidget(boite);
    // No range check is made here: the limits hold because the redraw disables the button that
    // would cross them.
    auto pas = [this, champ](double delta) {
        if (!reglages_) return;
        (*reglages_).*champ += delta;
        _maj();
    };
    connect(moins, &QPushButton::clicked, this, [pas] { pas(-1); });
    connect(plus, &QPushButton::clicked, this, [pas] { pas(1); });
    _aLaMaj([=](const TicketPrinterConfig& r) {
        const double v = r.*champ;
        // The text is rounded to a whole number while the record keeps its fraction.
        valeur->setText(QString::number(v, 'f', 0));
        // With limits 6 and 14, a value of 14 disables plus since 15 is above 14, and 6 disables
        // minus. A stored 20 is not clamped: plus is off and minus walks it back down.
        moins->setEnabled(v - 1 >= min);
        plus->setEnabled(v + 1 <= max);
    });
    return zone;
}

// No redraw step and no write to the record are set up here, so typed text reaches the record only
// when the class copies its fields. With `dans` null the caller must place the field, and
// `libelle` then serves as accessible name only.
QLineEdit* ImpressionTicketTab::_champ(const QString& nom, const QString& libelle, const QString& indication,
                                       QVBoxLayout* dans)
{
    auto* champ = new QLineEdit;
    champ->setObjectName(nom);
    champ->setPlaceholderText(indication);
    champ->setAccessibleName(libelle);
    if (dans) {
        if (!libelle.isEmpty()) dans->addWidget(new QLabel(libelle));
        dans->addWidget(champ);
    }
    return champ;
}

// Creates a button and files it under its operation, so that code knowing only the operation can
// find the button and its two texts. The progress ring starts hidden.
QPushButton* ImpressionTicketTab::_bouton(const QString& nom, const QString& texte, Operation op,
                                          const QString& texteOccupe)
{
    auto* b = new QPushButton(texte);
    b->setObjectName(nom);
    b->setMinimumHeight(op == Operation::portsCom ? 0 : 44);
    auto* l = new QHBoxLayout(b);
    l->setContentsMargins(8, 0, 8, 0);
    auto* anneau = new AnneauProgression(14, AppTheme::courant().primaire, b);
    anneau->hide();
    l->addWidget(anneau, 0, Qt::AlignVCenter);
    l->addStretch();
    // The operation's value is the index into arrays of ten, matching the ten enumerators; adding
    // an operation means enlarging those arrays too. Several buttons may share one operation.
    boutons_[size_t(op)] << b;
    // There is one pair of texts per operation and the last call wins, so buttons sharing an
    // operation must be given the same texts.
    textesBoutons_[size_t(op)] = texte;
    textesOccupes_[size_t(op)] = texteOccupe;
    return b;
}

QLabel* ImpressionTicketTab::_note(const QString& texte)
{
    auto* l = new QLabel(texte);
    l->setWordWrap(true);
    l->setProperty("role", "secondaire");
    return l;
}

// The box comes back without text, which the caller sets. `verte` picks the success colour,
// otherwise the warning colour.
QLabel* ImpressionTicketTab::_boiteInfo(const QString& nom, bool verte)
{
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setWordWrap(true);
    libelleBrut(l);
    suivreTheme(l, [l, verte](const AppTheme& t) {
        const QColor c = verte ? t.succes : t.attention;
        QColor fond = c;
        fond.setAlphaF(0.12);
        // %1 appears twice in the style and both places are replaced, giving text and border the
        // same colour; the background is the base colour at 12% opacity.
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %1; "
                                        "border-radius: 8px; padding: 8px; }")
                             .arg(t.lisible(c).name(), fond.name(QColor::HexArgb)));
    });
    return l;
}

// The kinds of choice the pages offer.
template QWidget* ImpressionTicketTab::_choix<QString>(const QString&, const QList<std::pair<QString, QString>>&,
                                                       QString TicketPrinterConfig::*, bool, bool);
template QWidget* ImpressionTicketTab::_choix<int>(const QString&, const QList<std::pair<QString, int>>&,
                                                   int TicketPrinterConfig::*, bool, bool);
template QWidget* ImpressionTicketTab::_choix<bool>(const QString&, const QList<std::pair<QString, bool>>&,
                                                    bool TicketPrinterConfig::*, bool, bool);
