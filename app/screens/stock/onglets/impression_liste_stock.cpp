/*
 * Takes the filtered rows of the stock table to a PDF that is printed, previewed or saved.
 * imprimerListe asks what to do, _genererListe copies the data and builds the bytes in a task
 * behind a waiting dialog, and _livrerListe hands them to the printer or to the preview, whose
 * extra button leads to exporterPdf. Preview and save share the same bytes, so the document is
 * built once per request. Callbacks that come back to the tab hold it by QPointer, because it may
 * be destroyed while a dialog or a build is pending.
 */
#include "screens/stock/onglets/stock_actuel_tab.h"

#include "core/utils/erreur.h"
#include "core/utils/tache.h"
#include "documents/stock_liste_pdf.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/onglets/table_stock.h"
#include "services/peripheriques/transports_impression.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The waiting dialog of a document build: no close button, Escape does nothing.
class AttenteGeneration : public QDialog {
public:
    explicit AttenteGeneration(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("attenteGeneration"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        auto* h = new QHBoxLayout(this);
        auto* sablier = new QLabel(QStringLiteral("⌛"), this);
        h->addWidget(sablier);
        h->addWidget(new QLabel(QStringLiteral("Génération du PDF..."), this));
    }

    // Ends the dialog through accept, since reject is emptied below. deleteLater frees it once
    // control is back in the event loop, after which the QPointer held by _genererListe reads
    // null.
    void fermer()
    {
        QDialog::accept();
        deleteLater();
    }

protected:
    // QDialog sends both Escape and a window close request through reject, so the empty body keeps
    // the dialog up until fermer is called.
    void reject() override {}
};

// The list's PDF, with the shop's settings read here (the empty settings when they cannot
// be read). Runs away from the window.
QByteArray pdfListeStock(StockPdfArgs args, const std::function<ConfigCave()>& lireConfig)
{
    // Set before the attempt, so that a missing reader or an exception leaves a usable value and
    // the list is still built.
    args.config = ConfigCave::vide();
    if (lireConfig) {
        try {
            args.config = lireConfig();
        } catch (...) {
        }
    }
    const QByteArray octets = genererStockPdfBytesV2(args);
    // An empty result becomes an exception, so it ends in the failure callback of the task and not
    // in a preview of nothing.
    if (octets.isEmpty()) throw Erreur(QStringLiteral("Impossible de générer le PDF."));
    return octets;
}

} // namespace

void StockActuelTab::imprimerListe()
{
    const int n = modele_->rowCount();
    if (n == 0) return;
    QPointer<StockActuelTab> moi(this);
    demanderChoixImpression(this, QStringLiteral("Imprimer la liste des produits"),
                            QStringLiteral("%1 produit(s) — imprimer ?").arg(n), [moi](ChoixImpression choix) {
                                // The tab may be gone or hidden by the time the user answers; the
                                // build then does not start.
                                if (moi && moi->isVisible() && choix != ChoixImpression::aucun) moi->_genererListe(choix);
                            });
}

void StockActuelTab::_genererListe(ChoixImpression choix)
{
    // The bundle is copied now: a reload or a new filter does not reach the build.
    StockPdfArgs args;
    args.produits = modele_->filtres_produits();
    args.magasinActif = donnees_.options.magasinActif;
    args.libelleFiltre = libelleFiltreStock(filtres_);
    args.colonnesMasquees = masqueesPdf_;
    // Copied to a local so that the task works without touching the tab.
    auto lireConfig = rappels_.lireConfig;
    QPointer<AttenteGeneration> attente = new AttenteGeneration(this);
    attente->open();
    QPointer<StockActuelTab> moi(this);
    // One turn of the event loop so that the waiting dialog is drawn first.
    QTimer::singleShot(0, this, [moi, args, lireConfig, attente, choix] {
        // The waiting dialog is a child of the tab, so it went with it and needs no closing here.
        if (!moi) return;
        lancerTache(
            moi.data(), [args, lireConfig] { return pdfListeStock(args, lireConfig); },
            [moi, attente, choix](const QByteArray& octets) {
                if (attente) attente->fermer();
                // The dialog is closed first in both outcomes; the bytes are dropped if the user
                // has left the tab meanwhile.
                if (moi->isVisible()) moi->_livrerListe(choix, octets);
            },
            [moi, attente](const QString&) {
                if (attente) attente->fermer();
                SnackBar::afficher(moi, QStringLiteral("Impossible de générer le PDF."), SnackBar::Type::erreur);
            });
    });
}

void StockActuelTab::_livrerListe(ChoixImpression choix, const QByteArray& octets)
{
    // imprimerListe has already filtered out aucun, so whatever is not a direct print opens the
    // preview.
    if (choix != ChoixImpression::imprimer) {
        ouvrirApercu(octets);
        return;
    }
    QPointer<StockActuelTab> garde(this);
    dialoguesDocument()->imprimer(this, octets, QStringLiteral("stock_produits"), [garde](std::optional<QString> erreur) {
        if (erreur && garde) SnackBar::afficher(garde, *erreur, SnackBar::Type::erreur);
    });
}

QDialog* StockActuelTab::ouvrirApercu(const QByteArray& octets)
{
    OptionsApercu options;
    options.nomTravail = QStringLiteral("stock_produits");
    DialogueApercu::Forme forme;
    forme.entete = DialogueApercu::Entete::Visionneuse;
    forme.boite = QSize(900, 650);
    forme.margeExterieure = 24;
    forme.fermeParClicExterieur = false;
    auto* dialogue = new DialogueApercu(this, QStringLiteral("Liste des produits"),
                                        [octets](const QPageLayout&) { return octets; }, options, forme);
    dialogue->setObjectName(QStringLiteral("apercuStock"));
    // The save action of this list: its own name and message.
    auto* enregistrer = new QToolButton(dialogue->boutonFermer()->parentWidget());
    enregistrer->setObjectName(QStringLiteral("boutonEnregistrerPdf"));
    enregistrer->setText(QStringLiteral("⤓"));
    enregistrer->setToolTip(QStringLiteral("Enregistrer le PDF"));
    // Inserting at the index of the close button puts the save button just before it. The cast
    // guards against a bar laid out by another kind of layout.
    if (auto* ligne = qobject_cast<QHBoxLayout*>(dialogue->boutonFermer()->parentWidget()->layout()))
        ligne->insertWidget(ligne->indexOf(dialogue->boutonFermer()), enregistrer);
    QPointer<StockActuelTab> moi(this);
    connect(enregistrer, &QToolButton::clicked, this, [moi, octets] {
        if (moi) moi->exporterPdf(octets);
    });
    dialogue->open();
    return dialogue;
}

void StockActuelTab::exporterPdf(const QByteArray& octets)
{
    QPointer<StockActuelTab> moi(this);
    choisirFichierPdf(this, QStringLiteral("stock_produits_"), [moi, octets](const QString& chemin) {
        annoncerPdfEnregistre(moi, chemin, ecrireFichierPdf(chemin, octets));
    });
}
