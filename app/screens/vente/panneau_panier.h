#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class ModelePanier;
class QLabel;
class QLineEdit;
class QResizeEvent;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;

// The cart panel of a sale screen: one row per line of the cart model (expiry dot and name,
// pack badge, unit price, stepper with its quantity field, amount, remove button), or the
// empty text. Rows are kept per line key, so that a field being typed into keeps its focus.
// Too narrow for the pack's and the unit price's columns beside a readable name, the panel
// takes its narrow form: both go on a small line under the name, which takes their width.
class PanneauPanier : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // A quantity typed into a line's field (in units), applied at each keystroke.
        std::function<void(int index, double unites)> saisieQuantite;
        // A quantity set by the stepper or at the end of the typing (in units).
        std::function<void(int index, double unites)> definirQuantite;
        std::function<void(int index)> supprimer;
    };

    PanneauPanier(ModelePanier& modele, Options options, QWidget* parent = nullptr);

    // Scrolling rows (wide layout) or rows at their natural height (inside a scrolling column).
    void setDefilant(bool defilant);
    bool defilant() const { return defilant_; }
    // The quantity field of a line (its key), or nullptr.
    QLineEdit* champQuantite(const QString& cle) const;
    QWidget* ligne(int index) const;
    // The narrow form: the pack and the unit price under the name, not in columns.
    bool etroit() const { return etroit_; }
    // The width a name of about 24 characters takes: the name's least width in both forms.
    int largeurNomLisible() const;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;

private:
    class Ligne;

    void setEtroit(bool etroit);
    void reconstruire();
    void inserer(int premiere, int derniere);
    void retirer(int premiere, int derniere);
    void majLignes(int premiere, int derniere);
    void majVide();
    void finSaisie(QLineEdit* champ);
    int indexDe(const QString& cle) const;

    ModelePanier& modele_;
    Options options_;
    bool defilant_ = true;
    bool etroit_ = false;
    QList<Ligne*> lignes_;
    QStackedWidget* pile_;
    QScrollArea* defilement_;
    QWidget* contenu_;
    QVBoxLayout* colonneLignes_;
    QLabel* vide_;
    QLabel* teteConditionnement_;
    QLabel* tetePrix_;
    QSpacerItem* espaceTete_;
    QWidget* corps_;
    QVBoxLayout* colonneCorps_;
};
