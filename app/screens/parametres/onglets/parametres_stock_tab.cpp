/*
 * Builds the settings page for the stock rules, checks its two number fields and turns its state
 * back into a ConfigCave. The constructor copies the current record into flags, builds the cards
 * from them, then fills the number fields. From then on the flags and the field texts are the
 * page's working state: majVisibilite() derives the visibility of the expiry threshold from one
 * flag, _valider() returns the first message found, and _buildConfig() lays the state over the
 * record as it stands at that moment. The cards must come before any text is set or checked,
 * because their builders create the fields.
 */
#include "screens/parametres/onglets/parametres_stock_tab.h"

#include "models/bornes_champs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ParametresStockTab::ParametresStockTab(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent)
    : OngletConfig(std::move(configCourante), std::move(sauvegarder), parent)
{
    setObjectName(QStringLiteral("parametresStockTab"));
    // The record is read through configActuelle() because the two callbacks have just been moved
    // towards the base class: the constructor's own parameters must be treated as empty from here
    // on.
    const ConfigCave c = configActuelle();
    magasinActif_ = c.magasinActif;
    etageBoutiqueActif_ = c.etageBoutiqueActif;
    etageMagasinActif_ = c.etageMagasinActif;
    conditionnementActif_ = c.conditionnementActif;
    qteColisActif_ = c.qteColisActif;
    peremptionActivee_ = c.peremptionActivee;

    // The flags above must be loaded by now, since each switch is handed its flag while its card
    // is being built. The field, block and error line pointers stay null until
    // _buildAlertesStockSection() has run, so the setText() calls below cannot move above this
    // group.
    page()->ajouterGauche(_buildMagasinSection());
    page()->ajouterGauche(_buildEtagesSection());
    page()->ajouterDroite(_buildConditionnementSection());
    page()->ajouterDroite(_buildAlertesStockSection());

    // setText() does not emit textEdited, so filling the fields from the record does not run
    // modifier() as typing would.
    seuilStockMinimumCtrl_->setText(texteDecimal(c.seuilStockMinimumDefaut));
    seuilPeremptionCtrl_->setText(QString::number(c.seuilPeremptionJours));
    terminerPage();
}

// The card is created without a parent and returned; the constructor passes it on to the page, as
// it does for the other cards.
QWidget* ParametresStockTab::_buildMagasinSection()
{
    auto* carte = new SectionCard(QStringLiteral("Magasin / Entrepôt"), Glyphe::maison, SectionCard::Accent::primaire);
    interrupteur(carte->lignes(), QStringLiteral("Activer le magasin"),
                  QStringLiteral("Sépare le stock boutique et le stock magasin. Les réceptions fournisseur alimentent le "
                                 "magasin ; un transfert vers la boutique est nécessaire avant la vente."),
                  QStringLiteral("interrupteurMagasin"), magasinActif_);
    return carte;
}

// The two flags are independent. _buildConfig() does not combine etageMagasinActif_ with
// magasinActif_, so a warehouse that is off with its floor switch on is stored exactly so, and the
// floor choice is still there when the warehouse is switched on again.
QWidget* ParametresStockTab::_buildEtagesSection()
{
    auto* carte = new SectionCard(QStringLiteral("Étages"), Glyphe::maison, SectionCard::Accent::secondaire);
    QVBoxLayout* lignes = carte->lignes();
    interrupteur(lignes, QStringLiteral("Activer Étage Boutique"),
                  QStringLiteral("Masque partout dans Stock (tableau, \"Colonnes\", formulaire produit) le champ/la "
                                 "colonne \"Étage\" de la boutique si désactivé."),
                  QStringLiteral("interrupteurEtageBoutique"), etageBoutiqueActif_);
    ajouterSeparateur(lignes);
    // Usable also while the warehouse is off: it only has no effect then.
    interrupteur(lignes, QStringLiteral("Activer Étage Magasin"),
                  QStringLiteral("Masque partout dans Stock le champ/la colonne \"Étage Magasin\" si désactivé. Sans "
                                 "effet si le magasin n'est pas activé ci-dessus."),
                  QStringLiteral("interrupteurEtageMagasin"), etageMagasinActif_);
    return carte;
}

// Neither switch drives the other and no row here depends on them, which is why majVisibilite()
// has nothing to do for this card.
QWidget* ParametresStockTab::_buildConditionnementSection()
{
    auto* carte = new SectionCard(QStringLiteral("Conditionnement"), Glyphe::panier, SectionCard::Accent::succes);
    QVBoxLayout* lignes = carte->lignes();
    interrupteur(lignes, QStringLiteral("Activer Conditionnement"),
                  QStringLiteral("Masque partout dans Stock le champ/la colonne \"Conditionnement\" si désactivé."),
                  QStringLiteral("interrupteurConditionnement"), conditionnementActif_);
    ajouterSeparateur(lignes);
    interrupteur(lignes, QStringLiteral("Activer Qté/Colis"),
                  QStringLiteral("Masque partout dans Stock le champ/la colonne \"Qté/Colis\" si désactivé."),
                  QStringLiteral("interrupteurQteColis"), qteColisActif_);
    return carte;
}

QWidget* ParametresStockTab::_buildAlertesStockSection()
{
    auto* carte = new SectionCard(QStringLiteral("Alertes stock"), Glyphe::chantier, SectionCard::Accent::attention);
    QVBoxLayout* lignes = carte->lignes();
    auto* titre = new QLabel(QStringLiteral("Stock minimum par défaut"));
    lignes->addWidget(titre);
    ajouterAide(lignes, QStringLiteral("Utilisé pour préremplir un nouveau produit, et comme seuil d'alerte \"stock bas\" "
                                       "pour un produit dont le seuil n'a jamais été réglé individuellement."));
    seuilStockMinimumCtrl_ = new QLineEdit;
    seuilStockMinimumCtrl_->setObjectName(QStringLiteral("seuilStockMinimum"));
    seuilStockMinimumCtrl_->setAccessibleName(titre->text());
    // An input hint guides on-screen keyboards but filters nothing typed or pasted, so the text
    // can still be anything and _valider() has to check it.
    seuilStockMinimumCtrl_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    seuilStockMinimumCtrl_->setFixedWidth(120);
    connect(seuilStockMinimumCtrl_, &QLineEdit::textEdited, this, &ParametresStockTab::modifier);
    lignes->addWidget(seuilStockMinimumCtrl_);
    erreurSeuilStock_ = ligneErreur(seuilStockMinimumCtrl_, "erreurSeuilStockMinimum");
    lignes->addWidget(erreurSeuilStock_);

    ajouterSeparateur(lignes);
    interrupteur(lignes, QStringLiteral("Activer le suivi de péremption"),
                  QStringLiteral("Masque partout la saisie, les colonnes, les alertes et l'onglet \"Produits bientôt "
                                 "périmés\" si désactivé — pour les boutiques qui ne vendent pas de produits périssables."),
                  QStringLiteral("interrupteurPeremption"), peremptionActivee_);

    // The label, the field, its unit and its error line share one container, so a single
    // setVisible() in majVisibilite() handles them together and no message stays behind when
    // expiry tracking is switched off.
    seuilPeremption_ = new QWidget;
    seuilPeremption_->setObjectName(QStringLiteral("blocSeuilPeremption"));
    auto* v = new QVBoxLayout(seuilPeremption_);
    v->setContentsMargins(0, 0, 0, 0);
    auto* libelle = new QLabel(QStringLiteral("Nombre de jours avant péremption déclenchant l'alerte"), seuilPeremption_);
    libelle->setWordWrap(true);
    v->addWidget(libelle);
    auto* h = new QHBoxLayout;
    seuilPeremptionCtrl_ = new QLineEdit(seuilPeremption_);
    seuilPeremptionCtrl_->setObjectName(QStringLiteral("seuilPeremption"));
    seuilPeremptionCtrl_->setAccessibleName(libelle->text());
    seuilPeremptionCtrl_->setInputMethodHints(Qt::ImhDigitsOnly);
    seuilPeremptionCtrl_->setFixedWidth(120);
    connect(seuilPeremptionCtrl_, &QLineEdit::textEdited, this, &ParametresStockTab::modifier);
    h->addWidget(seuilPeremptionCtrl_);
    h->addWidget(new QLabel(QStringLiteral("jours"), seuilPeremption_));
    h->addStretch();
    v->addLayout(h);
    erreurSeuilPeremption_ = ligneErreur(seuilPeremptionCtrl_, "erreurSeuilPeremption");
    v->addWidget(erreurSeuilPeremption_);
    lignes->addWidget(seuilPeremption_);
    return carte;
}

// Turning expiry tracking off hides its threshold; the field keeps its text, which is saved.
void ParametresStockTab::majVisibilite()
{
    seuilPeremption_->setVisible(peremptionActivee_);
}

// Returns an empty string when nothing is wrong. Both checks run before the result is chosen, so
// each field gets its own error line updated even if the first one already failed; when both fail,
// the minimum stock message is the one returned.
QString ParametresStockTab::_valider()
{
    const ConfigCave c = configActuelle();
    const QString seuil =
        verifierNombre(seuilStockMinimumCtrl_, erreurSeuilStock_, ChampsBoutique::seuilStockMinimum, c.seuilStockMinimumDefaut);
    // With tracking off the days field is hidden, so it is not checked: a message about it would
    // stop the user on something out of sight. The last argument goes with the whole number that
    // lireEntier() reads in _buildConfig().
    const QString jours = peremptionActivee_ ? verifierNombre(seuilPeremptionCtrl_, erreurSeuilPeremption_,
                                                              ChampsBoutique::seuilPeremptionJours, c.seuilPeremptionJours, true)
                                             : QString();
    return seuil.isEmpty() ? jours : seuil;
}

ConfigCave ParametresStockTab::_buildConfig() const
{
    ConfigCave c = configActuelle();
    c.magasinActif = magasinActif_;
    c.etageBoutiqueActif = etageBoutiqueActif_;
    c.etageMagasinActif = etageMagasinActif_;
    c.conditionnementActif = conditionnementActif_;
    c.qteColisActif = qteColisActif_;
    c.peremptionActivee = peremptionActivee_;
    // The days are read even while tracking is off, when _valider() has not looked at them, so the
    // fallback matters here. With 30 stored and a hidden text that gives no number, 30 is written
    // back instead of 0.
    c.seuilPeremptionJours = lireEntier(seuilPeremptionCtrl_->text()).value_or(c.seuilPeremptionJours);
    c.seuilStockMinimumDefaut = lireDecimal(seuilStockMinimumCtrl_->text()).value_or(c.seuilStockMinimumDefaut);
    return c;
}
