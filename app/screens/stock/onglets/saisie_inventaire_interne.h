#pragma once

// What the two count entry dialogs (one inventory, a combined count) build alike.

#include "screens/stock/onglets/saisie_inventaire.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class ModeleSaisieBase;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QAbstractItemView;
class QFont;
class QHBoxLayout;
class QPushButton;
class QRect;

namespace saisie_commune {

// The title row: the title in bold, 1.2 times the font, and the cross that closes the dialog.
QHBoxLayout* ligneTitre(QDialog* dialogue, const QString& titre);
// A filter field of the given width.
QLineEdit* champFiltre(const QString& indication, int largeur);
// "Trier par :" and one checkable chip per order (text, key), the current one checked.
QHBoxLayout* ligneTri(QButtonGroup* chips, const QList<QPair<QString, QString>>& ordres, const QString& actuel);
// The wide layout's table: rows of 36 px without grid nor selection, each count field
// opened by `DelegueSaisie`, which saves a line through `enregistrer`.
void preparerTable(QTableView* vue, const QString& nom, QAbstractItemModel* modele,
                   std::function<void(int ligneId)> enregistrer);
// The narrow layout's cards: one painted card per row of the given column, 8 px apart.
void preparerCartes(QListView* cartes, const QString& nom, QAbstractItemModel* modele, int colonne,
                    QAbstractItemDelegate* delegue);
// The text shown when no row passes the filters.
QLabel* libelleVide(bool visible);
// "Fermer", which closes the dialog.
QPushButton* boutonFermer(QDialog* dialogue);
// Rows filtered or sorted again: no field stays open and the empty text follows the rows.
void apresTri(QAbstractItemView* vue, QAbstractItemView* cartes, QLabel* vide, const QAbstractItemModel& modele,
              const std::function<void()>& changer);
// A chip of `chips` clicked sorts the rows by its key, as `apresTri` says.
void brancherTri(QButtonGroup* chips, QAbstractItemView* vue, QAbstractItemView* cartes, QLabel* vide,
                 ModeleSaisieBase* modele);

// A card's product name: bold, on two lines at most, 10 px inside the card.
QFont policeNomCarte(QFont police);
constexpr int margeCarte = 10;
// Where a card's parts start: the name's band, then the left edge and width of the lines
// under it, the first of them `ecart` px under the name, and the height of a line.
struct CadreCarte {
    QRect nom;
    int x, largeur, y, ligne;
};
CadreCarte cadreCarte(const QRect& carte, const QFont& police, int ecart);

// The count typed for a line when it is to be saved: none once the dialog is closed, while
// the line already saves, or when the text is no number.
std::optional<double> compteASauver(const ModeleSaisieBase& modele, int ligneId, bool ferme);
// Saves a line's count on a worker thread, its saving mark shown meanwhile: a save that went
// through counts the line, then `apres` runs; a failed one only clears the mark (the typed text
// stays, nothing is shown). Nothing happens once `ferme` is set.
void sauverCompte(QObject* dialogue, ModeleSaisieBase* modele, const SaisieInventaire::Enregistrement& enregistrer,
                  int ligneId, double quantite, const bool& ferme, std::function<void()> apres);

} // namespace saisie_commune
