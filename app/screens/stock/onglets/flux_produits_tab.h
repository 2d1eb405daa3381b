#pragma once

#include "documents/flux_produits_pdf.h"
#include "models/config_cave.h"
#include "models/produit_sorti_categorie.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class EchecChargement;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ChampDate;
class QBoxLayout;
class StockService;

// What the product-flow tab shows, apart from its pixels: period, flows, the category and
// product choices over the last load, and the categories they leave.
class EtatFluxProduits {
public:
    explicit EtatFluxProduits(const QDate& aujourdhui);

    QDate debut;
    QDate fin;
    bool ventes = true;
    bool defectueux = false;
    bool entrees = false;
    QSet<QString> colonnesPdfMasquees;
    std::optional<QString> categorie;
    std::optional<int> produitId;
    QList<ProduitSortiCategorie> donnees;
    bool chargement = true;

    // A load's result: a choice that the new data no longer holds is cleared.
    void appliquer(QList<ProduitSortiCategorie> resultat);
    void choisirCategorie(const std::optional<QString>& nom);
    void choisirProduit(std::optional<int> id);
    std::optional<QString> categorieDuProduit(int id) const;
    std::optional<QString> nomProduit(int id) const;
    // The categories shown: the chosen category, and with a product choice only that product
    // with the totals recomputed over it.
    QList<ProduitSortiCategorie> categoriesAffichees() const;
    // The product menu's entries: id and name, by name.
    QList<std::pair<int, QString>> produitsPourFiltre() const;
    bool uneOption() const { return ventes || defectueux || entrees; }
};

// The report drawn on screen: one block per category, its name and subtotals in cells that
// span the block, one 48 px row per sales or purchase line of each product. Painted from
// precomputed offsets, so a year of flows scrolls without a widget per row. The view scrolls
// itself: the head row stays at the top while the rows scroll under it, and follows the rows
// sideways.
class TableFluxProduits : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct Colonne {
        QString titre;
        int largeur;
        int groupe; // 0 names, 1 receptions, 2 sales, 3 defective
        QString cle;
    };

    explicit TableFluxProduits(QWidget* parent = nullptr);
    void setDonnees(QList<ProduitSortiCategorie> categories, bool ventes, bool defectueux, bool entrees);

    static QList<Colonne> colonnes(bool ventes, bool defectueux, bool entrees);
    static int lignesProduit(const ProduitSortiProduit& produit, bool entrees);
    // The text of one line cell (key of its column) on row k of a product.
    static QString texteCellule(const ProduitSortiProduit& produit, int k, const QString& cle, bool entrees);

    int nombreLignes() const { return nombreLignes_; }
    // Height of the band at the top of the view that does not scroll vertically: the frame
    // above the head and the head row.
    static int hauteurBandeTete();

protected:
    QSize viewportSizeHint() const override;
    void paintEvent(QPaintEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _majBarres();
    // Paints the part `zone` (table coordinates) of the head band or of the rows.
    void _peindre(QPainter& p, const QRect& zone, bool tete) const;

    QList<ProduitSortiCategorie> categories_;
    QList<Colonne> colonnes_;
    bool entrees_ = false;
    QList<int> hautBloc_; // top of each block, below the head row
    int nombreLignes_ = 0;
    int largeur_ = 0;
    int hauteur_ = 0;
};

// The column choice of the flow PDF: four keys, changes applied at each click.
class ColonnesPdfDialogFlux : public QDialog {
    Q_OBJECT

public:
    ColonnesPdfDialogFlux(const QSet<QString>& masquees, bool ventes, std::function<void(QString, bool)> onChanged,
                          QWidget* parent = nullptr);
    QCheckBox* caseDe(const QString& cle) const;
    const QSet<QString>& masquees() const { return masquees_; }

private:
    QSet<QString> masquees_;
    std::function<void(QString, bool)> onChanged_;
    QList<std::pair<QString, QCheckBox*>> cases_;
};

// The "Flux produits" tab: period, the three flows, category and product choices, the
// report, and its PDF (column choice, print and save).
class FluxProduitsTab : public QWidget {
    Q_OBJECT

public:
    // `lireConfig` reads the shop settings (on a worker thread) for the PDF.
    FluxProduitsTab(std::shared_ptr<StockService> service, std::function<ConfigCave()> lireConfig,
                    QWidget* parent = nullptr);

    void _charger();
    void _setDate(bool debut, const QDate& jour); // a picked day, then reload
    void _pickDate(bool debut); // opens the calendar of the start or the end
    void _setOption(int option, bool valeur);    // 0 sales, 1 defective, 2 receptions; reload
    void _choisirCategorie(const std::optional<QString>& nom);
    void _choisirProduit(std::optional<int> id);
    void _ouvrirColonnesPdf();
    void _imprimerListe();
    void _exporterPdf();
    FluxPdfArgs _buildPdfArgs(const ConfigCave& config) const;

    const EtatFluxProduits& etat() const { return etat_; }
    bool echec() const { return echec_; }
    QString texteContenu() const; // the centred text shown, empty when the table or spinner shows
    bool boutonsPdfActifs() const;
    const TableFluxProduits* table() const { return table_; }
    int chargementsAppliques() const { return chargementsAppliques_; }

Q_SIGNALS:
    void charge();

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void _majVue();
    void _majFiltres();
    void _ajusterBarre();

    std::shared_ptr<StockService> service_;
    std::function<ConfigCave()> lireConfig_;
    EtatFluxProduits etat_;
    bool echec_ = false;
    EchecChargement* vueEchec_ = nullptr;
    quint64 generation_ = 0;
    int chargementsAppliques_ = 0;

    QBoxLayout* barre_;
    ChampDate* du_;
    ChampDate* au_;
    QList<QToolButton*> options_;
    QToolButton* categorie_;
    QToolButton* effacerCategorie_;
    QToolButton* produit_;
    QToolButton* effacerProduit_;
    QPushButton* exporter_;
    QPushButton* imprimer_;
    QStackedWidget* contenu_;
    QLabel* message_;
    QWidget* attente_;
    TableFluxProduits* table_;
};
