#pragma once

#include "models/stock_produit.h"
#include "screens/shared/produits_panier.h"
#include "screens/shared/tentative_ecriture.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDialog>
#include <QList>

#include <functional>
#include <optional>

class ChampDate;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QTabBar;

// The frame shared by the transfer and withdrawal dialogs: a title bar with its close
// button, the barcode field and the date box, the searchable product list, the quick entry,
// the cart and the footer; side by side from 700 px of width, as the two tabs "Produits" and
// "Panier" below. The dialog answers Accepted after a recorded operation only.
//
// The operation runs under a token kept while the date and the cart are unchanged, so that
// pressing "Valider" again after a failure records nothing twice. "Valider" stays disabled
// from the click until the dialog closes once the operation is recorded. When its answer is
// lost, the date and the cart are locked and the dialog offers only "Réessayer" (the same
// token) or giving up after confirmation, which closes it (`peutEtreEnregistre()`).
class DialoguePanierStock : public QDialog {
    Q_OBJECT

public:
    // The panel's size within the space the window leaves (its 24 px margin taken off):
    // 92 % of the width but at least 1300 px, 85 % of the height but at least 900 px, never
    // more than that space.
    static QSize taillePanneau(const QSize& espace);
    // The product list's width on the wide layout.
    static int largeurListe(int largeurDialogue);

    // Sized after the window of `parent`, and opened window-modal.
    void ouvrir();

    // State read by the tests.
    QLineEdit* champCodeBarre() const { return codeBarre_; }
    QLineEdit* champRecherche() const { return recherche_; }
    QTableView* listeProduits() const { return liste_; }
    QPushButton* boutonValider() const { return valider_; }
    QToolButton* boutonFermer() const { return fermer_; }
    QTabBar* onglets() const { return onglets_; }
    bool disposeeLarge() const { return large_; }
    bool modeDirect() const { return modeDirect_; }
    QString dernierMessage() const { return dernierMessage_; }
    bool enCours() const { return enCours_; }
    const TentativeEcriture& tentative() const { return tentative_; }
    bool peutEtreEnregistre() const { return peutEtreEnregistre_; }
    QDateTime dateOperation() const { return date_; }
    void setDateOperation(const QDateTime& date);
    void setModeDirect(bool direct) { modeDirect_ = direct; }

    // How a scan is read: "direct" adds at once, anything else prepares the line.
    using LireModeCodeBarre = std::function<QString()>;
    static QString modeCodeBarreDuPoste(); // the station's printer settings

Q_SIGNALS:
    void message(const QString& texte, bool erreur);

protected:
    DialoguePanierStock(QList<StockProduit> produits, const QString& titre, const QString& glyphe,
                        const QString& libelleDate, QWidget* parent);

    // Reads the scan mode once, off the GUI thread (the station's, without `lireMode`); a scan
    // before it arrives prepares its line.
    void lireModeCodeBarre(LireModeCodeBarre lireMode);
    // Builds the parts, once the derived dialog is ready.
    void construire(QStringList entetes, ModeleProduitsPanier::Cellule cellule, const QString& libelleValider);
    // The derived dialog's parts.
    virtual QWidget* creerSaisie() = 0;
    virtual void majPanier(QVBoxLayout* lignes, bool large) = 0;
    virtual QString texteFooter() const = 0;
    virtual QString texteFooterSecond() const = 0;
    virtual int nombreLignes() const = 0;
    virtual QList<StockProduit> produitsFiltres(const QString& recherche) const = 0;
    virtual void produitChoisi(const StockProduit& produit) = 0; // a row tapped
    virtual void produitScanne(const StockProduit& produit) = 0; // a barcode found
    virtual void lancerValidation() = 0;
    virtual void dispositionChangee(bool) {}

    // Pieces of a cart's rows. `panierVide` adds the empty-cart text to `lignes` when there
    // is no line and says so; `teteColonnes` adds the head row: the given titles when wide
    // (the first one taking the free width, a place for the remove button at the end),
    // "Produit" alone when narrow; `nouveauRang` makes the row of line `index`, every other
    // one on the background colour.
    static bool panierVide(QVBoxLayout* lignes, bool vide);
    static void teteColonnes(QVBoxLayout* lignes, bool large, const QStringList& titres);
    static QWidget* nouveauRang(QWidget* parent, int index);
    // The quick entry's box showing the product chosen (rich text, at least `largeurMin` wide).
    static QLabel* nouvelleBoiteProduit(QWidget* parent, int largeurMin);

    void majTout();      // list, cart and footer
    void majListe();
    void majCartPied();
    void majPied(); // counts and button only, the cart's rows kept
    void snack(const QString& texte, bool erreur = false);
    // The quick entry's quantity before it is added: above BorneQuantite::saisieMax the user
    // confirms it first (bulk is normal here, but so is a code read into the wrong field);
    // what the stock columns cannot hold is refused. `suite` runs once it is accepted.
    void confirmerQuantite(const QString& texteQuantite, std::function<void()> suite);
    void setEnCours(bool enCours);
    // The steps of the operation. `commencerEcriture` answers the token for the input summed
    // up by `signature`, or none while an attempt runs or after the recorded one; `reessayer`
    // runs the operation again after a lost answer.
    std::optional<QString> commencerEcriture(const QByteArray& signature);
    void ecritureReussie();
    void ecritureEchouee();
    void ecritureInconnue(std::function<void()> reessayer);
    // The steps above for one operation (dialogue_panier_stock_operation.h): `operation` runs
    // on a worker thread under the token of `signature`; an answer that `enregistre` refuses,
    // or a failure, shows `erreur`; a recorded one goes to `reussite`; a lost answer offers
    // to run the validation again. Nothing is shown once the dialog is closed.
    template <class T>
    void lancerOperation(const QByteArray& signature, std::function<T(const QString& jeton)> operation,
                         std::function<bool(const T&)> enregistre, const QString& erreur,
                         std::function<void(const T&)> reussite);
    int indexSelectionne() const { return selectionne_; }
    void setSelectionne(int produitId);
    void focusCodeBarre();

    void resizeEvent(QResizeEvent* evenement) override;
    // Enter belongs to the fields (a scanner ends each code with it), never to a button.
    void keyPressEvent(QKeyEvent* evenement) override;

    QList<StockProduit> produits_;
    bool modeDirect_ = false;
    QDateTime date_;
    QWidget* saisie_ = nullptr;
    QWidget* panier_ = nullptr;
    QWidget* pied_ = nullptr;

private:
    void _rechercherParCodeBarre();
    void _disposer(bool large);
    void _majVerrou();
    void _proposerReessai();

    int selectionne_ = -1; // product id in the quick entry
    bool enCours_ = false;
    TentativeEcriture tentative_;
    bool enregistre_ = false;         // recorded: the dialog closes
    bool peutEtreEnregistre_ = false; // given up after a lost answer
    std::function<void()> reessayer_;
    bool large_ = true;
    bool dispose_ = false;
    QString dernierMessage_;

    QVBoxLayout* racine_;
    QWidget* corps_ = nullptr;
    QLineEdit* codeBarre_;
    ChampDate* dateBouton_;
    QBoxLayout* entete_;
    QWidget* listeBloc_;
    QLineEdit* recherche_;
    QTableView* liste_;
    QLabel* aucunProduit_;
    ModeleProduitsPanier* modele_ = nullptr;
    QVBoxLayout* lignesPanier_;
    QScrollArea* defilePanier_;
    QLabel* piedTexte_;
    QLabel* piedSecond_;
    QPushButton* valider_;
    QBoxLayout* piedLigne_;
    QToolButton* fermer_;
    QTabBar* onglets_;
    QString libelleValider_;
};
