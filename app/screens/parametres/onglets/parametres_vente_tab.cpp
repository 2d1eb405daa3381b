/*
 * Builds the settings page for the sale rules and converts between a ConfigCave and the controls.
 * The constructor copies the record into members, each card builder creates its controls from
 * them, and the two text fields are filled last. Choices made later are written into the same
 * members, while the numbers stay in their fields until they are read. majVisibilite() derives
 * from the members which dependent blocks are shown, _valider() checks the number fields that are
 * in use, and _buildConfig() puts everything over the screen's current record. The builders must
 * run before these methods, which dereference the widgets they create.
 */
#include "screens/parametres/onglets/parametres_vente_tab.h"

#include "models/bornes_champs.h"
#include "screens/shared/vues_partagees.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString aidePaiement = QStringLiteral(
    "Si désactivé, ce moyen de paiement disparaît partout où le client paie la boutique (vente, avoir, "
    "versement, encaissement, dépenses caisse).");

// A block of rows shown or hidden together with the control it depends on.
QWidget* blocLignes(QVBoxLayout* lignes, QVBoxLayout*& interieur)
{
    // Hands back two things: the block, which the caller keeps for setVisible(), and through
    // `interieur` the layout to fill. Rows must go into `interieur`; a row added to `lignes` would
    // stay visible when the block is hidden. The margins are zero so that the inner rows line up
    // with those of the card.
    auto* bloc = new QWidget;
    interieur = new QVBoxLayout(bloc);
    interieur->setContentsMargins(0, 0, 0, 0);
    interieur->setSpacing(10);
    lignes->addWidget(bloc);
    return bloc;
}

} // namespace

ParametresVenteTab::ParametresVenteTab(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent)
    : OngletConfig(std::move(configCourante), std::move(sauvegarder), parent)
{
    setObjectName(QStringLiteral("parametresVenteTab"));
    const ConfigCave c = configActuelle();
    modeVenteCaisseActif_ = c.modeVenteCaisseActif;
    routageCaisse_ = c.routageCaisse;
    // A validity below 1 means no limit. A stored 0 ticks the box and leaves the number field
    // empty, and _buildConfig() writes 0 again; a stored 6 leaves the box clear and shows "6".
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

    // Members first, cards second: the builders take the initial state of their controls from the
    // members set above, and they create the fields that receive their text below.
    page()->ajouterGauche(_buildModeVenteCaisseSection());
    page()->ajouterGauche(_buildAvoirMonnaieSection());
    page()->ajouterGauche(_buildRemisesSection());
    page()->ajouterGauche(_buildMoyensPaiementSection());
    page()->ajouterDroite(_buildVenteEnLotSection());
    page()->ajouterDroite(_buildStockReserveSection());

    // The text fields start from the opening record too.
    avoirMonnaieValeurCtrl_->setText(avoirMonnaieIllimite_ ? QString() : QString::number(c.avoirMonnaieValiditeValeur));
    // A default discount of 0 is shown as an empty field, where the "0" placeholder appears; a
    // stored 5 is shown as a number. An empty field goes back to 0 through the fallback in
    // _buildConfig().
    remisePctCtrl_->setText(c.remiseDefautPct > 0 ? texteDecimal(c.remiseDefautPct) : QString());
    terminerPage();
}

// Adds a drop-down list bound to `valeur`: it starts on that value and writes the chosen one back.
// Each item pairs the text shown with the value stored, so picking "Griser le produit" puts
// "griser" in the member. The handler keeps a reference to `valeur` long after this method has
// returned, so callers must pass a member of the tab, never a local variable or a temporary.
QComboBox* ParametresVenteTab::_choix(QVBoxLayout* lignes, const QString& libelle, const QString& nom,
                                      const QList<std::pair<QString, QString>>& items, QString& valeur)
{
    QComboBox* choix = ajouterChoix(lignes, libelle, nom);
    remplirChoix(choix, items, valeur);
    // activated is emitted for a choice made by the user, not when code changes the current item,
    // so filling the list does not run modifier(). It is also emitted when the same item is picked
    // again.
    connect(choix, &QComboBox::activated, this, [this, choix, &valeur](int i) {
        valeur = choix->itemData(i).toString();
        modifier();
    });
    return choix;
}

QWidget* ParametresVenteTab::_buildModeVenteCaisseSection()
{
    auto* carte = new SectionCard(QStringLiteral("Mode Vente-Caisse"), Glyphe::caisse, SectionCard::Accent::primaire);
    QVBoxLayout* lignes = carte->lignes();
    interrupteur(lignes, QStringLiteral("Activer le Mode Vente-Caisse"),
                  QStringLiteral("Les postes de vente créent des ventes en attente d'encaissement — le client se rend "
                                 "ensuite à une caisse pour payer. Sans ce mode (Mode vente directe), vendre et "
                                 "encaisser reste une seule opération, comme aujourd'hui."),
                  QStringLiteral("interrupteurModeVenteCaisse"), modeVenteCaisseActif_);

    QVBoxLayout* interieur = nullptr;
    // The routing applies only to sales that wait for a cash desk, so it sits in a block that
    // majVisibilite() ties to modeVenteCaisseActif_. The separator is inside the block too and
    // disappears with it.
    routage_ = blocLignes(lignes, interieur);
    routage_->setObjectName(QStringLiteral("routageCaisse"));
    ajouterSeparateur(interieur);
    interieur->addWidget(new QLabel(QStringLiteral("Routage vers la caisse"), routage_));
    auto* rangee = new QHBoxLayout;
    rangee->setSpacing(0);
    // A button group is exclusive by default: checking one segment releases the other, and a click
    // on the checked one does not release it. The user can therefore change the routing but not
    // clear it.
    segments_ = new QButtonGroup(routage_);
    // A stored routing that is neither segment selects none, and is saved as it stands
    // until one is chosen.
    const std::pair<const char*, QString> options[] = {{"Toutes les caisses", QStringLiteral("toutes")},
                                                       {"Le vendeur choisit", QStringLiteral("choisie")}};
    for (const auto& [texte, valeur] : options) {
        auto* segment = new QPushButton(QString::fromUtf8(texte), routage_);
        segment->setObjectName(QStringLiteral("segment_") + valeur);
        segment->setCheckable(true);
        // Compares with the stored value, not the label. setChecked() does not emit clicked, so
        // this initial state does not run modifier().
        segment->setChecked(routageCaisse_ == valeur);
        segments_->addButton(segment);
        rangee->addWidget(segment, 1);
        // The handler takes its own copy of the value, since `options` and the loop variables are
        // gone by the time a segment is clicked. The explicit `valeur = valeur` is needed because
        // C++17 does not allow a structured binding to be captured directly.
        connect(segment, &QPushButton::clicked, this, [this, valeur = valeur] {
            routageCaisse_ = valeur;
            modifier();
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
    // Set before the connection below on purpose: toggled is also emitted when code changes the
    // box, and modifier() would then run while the duration row and its field do not exist yet.
    illimite->setChecked(avoirMonnaieIllimite_);
    connect(illimite, &QCheckBox::toggled, this, [this](bool coche) {
        avoirMonnaieIllimite_ = coche;
        modifier();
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
    connect(avoirMonnaieValeurCtrl_, &QLineEdit::textEdited, this, &ParametresVenteTab::modifier);
    h->addWidget(avoirMonnaieValeurCtrl_, 1);
    auto* unite = new QComboBox(duree_);
    unite->setObjectName(QStringLiteral("avoirMonnaieUnite"));
    unite->setAccessibleName(QStringLiteral("Unité"));
    // The unit is kept apart from the number: 6 with "mois" and 6 with "jours" differ only in
    // avoirMonnaieUnite_. Ticking the unlimited box leaves the unit alone, and _buildConfig()
    // still saves it.
    remplirChoix(unite, {{QStringLiteral("Jours"), QStringLiteral("jours")}, {QStringLiteral("Mois"), QStringLiteral("mois")}},
                 avoirMonnaieUnite_);
    connect(unite, &QComboBox::activated, this, [this, unite](int i) {
        avoirMonnaieUnite_ = unite->itemData(i).toString();
        modifier();
    });
    h->addWidget(unite, 1);
    lignes->addWidget(duree_);
    // Unlike the discount's error line, this one is added to the card and not to the block it
    // belongs to. Hiding duree_ does not hide it, so majVisibilite() clears its text when the
    // duration becomes unlimited.
    erreurAvoirMonnaie_ = ligneErreur(avoirMonnaieValeurCtrl_, "erreurAvoirMonnaieValeur");
    lignes->addWidget(erreurAvoirMonnaie_);
    return carte;
}

QWidget* ParametresVenteTab::_buildRemisesSection()
{
    auto* carte = new SectionCard(QStringLiteral("Remises sur vente"), Glyphe::panier, SectionCard::Accent::succes);
    QVBoxLayout* lignes = carte->lignes();
    interrupteur(lignes, QStringLiteral("Activer les remises sur vente"),
                  QStringLiteral("Affiche les champs remise (% et FCFA) dans l'écran de vente"),
                  QStringLiteral("interrupteurRemises"), remiseActivee_);

    QVBoxLayout* interieur = nullptr;
    // The field, its help and its error line go into the block, so they follow the discount switch
    // together. The text survives being hidden, and the same percentage is there when discounts
    // are switched on again.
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
    connect(remisePctCtrl_, &QLineEdit::textEdited, this, &ParametresVenteTab::modifier);
    h->addWidget(remisePctCtrl_, 0, Qt::AlignTop);
    h->addWidget(new QLabel(QStringLiteral("%"), remisePct_), 0, Qt::AlignTop);
    auto* aide = new QLabel(QStringLiteral("Laisser vide ou à 0 pour ne pas pré-remplir — le caissier saisit la remise "
                                           "manuellement à chaque vente."),
                            remisePct_);
    aide->setWordWrap(true);
    aide->setProperty("role", "secondaire");
    h->addWidget(aide, 1);
    interieur->addLayout(h);
    erreurRemise_ = ligneErreur(remisePctCtrl_, "erreurRemiseDefautPct");
    interieur->addWidget(erreurRemise_);
    return carte;
}

QWidget* ParametresVenteTab::_buildMoyensPaiementSection()
{
    auto* carte = new SectionCard(QStringLiteral("Moyens de paiement"), Glyphe::caisse, SectionCard::Accent::attention);
    QVBoxLayout* lignes = carte->lignes();
    // Each means of payment has its own flag and neither depends on the other; both can be off at
    // once, and this tab has no check against it.
    interrupteur(lignes, QStringLiteral("Mobile Money"), aidePaiement, QStringLiteral("interrupteurMobileMoney"),
                  mobileMoneyActif_);
    ajouterSeparateur(lignes);
    interrupteur(lignes, QStringLiteral("Carte bancaire"), aidePaiement, QStringLiteral("interrupteurCarte"),
                  carteActif_);
    return carte;
}

QWidget* ParametresVenteTab::_buildVenteEnLotSection()
{
    auto* carte = new SectionCard(QStringLiteral("Vente en lot"), Glyphe::panier, SectionCard::Accent::primaire);
    QVBoxLayout* lignes = carte->lignes();
    interrupteur(lignes, QStringLiteral("Activer la vente en lot"),
                  QStringLiteral("Affiche une case \"Vente en lot\" dans le formulaire de vente : la liste de produits "
                                 "bascule alors en prix/stock par lot (Qté/colis), selon le type du client."),
                  QStringLiteral("interrupteurVenteEnLot"), venteEnLotActivee_);

    QVBoxLayout* interieur = nullptr;
    lotDetails_ = blocLignes(lignes, interieur);
    lotDetails_->setObjectName(QStringLiteral("detailsVenteEnLot"));
    // The two lists share the width equally through their stretch of 1 each, while the "Cochée par
    // défaut" switch below goes into `interieur` and takes the full width. All three are in the
    // block and vanish when batch sale is off, keeping their values.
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
    interrupteur(interieur, QStringLiteral("Cochée par défaut"),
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
    // The value chosen here is one of the two conditions that majVisibilite() tests for the block
    // at the bottom of this card, so "vendable" must stay spelled the same in both places.
    _choix(lignes, QStringLiteral("Nombre affiché comme \"Stock\" dans le formulaire de vente"),
           QStringLiteral("affichageStockType"),
           {{QStringLiteral("Stock physique (total réel)"), QStringLiteral("physique")},
            {QStringLiteral("Stock vendable (physique moins réservé)"), QStringLiteral("vendable")}},
           affichageStockType_);
    interrupteur(lignes, QStringLiteral("Autoriser la vente du stock réservé"),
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
    // The label is empty because the help text just above introduces the list. Without a label
    // there is nothing for a screen reader to announce, hence the accessible name set below.
    QComboBox* choix = _choix(interieur, QString(), QStringLiteral("affichageStockReserve"),
                              {{QStringLiteral("Colonne dédiée à côté du stock"), QStringLiteral("colonne")},
                               {QStringLiteral("Chiffre en exposant à côté du stock"), QStringLiteral("exposant")},
                               {QStringLiteral("Chiffre en indice à côté du stock"), QStringLiteral("indice")},
                               {QStringLiteral("Point coloré (détail au survol)"), QStringLiteral("point")}},
                              affichageStockReserve_);
    choix->setAccessibleName(QStringLiteral("Signalement du stock réservé"));
    return carte;
}

// Rows that depend on a control follow it at once; a hidden control keeps its value, and
// that value is saved.
void ParametresVenteTab::majVisibilite()
{
    routage_->setVisible(modeVenteCaisseActif_);
    duree_->setVisible(!avoirMonnaieIllimite_);
    // _valider() skips this field while the duration is unlimited, so an earlier message would not
    // be removed there; it has to be cleared here.
    if (avoirMonnaieIllimite_ && erreurAvoirMonnaie_) montrerErreurChamp(erreurAvoirMonnaie_, QString());
    remisePct_->setVisible(remiseActivee_);
    lotDetails_->setVisible(venteEnLotActivee_);
    // Both conditions are needed: the block is about marking reserved units inside a sellable
    // stock that includes them. With "physique" chosen, or with the sale of reserved stock not
    // allowed, it stays hidden and affichageStockReserve_ keeps its value.
    reserveDetails_->setVisible(affichageStockType_ == QLatin1String("vendable") && autoriserVenteStockReserve_);
}

// Returns an empty string when nothing is wrong. Both fields are handled before the result is
// chosen, so each error line is brought up to date in one pass; if both fail, the message about
// the credit duration is returned and the discount's is only shown beside its field. A field whose
// option is off is not checked, because the user could not see what to correct.
QString ParametresVenteTab::_valider()
{
    QString premier;
    if (!avoirMonnaieIllimite_)
        premier = verifierNombre(avoirMonnaieValeurCtrl_, erreurAvoirMonnaie_, ChampsBoutique::avoirMonnaieValidite, 0, true);
    const QString remise =
        remiseActivee_ ? verifierNombre(remisePctCtrl_, erreurRemise_, ChampsBoutique::remiseDefautPct, 0) : QString();
    // Removes a message left from a check made while discounts were on, so that it does not
    // reappear with the block later.
    if (!remiseActivee_) montrerErreurChamp(erreurRemise_, QString());
    return premier.isEmpty() ? remise : premier;
}

ConfigCave ParametresVenteTab::_buildConfig() const
{
    // Every field this tab does not edit, the single-cashier switch and the minimum stock
    // included, as the screen holds it now.
    ConfigCave c = configActuelle();
    c.modeVenteCaisseActif = modeVenteCaisseActif_;
    c.routageCaisse = routageCaisse_;
    // Unlimited is stored as 0, the value the constructor reads back as unlimited: with the box
    // ticked, a "6" left in the hidden field is ignored. A limited duration whose text gives no
    // number also becomes 0, so the text must have passed _valider() before this result is used as
    // a limited duration.
    c.avoirMonnaieValiditeValeur = avoirMonnaieIllimite_ ? 0 : lireEntier(avoirMonnaieValeurCtrl_->text()).value_or(0);
    c.avoirMonnaieValiditeUnite = avoirMonnaieUnite_;
    c.remiseActivee = remiseActivee_;
    // Read whether discounts are on or off, so switching them off does not lose the percentage. No
    // number in the field means 0, that is, nothing to fill in at the sale.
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
