#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The quick entry of a sale screen: the selected product, its unit price and quantity, the
// weigh button, the line total and "Ajouter". One row from 700 px of width, a column below.
class SaisieRapide : public QWidget {
    Q_OBJECT

public:
    struct Options {
        std::function<void()> ajouter;
        std::function<void()> peser;
        // The line total shown for the typed quantity and price.
        std::function<QString(const QString& quantite, const QString& prix)> totalLigne;
        // A code read by a barcode reader into the quantity field (DetecteurScanner): never a
        // quantity. The field already holds its text of before the code again.
        std::function<void(const QString& code)> codeScanne;
    };

    explicit SaisieRapide(Options options, QWidget* parent = nullptr);

    // Shows a product (its name as plain text) with the price and quantity texts; `parColis`
    // turns the quantity hint into packs; `peser` shows the weigh button.
    void afficherProduit(const QString& nom, const QString& prix, bool parColis, bool peser);
    // Back to no product: quantity "1", no price.
    void effacer();
    bool aUnProduit() const { return produit_; }
    void setPesageEnCours(bool enCours);
    void setErreurPrix(const QString& message); // empty: no error
    void majTotal();

    QLineEdit* champQuantite() const { return quantite_; }
    QLineEdit* champPrix() const { return prix_; }
    QPushButton* boutonAjouter() const { return ajouter_; }
    QPushButton* boutonPeser() const { return peser_; }
    QLabel* libelleProduit() const { return nom_; }
    QLabel* libelleTotal() const { return total_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void disposer(bool large);

    Options options_;
    bool produit_ = false;
    bool peserVisible_ = false;
    int disposition_ = -1;
    QLabel* nom_;
    QLineEdit* prix_;
    QLineEdit* quantite_;
    QPushButton* peser_;
    QLabel* total_;
    QPushButton* ajouter_;
    QLabel* erreurPrix_;
    QWidget* prixBloc_;
};
