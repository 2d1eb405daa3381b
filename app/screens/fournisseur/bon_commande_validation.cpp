// BonCommandeForm: what validation hands to the opener, and what comes back.

#include "screens/fournisseur/bon_commande_screen.h"

#include "core/sql/connexion_sql.h"
#include "core/utils/erreur.h"
#include "core/utils/tache.h"
#include "services/peripheriques/ticket_printer_service.h"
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
        // Fallback: the setting unread, the barcode field keeps its default (not direct).
        [](const QString&) {});
}

void BonCommandeForm::valider()
{
    if (etat_.enregistrement || saisieVerrouillee_) return;
    if (const std::optional<QString> erreur = etat_.erreurValidation()) return _snack(*erreur, true);
    if (etat_.mode() == EtatBonCommande::Mode::direct) return _validerDirect();
    if (etat_.mode() == EtatBonCommande::Mode::simple) return _commanderSimple();

    // The opener's answer is taken once, and only while the form exists: a second call of the
    // continuation, or one after the form was closed, does nothing.
    QPointer<BonCommandeForm> moi(this);
    auto repondu = std::make_shared<bool>(false);
    const SuiteBonCommande suite = [moi, repondu](const ReponseBonCommande& r) {
        if (*repondu) return;
        *repondu = true;
        if (moi) moi->_terminer(r, true);
    };
    // A local copy: the opener may close (delete) the form before its callback returns.
    const auto modifier = options_.onModifier;
    if (!modifier) return _snack(QStringLiteral("Erreur : ") + sansOperation, true);
    const int approId = options_.commandeAModifier->id;
    etat_.enregistrement = true;
    _rafraichir();
    // A callback that throws fails like one that answers with its error.
    try {
        modifier(approId, etat_.lignesCommande(), suite);
    } catch (...) {
        suite({false, messageErreur(std::current_exception())});
    }
}

void BonCommandeForm::_commanderSimple()
{
    // A local copy: the opener may close (delete) the form before its callback returns.
    const auto commander = options_.onCommander;
    if (!commander) return _snack(QStringLiteral("Erreur : ") + sansOperation, true);
    CommandeSimple c;
    c.fournisseurId = *etat_.fournisseurId();
    c.date = etat_.dateCommande.date().toString(dateBase);
    c.lignes = etat_.lignesCommande();
    // The same token while the order is unchanged (and always after an unknown outcome, when
    // the input is locked).
    c.jeton = tentative_->commencer(etat_.signature());
    _suivreTentative();

    // The opener's answer is taken once, and only while the form exists.
    QPointer<BonCommandeForm> moi(this);
    auto repondu = std::make_shared<bool>(false);
    const SuiteBonCommande suite = [moi, repondu](const ReponseBonCommande& r) {
        if (*repondu) return;
        *repondu = true;
        if (moi) moi->_reponseSimple(r);
    };
    try {
        commander(c, suite);
    } catch (...) {
        suite({false, messageErreur(std::current_exception())});
    }
}

void BonCommandeForm::_reponseSimple(const ReponseBonCommande& r)
{
    if (r.issueInconnue) {
        tentative_->issueInconnue();
    } else if (r.enregistre) {
        tentative_->reussir();
    } else {
        // After an unknown outcome the input stays locked: an earlier attempt may be recorded.
        tentative_->echouer();
    }
    if (!tentative_->saisieVerrouillee()) {
        _suivreTentative();
        return _terminer(r, false);
    }
    _suivreTentative();
    QPointer<BonCommandeForm> moi(this);
    proposerIssueInconnue(
        this, QStringLiteral("Commande fournisseur"),
        r.erreur.isEmpty() ? ErreurBd::messageIssueInconnue() : r.erreur,
        [moi] {
            if (moi) moi->_commanderSimple();
        },
        [moi] {
            if (!moi) return;
            moi->tentative_->abandonner();
            moi->_suivreTentative();
        });
}

void BonCommandeForm::_suivreTentative()
{
    etat_.enregistrement = tentative_->etat() == TentativeEcriture::Etat::Enregistrement;
    saisieVerrouillee_ = tentative_->saisieVerrouillee();
    _verrouillerSaisie(saisieVerrouillee_);
    _rafraichir();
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
        if (moi) moi->_suivreTentative();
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
