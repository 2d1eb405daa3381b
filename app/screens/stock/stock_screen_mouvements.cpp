// The stock screen's commands that move stock: the warehouse-to-shop transfer, the defective
// withdrawal of several products and the quick withdrawal of one product from the shop.
#include "screens/stock/stock_screen.h"

#include "core/theme/app_theme.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/stock/paniers_stock.h"
#include "screens/stock/retrait_defectueux_screen.h"
#include "screens/stock/transfert_magasin_screen.h"
#include "services/auth_service.h"
#include "services/services_application.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The quick withdrawal form: one product out of the shop stock with a quantity and a motif.
// `enregistrer` gets the entries and calls `fin` once the save is over (the form then
// leaves its busy state when it is still open).
class FormMouvement : public QDialog {
public:
    using Enregistrer =
        std::function<void(QPointer<QDialog> form, double quantite, const QString& motif, std::function<void()> fin)>;

    FormMouvement(const StockProduit& produit, Enregistrer enregistrer, QWidget* parent)
        : QDialog(parent), enregistrer_(std::move(enregistrer))
    {
        setObjectName(QStringLiteral("formMouvement"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Retrait produit défectueux"));
        setFixedWidth(340 + 48);
        auto* v = new QVBoxLayout(this);
        auto* titre = new QLabel(QStringLiteral("<span style='color:#EF6C00'>⚠</span> Retrait produit défectueux"), this);
        titre->setProperty("role", QStringLiteral("titre"));
        v->addWidget(titre);
        auto* boite = new QFrame(this);
        boite->setProperty("carte", true);
        auto* h = new QHBoxLayout(boite);
        auto* nom = new QLabel(QStringLiteral("<b>%1</b>").arg(produit.nom.toHtmlEscaped()), boite);
        nom->setWordWrap(true);
        h->addWidget(nom, 1);
        h->addWidget(new QLabel(QStringLiteral("Stock : ") + StockService::fmtQ(produit.stock_actuel) + QLatin1Char(' ') + produit.unite,
                                boite));
        v->addWidget(boite);
        quantite_ = new QLineEdit(this);
        quantite_->setObjectName(QStringLiteral("champQuantite"));
        quantite_->setPlaceholderText(QStringLiteral("Quantité")
                                      + (produit.unite.isEmpty() ? QString() : QStringLiteral(" (") + produit.unite + QLatin1Char(')'))
                                      + QStringLiteral(" *"));
        quantite_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        v->addWidget(quantite_);
        motif_ = new QPlainTextEdit(this);
        motif_->setObjectName(QStringLiteral("champMotif"));
        motif_->setPlaceholderText(QStringLiteral("Motif / raison *"));
        motif_->setFixedHeight(motif_->fontMetrics().lineSpacing() * 2 + 14);
        v->addWidget(motif_);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        auto* annuler = new QPushButton(QStringLiteral("Annuler"), this);
        annuler->setObjectName(QStringLiteral("boutonAnnuler"));
        annuler->setAutoDefault(false);
        connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
        enregistrer_Bouton_ = new QPushButton(QStringLiteral("Enregistrer"), this);
        enregistrer_Bouton_->setObjectName(QStringLiteral("boutonEnregistrer"));
        enregistrer_Bouton_->setDefault(true);
        enregistrer_Bouton_->setStyleSheet(QStringLiteral("QPushButton { background: #EF6C00; color: white; padding: 6px 14px; }"));
        anneau_ = new AnneauProgression(16, Qt::white, enregistrer_Bouton_);
        anneau_->hide();
        connect(enregistrer_Bouton_, &QPushButton::clicked, this, &FormMouvement::soumettre);
        actions->addWidget(annuler);
        actions->addWidget(enregistrer_Bouton_);
        v->addLayout(actions);
    }

private:
    void soumettre()
    {
        const double q = lireQuantiteSaisie(quantite_->text());
        if (!(q > 0)) return;
        const QString motif = motif_->toPlainText().trimmed();
        if (motif.isEmpty()) return;
        occupe(true);
        QPointer<FormMouvement> moi(this);
        enregistrer_(QPointer<QDialog>(this), q, motif, [moi] {
            if (moi) moi->occupe(false);
        });
    }

    void occupe(bool oui)
    {
        enregistrer_Bouton_->setEnabled(!oui);
        enregistrer_Bouton_->setText(oui ? QString() : QStringLiteral("Enregistrer"));
        anneau_->move((enregistrer_Bouton_->width() - anneau_->width()) / 2, (enregistrer_Bouton_->height() - anneau_->height()) / 2);
        anneau_->setVisible(oui);
    }

    Enregistrer enregistrer_;
    QLineEdit* quantite_;
    QPlainTextEdit* motif_;
    QPushButton* enregistrer_Bouton_;
    QWidget* anneau_;
};

} // namespace

void StockScreen::_ouvrirTransfert()
{
    auto service = service_;
    const SessionAuth session = _session();
    auto* dialogue = new TransfertMagasinScreen(
        produits_,
        [service, session](const QString& date, const QList<StockService::LigneTransfert>& lignes) {
            return service->transfererVersBoutique(session, date, lignes);
        },
        peremptionActivee_, this);
    QPointer<StockScreen> moi(this);
    connect(dialogue, &QDialog::accepted, this, [moi] {
        if (moi && moi->isVisible()) moi->charger(true);
    });
    dialogue->ouvrir();
}

void StockScreen::_ouvrirRetrait()
{
    auto service = service_;
    const SessionAuth session = _session();
    auto* dialogue = new RetraitDefectueuxScreen(
        produits_,
        [service, session](const QString& date, const QList<StockService::LigneRetrait>& lignes) {
            return service->validerRetraitDefectueux(session, date, lignes);
        },
        magasinActif_, this);
    QPointer<StockScreen> moi(this);
    connect(dialogue, &QDialog::accepted, this, [moi] {
        if (moi && moi->isVisible()) moi->charger(true);
    });
    dialogue->ouvrir();
}

void StockScreen::_showFormDefectueux(const StockProduit& produit)
{
    QPointer<StockScreen> moi(this);
    auto service = service_;
    const int id = produit.id;
    auto enregistrer = [moi, service, id](QPointer<QDialog> form, double quantite, const QString& motif,
                                          std::function<void()> fin) {
        if (!moi) return;
        // The acting user is read when the form is saved.
        const SessionAuth session = moi->_session();
        lancerTache(
            moi.data(), [service, session, motif, id, quantite] { return service->saveMouvement(session, motif, id, quantite); },
            [moi, form, fin](const std::optional<double>& stock) {
                fin();
                if (!moi->isVisible()) return;
                if (!stock) {
                    moi->_snack(QStringLiteral("Erreur"), true);
                    return;
                }
                if (form) form->accept();
                moi->charger(true);
                moi->_snack(QStringLiteral("Retrait défectueux enregistré"));
            },
            [moi, fin](const QString&) {
                fin();
                if (moi->isVisible()) moi->_snack(QStringLiteral("Erreur"), true);
            });
    };
    auto* form = new FormMouvement(produit, std::move(enregistrer), this);
    form->open();
}
