/*
 * Builds the entry strip once, then switches between two states, a product shown or none, by
 * rewriting the same widgets. Actions leave through the callbacks in the options, each tested
 * before its call, so an unset one does nothing. Price and quantity stay raw text here: an edit of
 * either runs majTotal, which hands both texts to totalLigne and shows the string it returns. The
 * arrangement is independent of that state: a resize picks row or column, and disposer rebuilds
 * the layouts around the existing widgets.
 */
#include "screens/vente/saisie_rapide.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/detecteur_scanner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Compared with >= in resizeEvent: a width of 700 gives the row, 699 the column.
constexpr int largeurDeuxLignes = 700;

QLineEdit* champNombre(QWidget* parent, const char* nom)
{
    auto* champ = new QLineEdit(parent);
    champ->setObjectName(QString::fromLatin1(nom));
    // Limits typing to digits, dot, comma and space, and lets the field be emptied. The form of
    // the number is not checked: "1,,2" passes, so the code that reads the text has to cope with
    // it.
    champ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9., ]*")), champ));
    champ->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return champ;
}

} // namespace

SaisieRapide::SaisieRapide(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("saisieRapide"));
    nom_ = new QLabel(this);
    nom_->setObjectName(QStringLiteral("produitSaisie"));
    nom_->setTextFormat(Qt::PlainText);
    nom_->setMinimumWidth(80);
    // With its size hint ignored, a long product name cannot widen the strip: the label takes the
    // width left over, down to the minimum of 80.
    nom_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    prixBloc_ = new QWidget(this);
    auto* prixLigne = new QHBoxLayout(prixBloc_);
    prixLigne->setContentsMargins(0, 0, 0, 0);
    prixLigne->setSpacing(4);
    prix_ = champNombre(prixBloc_, "prixSaisie");
    prix_->setPlaceholderText(QStringLiteral("Prix U."));
    prix_->setAlignment(Qt::AlignRight);
    auto* devise = new QLabel(QStringLiteral("FCFA"), prixBloc_);
    devise->setProperty("role", "secondaire");
    prixLigne->addWidget(prix_, 1);
    prixLigne->addWidget(devise);

    quantite_ = champNombre(this, "quantiteSaisie");
    quantite_->setAlignment(Qt::AlignCenter);
    peser_ = new QPushButton(QStringLiteral("Peser"), this);
    peser_->setObjectName(QStringLiteral("boutonPeser"));
    total_ = new QLabel(QStringLiteral("—"), this);
    total_->setObjectName(QStringLiteral("totalSaisie"));
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont gras = total_->font();
    gras.setBold(true);
    total_->setFont(gras);
    ajouter_ = new QPushButton(QStringLiteral("+  Ajouter"), this);
    ajouter_->setObjectName(QStringLiteral("boutonAjouter"));
    ajouter_->setProperty("plein", true);
    erreurPrix_ = new QLabel(this);
    erreurPrix_->setObjectName(QStringLiteral("erreurPrix"));
    erreurPrix_->setProperty("role", "erreurChamp");
    erreurPrix_->hide();

    connect(ajouter_, &QPushButton::clicked, this, [this] {
        if (options_.ajouter) options_.ajouter();
    });
    connect(quantite_, &QLineEdit::returnPressed, this, [this] {
        if (options_.ajouter) options_.ajouter();
    });
    connect(peser_, &QPushButton::clicked, this, [this] {
        if (options_.peser) options_.peser();
    });
    // The text is put back before the callback runs, so a callback that shows another product and
    // sets its quantity is not overwritten afterwards.
    new DetecteurScanner(quantite_, [this](const QString& code, const QString& texteAvant) {
        quantite_->setText(texteAvant);
        if (options_.codeScanne) options_.codeScanne(code);
    });
    connect(quantite_, &QLineEdit::textChanged, this, &SaisieRapide::majTotal);
    // An edit of the price removes the error shown on it. An error must therefore be set after the
    // price text, not before.
    connect(prix_, &QLineEdit::textChanged, this, [this] {
        setErreurPrix({});
        majTotal();
    });
    effacer();
    // Starts as a row so that the widgets have a layout at once; a resize event corrects it when
    // the strip is narrower.
    disposer(true);
}

void SaisieRapide::afficherProduit(const QString& nom, const QString& prix, bool parColis, bool peser)
{
    // Set before the fields are filled: the setText calls below already reach majTotal through
    // textChanged, and it shows a dash while this flag is false.
    produit_ = true;
    peserVisible_ = peser;
    nom_->setText(nom);
    nom_->setStyleSheet(QString());
    QFont f = nom_->font();
    f.setItalic(false);
    f.setBold(true);
    nom_->setFont(f);
    quantite_->setPlaceholderText(parColis ? QStringLiteral("Qté (colis)") : QStringLiteral("Quantité"));
    prix_->setText(prix);
    quantite_->setText(QStringLiteral("1"));
    peser_->setVisible(peser);
    ajouter_->setEnabled(true);
    setErreurPrix({});
    // Called outright because textChanged stays silent when a text does not change. Coming from
    // the empty state with a product without a price, quantity is already "1" and price already
    // empty, so no signal would replace the dash.
    majTotal();
}

void SaisieRapide::effacer()
{
    // Dropped first, so the totals set off by the texts below end in a dash without asking
    // totalLigne.
    produit_ = false;
    peserVisible_ = false;
    nom_->setText(QStringLiteral("← Cliquer sur un produit"));
    nom_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::courant().texteSecondaire.name()));
    QFont f = nom_->font();
    f.setItalic(true);
    f.setBold(false);
    nom_->setFont(f);
    quantite_->setPlaceholderText(QStringLiteral("Quantité"));
    quantite_->setText(QStringLiteral("1"));
    prix_->clear();
    peser_->hide();
    ajouter_->setEnabled(false);
    setErreurPrix({});
    majTotal();
}

// The weigh button is closed while a weighing runs, so a second click cannot start another. The
// caller must pass false when it ends, failure included: neither effacer nor afficherProduit
// resets this text or reopens the button.
void SaisieRapide::setPesageEnCours(bool enCours)
{
    peser_->setText(enCours ? QStringLiteral("…") : QStringLiteral("Peser"));
    peser_->setEnabled(!enCours);
}

void SaisieRapide::setErreurPrix(const QString& message)
{
    erreurPrix_->setText(message);
    erreurPrix_->setVisible(!message.isEmpty());
    // An empty style sheet gives the field back to the application's style.
    prix_->setStyleSheet(message.isEmpty() ? QString()
                                           : QStringLiteral("border-color: %1;").arg(AppTheme::courant().erreur.name()));
}

void SaisieRapide::majTotal()
{
    if (!produit_ || !options_.totalLigne) {
        total_->setText(QStringLiteral("—"));
        return;
    }
    total_->setText(options_.totalLigne(quantite_->text(), prix_->text()));
}

void SaisieRapide::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    disposer(evenement->size().width() >= largeurDeuxLignes);
}

void SaisieRapide::disposer(bool large)
{
    // disposition_ starts at -1, equal to neither 0 nor 1, so the first call builds a layout
    // whatever it is given. After that, resizing within one range stops here.
    if (disposition_ == int(large)) return;
    disposition_ = int(large);
    // A widget holds one layout at a time, so the old one goes before the new one is set. The
    // widgets survive it because they belong to this strip; on the first call there is nothing to
    // delete.
    delete layout();
    if (large) {
        auto* ligne = new QHBoxLayout;
        ligne->setContentsMargins(12, 6, 12, 6);
        ligne->setSpacing(8);
        prixBloc_->setFixedWidth(110 + 40);
        quantite_->setFixedWidth(80);
        total_->setFixedWidth(130);
        ligne->addWidget(nom_, 4);
        ligne->addWidget(prixBloc_);
        ligne->addWidget(quantite_);
        ligne->addWidget(peser_);
        ligne->addWidget(total_);
        ligne->addWidget(ajouter_);
        auto* colonne = new QVBoxLayout(this);
        colonne->setContentsMargins(0, 0, 0, 0);
        colonne->setSpacing(0);
        colonne->addLayout(ligne);
        colonne->addWidget(erreurPrix_, 0, Qt::AlignRight);
        setMinimumHeight(60);
    } else {
        // Undoes the fixed widths of the row. setFixedWidth sets minimum and maximum alike, so
        // both are released before the three parts can share the line.
        prixBloc_->setMinimumWidth(0);
        prixBloc_->setMaximumWidth(QWIDGETSIZE_MAX);
        quantite_->setMinimumWidth(0);
        quantite_->setMaximumWidth(QWIDGETSIZE_MAX);
        total_->setMinimumWidth(0);
        total_->setMaximumWidth(QWIDGETSIZE_MAX);
        auto* colonne = new QVBoxLayout(this);
        colonne->setContentsMargins(12, 6, 12, 6);
        colonne->setSpacing(6);
        colonne->addWidget(nom_);
        auto* ligne = new QHBoxLayout;
        ligne->addWidget(prixBloc_, 1);
        ligne->addWidget(quantite_, 1);
        ligne->addWidget(total_, 1);
        colonne->addLayout(ligne);
        colonne->addWidget(erreurPrix_);
        colonne->addWidget(peser_);
        colonne->addWidget(ajouter_);
        setMinimumHeight(0);
    }
    // Restored from what the last product asked for, whichever arrangement was just built.
    peser_->setVisible(peserVisible_);
}
