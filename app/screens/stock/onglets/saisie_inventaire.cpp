#include "screens/stock/onglets/saisie_inventaire.h"

#include "core/utils/responsive.h"
#include "core/utils/tache.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int largeurBouton = 24;

QRect zoneBouton(const QRect& cellule)
{
    return QRect(cellule.right() - largeurBouton - 2, cellule.center().y() - largeurBouton / 2, largeurBouton,
                 largeurBouton);
}

} // namespace

SaisieChamp::SaisieChamp(bool enregistrement, int largeur, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setFixedWidth(largeur);
    auto* rangee = new QHBoxLayout(this);
    rangee->setContentsMargins(0, 0, 0, 0);
    rangee->setSpacing(4);
    champ_ = new QLineEdit;
    champ_->setObjectName(QStringLiteral("champCompte"));
    // Digits and decimal points only: anything else typed or pasted is dropped.
    champ_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), champ_));
    champ_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    champ_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #d0d0d0; border-radius: 4px; padding: 1px 3px; }"));
    rangee->addWidget(champ_, 1);
    bouton_ = new QToolButton;
    bouton_->setObjectName(QStringLiteral("boutonValider"));
    bouton_->setText(QStringLiteral("✓"));
    bouton_->setMinimumSize(largeurBouton, largeurBouton);
    bouton_->setStyleSheet(QStringLiteral("QToolButton { color: #2e7d32; font-weight: bold; border: none; }"));
    progression_ = new QProgressBar;
    progression_->setRange(0, 0);
    progression_->setFixedSize(20, 20);
    progression_->setTextVisible(false);
    rangee->addWidget(bouton_);
    rangee->addWidget(progression_);
    bouton_->setVisible(!enregistrement);
    progression_->setVisible(enregistrement);
    connect(bouton_, &QToolButton::clicked, this, &SaisieChamp::valider);
}

DelegueSaisie::DelegueSaisie(std::function<void(int)> enregistrer, QObject* parent)
    : QStyledItemDelegate(parent), enregistrer_(std::move(enregistrer))
{
}

QWidget* DelegueSaisie::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(ModeleSaisieInventaire::ChampRole).toBool()) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editeur = new SaisieChamp(false, option.rect.width(), parent);
    const int ligneId = index.data(ModeleSaisieInventaire::LigneIdRole).toInt();
    auto* modele = const_cast<QAbstractItemModel*>(index.model());
    QPersistentModelIndex persistant(index);
    connect(editeur, &SaisieChamp::valider, this, [this, editeur, modele, persistant, ligneId] {
        if (persistant.isValid()) setModelData(editeur, modele, persistant);
        enregistrer_(ligneId);
    });
    return editeur;
}

void DelegueSaisie::setEditorData(QWidget* editeur, const QModelIndex& index) const
{
    if (auto* s = qobject_cast<SaisieChamp*>(editeur)) {
        s->champ()->setText(index.data(Qt::EditRole).toString());
        s->champ()->setFocus();
        return;
    }
    QStyledItemDelegate::setEditorData(editeur, index);
}

void DelegueSaisie::setModelData(QWidget* editeur, QAbstractItemModel* modele, const QModelIndex& index) const
{
    if (auto* s = qobject_cast<SaisieChamp*>(editeur)) {
        modele->setData(index, s->champ()->text());
        return;
    }
    QStyledItemDelegate::setModelData(editeur, modele, index);
}

void DelegueSaisie::updateEditorGeometry(QWidget* editeur, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editeur->setGeometry(option.rect.adjusted(2, 2, -2, -2));
}

void DelegueSaisie::paint(QPainter* peintre, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(ModeleSaisieInventaire::ChampRole).toBool()) {
        QStyleOptionViewItem o = option;
        o.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(peintre, o, index);
        return;
    }
    const QVariant fond = index.data(Qt::BackgroundRole);
    if (fond.isValid()) peintre->fillRect(option.rect, fond.value<QColor>());
    const QRect bouton = zoneBouton(option.rect);
    const QRect champ(option.rect.left() + 2, option.rect.top() + 3, bouton.left() - option.rect.left() - 6,
                      option.rect.height() - 6);
    peintre->save();
    peintre->setRenderHint(QPainter::Antialiasing);
    peintre->setPen(QColor(0xd0, 0xd0, 0xd0));
    peintre->setBrush(option.palette.base());
    peintre->drawRoundedRect(champ, 4, 4);
    peintre->setPen(option.palette.text().color());
    peintre->drawText(champ.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    if (index.data(ModeleSaisieInventaire::EnregistrementRole).toBool()) {
        peintre->setPen(QPen(QColor(46, 125, 50), 2));
        peintre->setBrush(Qt::NoBrush);
        peintre->drawArc(bouton.adjusted(4, 4, -4, -4), 90 * 16, 270 * 16);
    } else {
        QFont f = peintre->font();
        f.setBold(true);
        peintre->setFont(f);
        peintre->setPen(QColor(46, 125, 50));
        peintre->drawText(bouton, Qt::AlignCenter, QStringLiteral("✓"));
    }
    peintre->restore();
}

bool DelegueSaisie::editorEvent(QEvent* evenement, QAbstractItemModel* modele, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (index.data(ModeleSaisieInventaire::ChampRole).toBool() && evenement->type() == QEvent::MouseButtonRelease) {
        const auto* souris = static_cast<QMouseEvent*>(evenement);
        if (zoneBouton(option.rect).contains(souris->position().toPoint())) {
            if (!index.data(ModeleSaisieInventaire::EnregistrementRole).toBool())
                enregistrer_(index.data(ModeleSaisieInventaire::LigneIdRole).toInt());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(evenement, modele, option, index);
}

SaisieInventaire::SaisieInventaire(const StockInventaire& inventaire, Enregistrement enregistrer,
                                   std::function<void()> fermer, QWidget* parent)
    : QDialog(parent), enregistrer_(std::move(enregistrer)), fermer_(std::move(fermer))
{
    setModal(true);
    setObjectName(QStringLiteral("saisieInventaire"));
    modele_ = new ModeleSaisieInventaire(inventaire, this);
    const QString stock = modele_->estMagasin() ? QStringLiteral("Magasin") : QStringLiteral("Boutique");
    setWindowTitle(QStringLiteral("Saisie inventaire — ") + stock);

    auto* racine = new QVBoxLayout(this);
    auto* titre = new QHBoxLayout;
    auto* libelle = new QLabel(QStringLiteral("Saisie inventaire — ") + stock);
    QFont ft = libelle->font();
    ft.setPointSizeF(ft.pointSizeF() * 1.2);
    ft.setBold(true);
    libelle->setFont(ft);
    titre->addWidget(libelle, 1);
    auto* croix = new QToolButton;
    croix->setObjectName(QStringLiteral("boutonCroix"));
    croix->setText(QStringLiteral("✕"));
    connect(croix, &QToolButton::clicked, this, &SaisieInventaire::reject);
    titre->addWidget(croix);
    racine->addLayout(titre);

    auto* filtres = new QHBoxLayout;
    recherche_ = new QLineEdit;
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un produit…"));
    recherche_->setFixedWidth(200);
    categorie_ = new QLineEdit;
    categorie_->setPlaceholderText(QStringLiteral("Catégorie…"));
    categorie_->setFixedWidth(160);
    etage_ = new QLineEdit;
    etage_->setPlaceholderText(QStringLiteral("Étage (") + stock + QStringLiteral(")…"));
    etage_->setFixedWidth(160);
    for (QLineEdit* f : {recherche_, categorie_, etage_}) {
        filtres->addWidget(f);
        connect(f, &QLineEdit::textChanged, this, &SaisieInventaire::_majFiltres);
    }
    filtres->addStretch();
    racine->addLayout(filtres);

    auto* tri = new QHBoxLayout;
    tri->addWidget(new QLabel(QStringLiteral("Trier par :")));
    chips_ = new QButtonGroup(this);
    const QList<QPair<QString, QString>> ordres = {{QStringLiteral("Ordre alphabétique"), QStringLiteral("alpha")},
                                                   {QStringLiteral("Catégorie"), QStringLiteral("categorie")},
                                                   {QStringLiteral("Étage"), QStringLiteral("etage")}};
    for (const auto& [texte, cle] : ordres) {
        auto* chip = new QPushButton(texte);
        chip->setCheckable(true);
        chip->setChecked(cle == modele_->tri());
        chip->setProperty("tri", cle);
        chips_->addButton(chip);
        tri->addWidget(chip);
    }
    tri->addStretch();
    connect(chips_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
        vue_->setCurrentIndex({});
        modele_->setTri(b->property("tri").toString());
        vide_->setVisible(modele_->rowCount() == 0);
    });
    racine->addLayout(tri);

    vue_ = new QTableView;
    vue_->setObjectName(QStringLiteral("lignesSaisie"));
    vue_->setModel(modele_);
    vue_->setItemDelegate(new DelegueSaisie([this](int id) { saveLigne(id); }, vue_));
    vue_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    vue_->setSelectionMode(QAbstractItemView::NoSelection);
    vue_->setShowGrid(false);
    vue_->verticalHeader()->hide();
    vue_->verticalHeader()->setDefaultSectionSize(36);
    vue_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* entete = vue_->horizontalHeader();
    entete->setSectionResizeMode(ModeleSaisieInventaire::Produit, QHeaderView::Stretch);
    entete->setSectionResizeMode(ModeleSaisieInventaire::Systeme, QHeaderView::Fixed);
    entete->setSectionResizeMode(ModeleSaisieInventaire::Compte, QHeaderView::Fixed);
    entete->setSectionResizeMode(ModeleSaisieInventaire::Ecart, QHeaderView::Fixed);
    entete->resizeSection(ModeleSaisieInventaire::Systeme, 90);
    entete->resizeSection(ModeleSaisieInventaire::Compte, 100);
    entete->resizeSection(ModeleSaisieInventaire::Ecart, 70);
    racine->addWidget(vue_, 1);
    vide_ = new QLabel(QStringLiteral("Aucun produit ne correspond à la recherche"));
    vide_->setAlignment(Qt::AlignCenter);
    vide_->setVisible(modele_->rowCount() == 0);
    racine->addWidget(vide_);

    auto* pied = new QHBoxLayout;
    progression_ = new QLabel;
    progression_->setObjectName(QStringLiteral("progressionSaisie"));
    pied->addWidget(progression_, 1);
    auto* fermerBouton = new QPushButton(QStringLiteral("Fermer"));
    fermerBouton->setObjectName(QStringLiteral("boutonFermer"));
    connect(fermerBouton, &QPushButton::clicked, this, &SaisieInventaire::reject);
    pied->addWidget(fermerBouton);
    racine->addLayout(pied);
    _majProgression();
    _appliquerDisposition();
}

void SaisieInventaire::showEvent(QShowEvent* evenement)
{
    _appliquerDisposition();
    QDialog::showEvent(evenement);
}

void SaisieInventaire::_appliquerDisposition()
{
    const QWidget* fenetre = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize dispo = fenetre ? fenetre->size() - QSize(48, 48) : QSize(1000, 800);
    etroit_ = dispo.width() < 700;
    vue_->horizontalHeader()->setVisible(!etroit_);
    vue_->setColumnHidden(ModeleSaisieInventaire::Systeme, false);
    for (QLineEdit* f : {recherche_, categorie_, etage_}) {
        if (etroit_)
            f->setMaximumWidth(QWIDGETSIZE_MAX), f->setMinimumWidth(0);
    }
    if (etroit_)
        resize(dispo);
    else
        resize(int(responsiveDialogWidth(parentWidget(), 600)), 640);
}

void SaisieInventaire::_majFiltres()
{
    vue_->setCurrentIndex({});
    modele_->setFiltres(recherche_->text(), categorie_->text(), etage_->text());
    vide_->setVisible(modele_->rowCount() == 0);
}

void SaisieInventaire::_majProgression()
{
    progression_->setText(QString::number(modele_->nbSaisies()) + QStringLiteral("/") +
                          QString::number(modele_->nbLignes()) + QStringLiteral(" produit(s) saisi(s)"));
}

void SaisieInventaire::saveLigne(int ligneId)
{
    if (ferme_ || modele_->enregistrement(ligneId)) return;
    const std::optional<double> quantite = compte_inventaire::lire(modele_->texte(ligneId));
    if (!quantite) return;
    // The field in edition keeps its own widget: close it so the row shows its saving mark.
    const int rangee = modele_->rangeeDe(ligneId);
    if (rangee >= 0 && vue_->currentIndex().row() == rangee) vue_->setCurrentIndex({});
    modele_->setEnregistrement(ligneId, true);
    Enregistrement f = enregistrer_;
    const double q = *quantite;
    lancerTache(
        this, [f, ligneId, q] { return f(ligneId, q); },
        [this, ligneId, q](std::optional<double> ecart) {
            if (ferme_) return;
            modele_->setEnregistrement(ligneId, false);
            if (ecart) modele_->setCompte(ligneId, q);
            _majProgression();
        },
        [this, ligneId](const QString&) {
            // A failed save only clears its mark: the typed text stays, nothing is shown.
            if (ferme_) return;
            modele_->setEnregistrement(ligneId, false);
        });
}

void SaisieInventaire::reject()
{
    // Escape, the cross and "Fermer" all end through the close function.
    if (ferme_) return;
    ferme_ = true;
    if (fermer_) fermer_();
}
