// BonCommandeForm: what validation hands to the opener, and what comes back.

#include "screens/fournisseur/bon_commande_screen.h"

#include "core/utils/tache.h"
#include "documents/ticket_printer_service.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/snack_bar.h"

#include <QPointer>

#include <algorithm>

namespace {

EtatBonCommande::Parametres parametresDe(const BonCommandeForm::Options& o)
{
    EtatBonCommande::Parametres p;
    p.produits = o.produits;
    p.fournisseurs = o.fournisseurs;
    p.fournisseurIdFixe = o.fournisseurIdFixe;
    p.magasinActif = o.magasinActif;
    p.modeDirect = o.modeDirect;
    p.peremptionActivee = o.peremptionActivee;
    p.commandeAModifier = o.commandeAModifier;
    return p;
}

const QString dateBase = QStringLiteral("yyyy-MM-dd");

// An opener that gave no callback for the mode in force fails like one that threw.
const QString sansOperation = QStringLiteral("opération indisponible");

} // namespace

EtatBonCommande::Parametres BonCommandeForm::_parametres(const Options& options) { return parametresDe(options); }

int BonCommandeForm::largeurListe(int W)
{
    const double p = std::max(0.0, (W - 1150.0) / 1150.0 * 100.0 - 15.0);
    return int(400 * (1 + p / 100));
}

void BonCommandeForm::setProduits(QList<StockProduit> produits)
{
    etat_.setProduits(std::move(produits));
    _rafraichir();
}

void BonCommandeForm::_snack(const QString& message, bool erreur)
{
    SnackBar::afficher(this, message, erreur ? SnackBar::Type::erreur : SnackBar::Type::info, 3000);
}

void BonCommandeForm::_chargerConfig()
{
    std::function<bool()> lire = options_.lireScanDirect;
    if (!lire) lire = [] { return TicketPrinterService::config()->codebarreMode == QLatin1String("direct"); };
    lancerTache(
        this, lire,
        [this](bool direct) { etat_.scanDirect = direct; },
        [](const QString&) {});
}

void BonCommandeForm::valider()
{
    if (etat_.enregistrement || saisieVerrouillee_) return;
    if (const std::optional<QString> erreur = etat_.erreurValidation()) return _snack(*erreur, true);
    const QList<StockService::LigneCommande> lignes = etat_.lignesCommande();
    QPointer<BonCommandeForm> moi(this);
    switch (etat_.mode()) {
    case EtatBonCommande::Mode::direct:
        return _validerDirect();
    case EtatBonCommande::Mode::modification:
        if (!options_.onModifier) return _snack(QStringLiteral("Erreur : ") + sansOperation, true);
        etat_.enregistrement = true;
        _rafraichir();
        options_.onModifier(options_.commandeAModifier->id, lignes, [moi](const ReponseBonCommande& r) {
            if (moi) moi->_terminer(r, true);
        });
        return;
    case EtatBonCommande::Mode::simple: {
        if (!options_.onCommander) return _snack(QStringLiteral("Erreur : ") + sansOperation, true);
        CommandeSimple c;
        c.fournisseurId = *etat_.fournisseurId();
        c.date = etat_.dateCommande.date().toString(dateBase);
        c.lignes = lignes;
        etat_.enregistrement = true;
        _rafraichir();
        options_.onCommander(c, [moi](const ReponseBonCommande& r) {
            if (moi) moi->_terminer(r, false);
        });
        return;
    }
    }
}

void BonCommandeForm::_terminer(const ReponseBonCommande& r, bool modification)
{
    etat_.enregistrement = false;
    if (!r.enregistre) {
        _rafraichir();
        if (!r.erreur.isEmpty()) return _snack(QStringLiteral("Erreur : ") + r.erreur, true);
        return _snack(modification ? QStringLiteral("Erreur lors de la modification")
                                   : QStringLiteral("Erreur lors de l'enregistrement"),
                      true);
    }
    if (modification) {
        _rafraichir();
        _snack(QStringLiteral("Commande modifiée avec succès"));
        if (options_.onFermer) options_.onFermer(); // may delete the form
        return;
    }
    if (options_.onFermer) return options_.onFermer();
    etat_.reinitialiser(false);
    _rafraichir();
    _snack(QStringLiteral("Commande enregistrée avec succès"));
}

void BonCommandeForm::_validerDirect()
{
    if (!options_.onEnregistrerDirect) return _snack(QStringLiteral("Erreur : ") + sansOperation, true);
    CommandeDirecte c;
    c.fournisseurId = *etat_.fournisseurId();
    c.date = etat_.dateCommande.date().toString(dateBase);
    c.lignes = etat_.lignesCommande();
    c.modePaiement = etat_.modePaiement;
    c.montantPaye = etat_.montantPaye().value_or(0);
    c.magasin = etat_.stockage == QLatin1String("magasin");

    auto e = std::make_shared<EcritureEcran<std::optional<int>>>();
    e->signature = etat_.signature();
    e->ecrire = [enregistrer = options_.onEnregistrerDirect, c](const QString& jeton) { return enregistrer(c, jeton); };
    e->enregistre = [](const std::optional<int>& id) { return id.has_value(); };
    QPointer<BonCommandeForm> moi(this);
    e->verrouiller = [moi](bool) {
        if (!moi) return;
        moi->etat_.enregistrement = moi->tentative_->etat() == TentativeEcriture::Etat::Enregistrement;
        moi->saisieVerrouillee_ = moi->tentative_->saisieVerrouillee();
        moi->_verrouillerSaisie(moi->saisieVerrouillee_);
        moi->_rafraichir();
    };
    e->reussite = [moi](const std::optional<int>& id) {
        if (!moi) return;
        moi->etat_.reinitialiser(true);
        moi->_rafraichir();
        moi->_snack(QStringLiteral("Commande enregistrée avec succès"));
        Q_EMIT moi->commandeDirecteEnregistree(*id);
    };
    e->echec = [moi](const QString& message) {
        if (!moi) return;
        moi->_snack(message.isEmpty() ? QStringLiteral("Erreur lors de l'enregistrement")
                                      : QStringLiteral("Erreur : ") + message,
                    true);
    };
    e->titreIssueInconnue = QStringLiteral("Commande fournisseur");
    lancerEcriture<std::optional<int>>(this, tentative_, e);
}
