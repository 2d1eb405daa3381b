// BonCommandeForm: what validation hands to the opener, and what comes back.

#include "screens/fournisseur/bon_commande_screen.h"

#include "core/utils/erreur.h"
#include "core/utils/tache.h"
#include "documents/ticket_printer_service.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/snack_bar.h"

#include <QPointer>

#include <algorithm>
#include <memory>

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
    SnackBar::afficher(this, message, erreur ? SnackBar::Type::erreur : SnackBar::Type::succes, 3000);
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
    if (etat_.mode() == EtatBonCommande::Mode::direct) return _validerDirect();
    const bool modification = etat_.mode() == EtatBonCommande::Mode::modification;

    // The opener's answer is taken once, and only while the form exists: a second call of the
    // continuation, or one after the form was closed, does nothing.
    QPointer<BonCommandeForm> moi(this);
    auto repondu = std::make_shared<bool>(false);
    const SuiteBonCommande suite = [moi, repondu, modification](const ReponseBonCommande& r) {
        if (*repondu) return;
        *repondu = true;
        if (moi) moi->_terminer(r, modification);
    };
    // Local copies: the opener may close (delete) the form before its callback returns.
    const auto modifier = options_.onModifier;
    const auto commander = options_.onCommander;
    if (modification ? !modifier : !commander) return _snack(QStringLiteral("Erreur : ") + sansOperation, true);
    CommandeSimple c;
    if (!modification) {
        c.fournisseurId = *etat_.fournisseurId();
        c.date = etat_.dateCommande.date().toString(dateBase);
        c.lignes = lignes;
    }
    const int approId = modification ? options_.commandeAModifier->id : 0;
    etat_.enregistrement = true;
    _rafraichir();
    // A callback that throws fails like one that answers with its error.
    try {
        if (modification) modifier(approId, lignes, suite);
        else commander(c, suite);
    } catch (...) {
        suite({false, messageErreur(std::current_exception())});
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
    // A local copy: closing may delete the form, and its options with it, during the call.
    const std::function<void()> fermer = options_.onFermer;
    if (modification) {
        _rafraichir();
        _snack(QStringLiteral("Commande modifiée avec succès"));
        if (fermer) fermer();
        return;
    }
    if (fermer) return fermer();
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
