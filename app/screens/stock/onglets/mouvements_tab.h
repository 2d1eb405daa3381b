#pragma once

#include "documents/mouvements_stock_pdf.h"
#include "models/stock_mouvement.h"
#include "models/stock_produit.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class EchecChargement;
class ChampDate;
class QBoxLayout;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class StockService;

// The rows of the journal list.
class MouvementsModele : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(mouvements_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void setMouvements(QList<StockMouvement> mouvements);
    const StockMouvement& at(int ligne) const { return mouvements_.at(ligne); }

private:
    QList<StockMouvement> mouvements_;
};

// The stock journal: type chips, "Du"/"Au" days and a product over the newest 1000
// movements, a counter footer, and the list as a PDF (print or save).
class MouvementsTab : public QWidget {
    Q_OBJECT

public:
    // `lireConfig` reads the shop settings (on a worker thread) for the PDF.
    MouvementsTab(std::shared_ptr<StockService> service, QList<StockProduit> produits,
                  std::function<ConfigCave()> lireConfig, QWidget* parent = nullptr);

    // The stock screen's new product list: used by the product choice, no reload.
    void setProduits(QList<StockProduit> produits);

    // The type chips in their order: label and `type_mouvement` value (none: all).
    struct ChipType {
        QString libelle;
        std::optional<QString> type;
    };
    static const QList<ChipType>& chipsType();

    // Counters over a list of movements.
    static int compter(const QList<StockMouvement>& mouvements, const QString& type);
    // The footer's texts: "<n> mouvement(s)" and the non-zero badges.
    static QString libelleTotal(int n);
    static QStringList libellesBadges(int entrees, int sorties, int defectueux, int inventaires);

    void _charger();
    void _setType(const std::optional<QString>& type); // a chip tapped
    void _setDebut(std::optional<QDate> jour);        // a day picked (or cleared), then reload
    void _setFin(std::optional<QDate> jour);
    void _setProduit(std::optional<int> produitId);
    void _pickDate(bool debut); // opens the calendar of "Du" or "Au"
    void _resetFiltres();
    void _imprimerListe();
    void _exporterPdf();
    MouvementsPdfArgs _buildPdfArgs(const ConfigCave& config) const;

    int _nbEntrees() const { return compter(mouvements_, QStringLiteral("entree")); }
    int _nbSorties() const { return compter(mouvements_, QStringLiteral("sortie")); }
    int _nbDefectueux() const { return compter(mouvements_, QStringLiteral("defectueux")); }
    int _nbInventaires() const { return compter(mouvements_, QStringLiteral("inventaire")); }

    // State read by the tests.
    const QList<StockMouvement>& mouvements() const { return mouvements_; }
    bool chargement() const { return chargement_; }
    bool echec() const { return echec_; }
    std::optional<QString> type() const { return type_; }
    bool resetVisible() const;
    bool boutonsPdfActifs() const;
    QString texteVide() const;
    QStringList texteFooter() const; // total then badges; empty when hidden
    bool filtresSurUneLigne() const;
    bool footerSurUneLigne() const;
    int chargementsAppliques() const { return chargementsAppliques_; }
    ChampDate* champDu() const { return du_; }
    ChampDate* champAu() const { return au_; }

Q_SIGNALS:
    void charge(); // a load was applied

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    void showEvent(QShowEvent* evenement) override;

private:
    void _majVue();
    void _majDisposition();
    void _remplirProduits();

    std::shared_ptr<StockService> service_;
    std::function<ConfigCave()> lireConfig_;
    QList<StockProduit> produits_;
    QList<StockMouvement> mouvements_;
    bool chargement_ = false;
    bool chargeUneFois_ = false;
    bool echec_ = false;
    EchecChargement* vueEchec_ = nullptr;
    std::optional<QDate> debut_;
    std::optional<QDate> fin_;
    std::optional<int> produitId_;
    std::optional<QString> type_;
    quint64 generation_ = 0;
    int chargementsAppliques_ = 0;

    QWidget* cadre_;
    QBoxLayout* filtres_;
    QBoxLayout* groupeProduit_;
    ChampDate* du_;
    ChampDate* au_;
    QComboBox* produit_;
    QToolButton* reset_;
    QPushButton* exporter_;
    QPushButton* imprimer_;
    QList<QToolButton*> chips_;
    QStackedWidget* contenu_;
    QWidget* attente_;
    QLabel* vide_;
    QListView* liste_;
    MouvementsModele* modele_;
    QWidget* footer_;
    QBoxLayout* footerLigne_;
    QLabel* total_;
    QList<QLabel*> badges_;
};
