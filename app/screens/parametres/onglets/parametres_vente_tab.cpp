#include "screens/parametres/onglets/parametres_vente_tab.h"

#include "screens/parametres/onglets/section_parametres.h"
#include "screens/shared/snack_bar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString aidePaiement = QStringLiteral(
    "Si désactivé, ce moyen de paiement disparaît partout où le client paie la boutique (vente, avoir, "
    "versement, encaissement, dépenses caisse).");

// A block of rows shown or hidden together with the control it depends on.
QWidget* blocLignes(QVBoxLayout* lignes, QVBoxLayout*& interieur)
{
    auto* bloc = new QWidget;
    interieur = new QVBoxLayout(bloc);
    interieur->setContentsMargins(0, 0, 0, 0);
    interieur->setSpacing(10);
    lignes->addWidget(bloc);
    return bloc;
}

} // namespace

ParametresVenteTab::ParametresVenteTab(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent)
    : QWidget(parent), configCourante_(std::move(configCourante)), sauvegarder_(std::move(sauvegarder))
{
    setObjectName(QStringLiteral("parametresVenteTab"));
    const ConfigCave c = configCourante_();
    modeVenteCaisseActif_ = c.modeVenteCaisseActif;
    routageCaisse_ = c.routageCaisse;
    avoirMonnaieIllimite_ = c.avoirMonnaieValiditeValeur < 1;
    avoirMonnaieUnite_ = c.avoirMonnaieValiditeUnite;
    remiseActivee_ = c.remiseActivee;
    mobileMoneyActif_ = c.mobileMoneyActif;
    carteActif_ = c.carteActif;
    venteEnLotActivee_ = c.venteEnLotActivee;
    venteEnLotVisiblePour_ = c.venteEnLotVisiblePour;
    venteEnLotCocheParDefaut_ = c.venteEnLotCocheParDefaut;
    venteEnLotProduitsSansColis_ = c.venteEnLotProduitsSansColis;
    affichageStockType_ = c.affichageStockType;
    autoriserVenteStockReserve_ = c.autoriserVenteStockReserve;
    affichageStockReserve_ = c.affichageStockReserve;

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    page_ = new PageParametres(this);
    racine->addWidget(page_);
    page_->ajouterGauche(_buildModeVenteCaisseSection());
    page_->ajouterGauche(_buildAvoirMonnaieSection());
    page_->ajouterGauche(_buildRemisesSection());
    page_->ajouterGauche(_buildMoyensPaiementSection());
    page_->ajouterDroite(_buildVenteEnLotSection());
    page_->ajouterDroite(_buildStockReserveSection());

    // The text fields start from the opening record too.
    avoirMonnaieValeurCtrl_->setText(avoirMonnaieIllimite_ ? QString() : QString::number(c.avoirMonnaieValiditeValeur));
    remisePctCtrl_->setText(c.remiseDefautPct > 0 ? texteDecimal(c.remiseDefautPct) : QString());

    bouton_ = new BoutonSave(this);
    connect(bouton_, &QPushButton::clicked, this, &ParametresVenteTab::_sauvegarder);
    page_->ajouterPied(bouton_);
    _majVisibilite();
}

bool ParametresVenteTab::deuxColonnes() const { return page_->deuxColonnes(); }

QCheckBox* ParametresVenteTab::_interrupteur(QVBoxLayout* lignes, const QString& titre, const QString& aide,
                                             const QString& nom, bool& valeur)
{
    QCheckBox* interrupteur = ajouterInterrupteur(lignes, titre, aide, nom);
    interrupteur->setChecked(valeur);
    connect(interrupteur, &QCheckBox::toggled, this, [this, &valeur](bool coche) {
        valeur = coche;
        _modifier();
    });
    return interrupteur;
}

QComboBox* ParametresVenteTab::_choix(QVBoxLayout* lignes, const QString& libelle, const QString& nom,
                                      const QList<std::pair<QString, QString>>& items, QString& valeur)
{
    QComboBox* choix = ajouterChoix(lignes, libelle, nom);
    remplirChoix(choix, items, valeur);
    connect(choix, &QComboBox::activated, this, [this, choix, &valeur](int i) {
        valeur = choix->itemData(i).toString();
        _modifier();
    });
    return choix;
}

QWidget* ParametresVenteTab::_buildModeVenteCaisseSection()
{
    auto* carte = new SectionCard(QStringLiteral("Mode Vente-Caisse"), Glyphe::caisse, SectionCard::Accent::primaire);
    QVBoxLayout* lignes = carte->lignes();
    _interrupteur(lignes, QStringLiteral("Activer le Mode Vente-Caisse"),
                  QStringLiteral("Les postes de vente créent des ventes en attente d'encaissement — le client se rend "
                                 "ensuite à une caisse pour payer. Sans ce mode (Mode vente directe), vendre et "
                                 "encaisser reste une seule opération, comme aujourd'hui."),
                  QStringLiteral("interrupteurModeVenteCaisse"), modeVenteCaisseActif_);

    QVBoxLayout* interieur = nullptr;
    routage_ = blocLignes(lignes, interieur);
    routage_->setObjectName(QStringLiteral("routageCaisse"));
    ajouterSeparateur(interieur);
    interieur->addWidget(new QLabel(QStringLiteral("Routage vers la caisse"), routage_));
    auto* rangee = new QHBoxLayout;
    rangee->setSpacing(0);
    segments_ = new QButtonGroup(routage_);
    // A stored routing that is neither segment selects none, and is saved as it stands
    // until one is chosen.
    const std::pair<const char*, QString> options[] = {{"Toutes les caisses", QStringLiteral("toutes")},
                                                       {"Le vendeur choisit", QStringLiteral("choisie")}};
    for (const auto& [texte, valeur] : options) {
        auto* segment = new QPushButton(QString::fromUtf8(texte), routage_);
        segment->setObjectName(QStringLiteral("segment_") + valeur);
        segment->setCheckable(true);
        segment->setChecked(routageCaisse_ == valeur);
        segments_->addButton(segment);
        rangee->addWidget(segment, 1);
        connect(segment, &QPushButton::clicked, this, [this, valeur = valeur] {
            routageCaisse_ = valeur;
            _modifier();
        });
    }
    interieur->addLayout(rangee);
    ajouterAide(interieur,
                QStringLiteral("La création des postes se fait dans l'onglet \"Poste de travail\"."));
    return carte;
}

QWidget* ParametresVenteTab::_buildAvoirMonnaieSection()
{
    auto* carte = new SectionCard(QStringLiteral("Avoirs clients"), Glyphe::personne, SectionCard::Accent::secondaire);
    QVBoxLayout* lignes = carte->lignes();
    ajouterAide(lignes, QStringLiteral("Durée de validité des avoirs (trop-perçu, remboursement transformé en crédit) — "
                                       "affichée sur le ticket remis au client."));
    auto* illimite = new QCheckBox(QStringLiteral("Durée illimitée"));
    illimite->setObjectName(QStringLiteral("caseDureeIllimitee"));
    illimite->setChecked(avoirMonnaieIllimite_);
    connect(illimite, &QCheckBox::toggled, this, [this](bool coche) {
        avoirMonnaieIllimite_ = coche;
        _modifier();
    });
    lignes->addWidget(illimite);

    // _champDuree: the number and its unit, shown while the duration is limited.
    duree_ = new QWidget;
    duree_->setObjectName(QStringLiteral("champDuree"));
    auto* h = new QHBoxLayout(duree_);
    h->setContentsMargins(0, 0, 0, 0);
    avoirMonnaieValeurCtrl_ = new QLineEdit(duree_);
    avoirMonnaieValeurCtrl_->setObjectName(QStringLiteral("avoirMonnaieValeur"));
    avoirMonnaieValeurCtrl_->setPlaceholderText(QStringLiteral("Nombre"));
    avoirMonnaieValeurCtrl_->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(avoirMonnaieValeurCtrl_, &QLineEdit::textEdited, this, &ParametresVenteTab::_modifier);
    h->addWidget(avoirMonnaieValeurCtrl_, 1);
    auto* unite = new QComboBox(duree_);
    unite->setObjectName(QStringLiteral("avoirMonnaieUnite"));
    unite->setAccessibleName(QStringLiteral("Unité"));
    remplirChoix(unite, {{QStringLiteral("Jours"), QStringLiteral("jours")}, {QStringLiteral("Mois"), QStringLiteral("mois")}},
                 avoirMonnaieUnite_);
    connect(unite, &QComboBox::activated, this, [this, unite](int i) {
        avoirMonnaieUnite_ = unite->itemData(i).toString();
        _modifier();
    });
    h->addWidget(unite, 1);
    lignes->addWidget(duree_);
    return carte;
}

QWidget* ParametresVenteTab::_buildRemisesSection()
{
    auto* carte = new SectionCard(QStringLiteral("Remises sur vente"), Glyphe::panier, SectionCard::Accent::succes);
    QVBoxLayout* lignes = carte->lignes();
    _interrupteur(lignes, QStringLiteral("Activer les remises sur vente"),
                  QStringLiteral("Affiche les champs remise (% et FCFA) dans l'écran de vente"),
                  QStringLiteral("interrupteurRemises"), remiseActivee_);

    QVBoxLayout* interieur = nullptr;
    remisePct_ = blocLignes(lignes, interieur);
    remisePct_->setObjectName(QStringLiteral("remiseParDefaut"));
    interieur->addWidget(new QLabel(QStringLiteral("Remise par défaut (%)"), remisePct_));
    auto* h = new QHBoxLayout;
    remisePctCtrl_ = new QLineEdit(remisePct_);
    remisePctCtrl_->setObjectName(QStringLiteral("remiseDefautPct"));
    remisePctCtrl_->setPlaceholderText(QStringLiteral("0"));
    remisePctCtrl_->setAlignment(Qt::AlignRight);
    remisePctCtrl_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    remisePctCtrl_->setFixedWidth(90);
    connect(remisePctCtrl_, &QLineEdit::textEdited, this, &ParametresVenteTab::_modifier);
    h->addWidget(remisePctCtrl_, 0, Qt::AlignTop);
    h->addWidget(new QLabel(QStringLiteral("%"), remisePct_), 0, Qt::AlignTop);
    auto* aide = new QLabel(QStringLiteral("Laisser vide ou à 0 pour ne pas pré-remplir — le caissier saisit la remise "
                                           "manuellement à chaque vente."),
                            remisePct_);
    aide->setWordWrap(true);
    aide->setProperty("role", "secondaire");
    h->addWidget(aide, 1);
    interieur->addLayout(h);
    return carte;
}

QWidget* ParametresVenteTab::_buildMoyensPaiementSection()
{
    auto* carte = new SectionCard(QStringLiteral("Moyens de paiement"), Glyphe::caisse, SectionCard::Accent::attention);
    QVBoxLayout* lignes = carte->lignes();
    _interrupteur(lignes, QStringLiteral("Mobile Money"), aidePaiement, QStringLiteral("interrupteurMobileMoney"),
                  mobileMoneyActif_);
    ajouterSeparateur(lignes);
    _interrupteur(lignes, QStringLiteral("Carte bancaire"), aidePaiement, QStringLiteral("interrupteurCarte"),
                  carteActif_);
    return carte;
}

QWidget* ParametresVenteTab::_buildVenteEnLotSection()
{
    auto* carte = new SectionCard(QStringLiteral("Vente en lot"), Glyphe::panier, SectionCard::Accent::primaire);
    QVBoxLayout* lignes = carte->lignes();
    _interrupteur(lignes, QStringLiteral("Activer la vente en lot"),
                  QStringLiteral("Affiche une case \"Vente en lot\" dans le formulaire de vente : la liste de produits "
                                 "bascule alors en prix/stock par lot (Qté/colis), selon le type du client."),
                  QStringLiteral("interrupteurVenteEnLot"), venteEnLotActivee_);

    QVBoxLayout* interieur = nullptr;
    lotDetails_ = blocLignes(lignes, interieur);
    lotDetails_->setObjectName(QStringLiteral("detailsVenteEnLot"));
    auto* paire = new QHBoxLayout;
    auto* gauche = new QVBoxLayout;
    auto* droite = new QVBoxLayout;
    paire->addLayout(gauche, 1);
    paire->addLayout(droite, 1);
    interieur->addLayout(paire);
    _choix(gauche, QStringLiteral("Visible pour"), QStringLiteral("venteEnLotVisiblePour"),
           {{QStringLiteral("Tous les clients"), QStringLiteral("tous")},
            {QStringLiteral("Client à compte uniquement"), QStringLiteral("compte")},
            {QStringLiteral("Grossiste uniquement"), QStringLiteral("grossiste")}},
           venteEnLotVisiblePour_);
    _choix(droite, QStringLiteral("Produits sans Qté/colis"), QStringLiteral("venteEnLotProduitsSansColis"),
           {{QStringLiteral("Afficher en unité"), QStringLiteral("unite")},
            {QStringLiteral("Griser le produit"), QStringLiteral("griser")}},
           venteEnLotProduitsSansColis_);
    _interrupteur(interieur, QStringLiteral("Cochée par défaut"),
                  QStringLiteral("La case \"Vente en lot\" démarre cochée à l'ouverture du formulaire."),
                  QStringLiteral("interrupteurLotCoche"), venteEnLotCocheParDefaut_);
    return carte;
}

QWidget* ParametresVenteTab::_buildStockReserveSection()
{
    auto* carte = new SectionCard(QStringLiteral("Stock réservé (ventes non livrées)"), Glyphe::chantier,
                                  SectionCard::Accent::erreur);
    QVBoxLayout* lignes = carte->lignes();
    ajouterAide(lignes, QStringLiteral("Une vente marquée \"Non livré\" laisse la marchandise en stock (elle n'est "
                                       "retirée qu'à la livraison réelle)."));
    _choix(lignes, QStringLiteral("Nombre affiché comme \"Stock\" dans le formulaire de vente"),
           QStringLiteral("affichageStockType"),
           {{QStringLiteral("Stock physique (total réel)"), QStringLiteral("physique")},
            {QStringLiteral("Stock vendable (physique moins réservé)"), QStringLiteral("vendable")}},
           affichageStockType_);
    _interrupteur(lignes, QStringLiteral("Autoriser la vente du stock réservé"),
                  QStringLiteral("Si activé, le stock réservé (vendu mais non livré) reste vendable — utile pour éviter "
                                 "la péremption. Si désactivé, il est exclu du stock vendable tant que la vente en "
                                 "attente n'est pas livrée (le vendeur est averti s'il tente de dépasser la part "
                                 "réellement vendable)."),
                  QStringLiteral("interrupteurVenteStockReserve"), autoriserVenteStockReserve_);

    QVBoxLayout* interieur = nullptr;
    reserveDetails_ = blocLignes(lignes, interieur);
    reserveDetails_->setObjectName(QStringLiteral("detailsStockReserve"));
    ajouterAide(interieur, QStringLiteral("Vente du stock réservé autorisée : le stock affiché redevient le total "
                                          "physique (rien n'est retiré) — ce réglage choisit comment signaler qu'une "
                                          "partie est déjà réservée par une vente en attente."));
    QComboBox* choix = _choix(interieur, QString(), QStringLiteral("affichageStockReserve"),
                              {{QStringLiteral("Colonne dédiée à côté du stock"), QStringLiteral("colonne")},
                               {QStringLiteral("Chiffre en exposant à côté du stock"), QStringLiteral("exposant")},
                               {QStringLiteral("Chiffre en indice à côté du stock"), QStringLiteral("indice")},
                               {QStringLiteral("Point coloré (détail au survol)"), QStringLiteral("point")}},
                              affichageStockReserve_);
    choix->setAccessibleName(QStringLiteral("Signalement du stock réservé"));
    return carte;
}

void ParametresVenteTab::_modifier()
{
    modifie_ = true;
    _majVisibilite();
}

// Rows that depend on a control follow it at once; a hidden control keeps its value, and
// that value is saved.
void ParametresVenteTab::_majVisibilite()
{
    routage_->setVisible(modeVenteCaisseActif_);
    duree_->setVisible(!avoirMonnaieIllimite_);
    remisePct_->setVisible(remiseActivee_);
    lotDetails_->setVisible(venteEnLotActivee_);
    reserveDetails_->setVisible(affichageStockType_ == QLatin1String("vendable") && autoriserVenteStockReserve_);
    bouton_->etat(enregistrement_, modifie_);
}

ConfigCave ParametresVenteTab::_buildConfig() const
{
    // Every field this tab does not edit, the single-cashier switch and the minimum stock
    // included, as the screen holds it now.
    ConfigCave c = configCourante_();
    c.modeVenteCaisseActif = modeVenteCaisseActif_;
    c.routageCaisse = routageCaisse_;
    c.avoirMonnaieValiditeValeur = avoirMonnaieIllimite_ ? 0 : lireEntier(avoirMonnaieValeurCtrl_->text()).value_or(0);
    c.avoirMonnaieValiditeUnite = avoirMonnaieUnite_;
    c.remiseActivee = remiseActivee_;
    c.remiseDefautPct = lireDecimal(remisePctCtrl_->text()).value_or(0);
    c.mobileMoneyActif = mobileMoneyActif_;
    c.carteActif = carteActif_;
    c.venteEnLotActivee = venteEnLotActivee_;
    c.venteEnLotVisiblePour = venteEnLotVisiblePour_;
    c.venteEnLotCocheParDefaut = venteEnLotCocheParDefaut_;
    c.venteEnLotProduitsSansColis = venteEnLotProduitsSansColis_;
    c.affichageStockType = affichageStockType_;
    c.autoriserVenteStockReserve = autoriserVenteStockReserve_;
    c.affichageStockReserve = affichageStockReserve_;
    return c;
}

void ParametresVenteTab::_sauvegarder()
{
    if (!modifie_ || enregistrement_) return;
    enregistrement_ = true;
    bouton_->etat(enregistrement_, modifie_);
    QPointer<ParametresVenteTab> moi(this);
    sauvegarder_(_buildConfig(), [moi](bool reussi) {
        if (!moi) return;
        moi->enregistrement_ = false;
        if (reussi) moi->modifie_ = false;
        moi->bouton_->etat(moi->enregistrement_, moi->modifie_);
        SnackBar::afficher(moi, reussi ? QStringLiteral("Paramètres enregistrés") : QStringLiteral("Erreur lors de l'enregistrement"),
                           reussi ? SnackBar::Type::succes : SnackBar::Type::erreur);
    });
}
