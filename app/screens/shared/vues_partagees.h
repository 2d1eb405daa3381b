#pragma once

#include "screens/shared/glyphe.h"

#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <functional>
#include <optional>

struct TeinteRole;

class QHBoxLayout;
class QFont;
class QLabel;
class QPainter;
class QPushButton;
class QTabBar;
struct SessionAuth;

// The centred title "Accès restreint" (object `accesRestreint`) of a page the user's codes
// leave empty; the caller places it.
QLabel* libelleAccesRestreint(QWidget* parent);

// The red line under a form field (object `nom`), hidden until `montrerErreurChamp` gives it
// a text.
QLabel* libelleErreurChamp(QWidget* parent, const char* nom);
// Shows `texte` under its field, or hides the line when `texte` is empty.
void montrerErreurChamp(QLabel* libelle, const QString& texte);

// The head line of a dialog's card: its glyph at 22 px in the theme's primary colour
// (following the theme) and its title in bold 16 px (object `titreDialogue`). The caller adds
// `disposition` to the card.
struct EnteteDialogue {
    QHBoxLayout* disposition;
    QLabel* icone;
    QLabel* titre;
};
EnteteDialogue enteteDialogue(QWidget* parent, Glyphe glyphe, const QString& titre);

// A page's bar of tabs (object `nom`): its tabs keep their width, scroll when the bar is too
// narrow and draw no base line. One tab per (label, navigation icon name) of `onglets`, the
// icons in the theme's primary colour, following the theme.
QTabBar* nouvelleBarreOnglets(QWidget* parent, const QString& nom, const QList<QPair<QString, QString>>& onglets = {});

// A form dialog's buttons at the right of `disposition`: "Annuler" and the filled main button,
// by default "Enregistrer" with the save icon (objects `annuler` and `enregistrer`). A form
// whose main button says what it does ("Créer", "Rembourser"), or whose tests know other
// object names, sets them here. The caller connects them and adds `disposition`.
struct OptionsBoutonsFormulaire {
    QString texte = QStringLiteral("Enregistrer");
    QString nomAnnuler = QStringLiteral("annuler");
    QString nomPrincipal = QStringLiteral("enregistrer");
    std::optional<QStyle::StandardPixmap> icone = QStyle::SP_DialogSaveButton;
    bool parDefaut = false; // the main button answers Entrée
};
struct BoutonsFormulaire {
    QHBoxLayout* disposition;
    QPushButton* annuler;
    QPushButton* enregistrer;
};
BoutonsFormulaire boutonsFormulaire(QWidget* parent, const OptionsBoutonsFormulaire& options = {});

// Fills `onglet` with a frameless scrolling page whose content is one column, centred,
// `largeurMax` wide at most; returns that column for the caller to lay out.
QWidget* colonneDefilante(QWidget* onglet, int largeurMax);

// Who meets a page that needs a cash desk, and where he may go from it. A user who manages the
// desks (an administrator, or whoever may open the settings' cash-desk page) is told where a
// desk is made and given to a cashier; `ouvrirCaisses`, kept only when he may open that page,
// puts a button that goes there. Anybody else is told to ask an administrator.
struct AccesCaisses {
    bool gere = false;
    bool compteInstallation = false; // the installation's own account, which no user form lists
    std::function<void()> ouvrirCaisses;

    static AccesCaisses pour(const SessionAuth& session, std::function<void()> ouvrirCaisses);
};

// What a screen that needs a cash desk shows when the user's session has none: the title
// (object `titre`), the text (`texte`) and, for `AccesCaisses::ouvrirCaisses`, the button
// `boutonOuvrirCaisses`.
class CaisseRequiseView : public QWidget {
    Q_OBJECT

public:
    explicit CaisseRequiseView(QWidget* parent = nullptr, AccesCaisses acces = {});

    // The text for that user.
    static QString texte(const AccesCaisses& acces);
};

// The alert shown when an operation that moves cash starts without a cash desk. Window
// modal; `apresFermeture` runs once "OK" closed it (the caller stops its operation).
void alerterCaisseRequise(QWidget* contexte, const QString& message, std::function<void()> apresFermeture = {});

// The page of a navigation entry whose screen does not exist yet.
class EcranEnConstruction : public QWidget {
    Q_OBJECT

public:
    explicit EcranEnConstruction(const QString& titre, QWidget* parent = nullptr);
    QString titre() const { return titre_; }

private:
    QString titre_;
};

// The watermark over every page of the main screen: tilted shopping carts on a grid of
// 100 × 84, every other row shifted by half a cell. It lets every mouse event through and
// keeps its drawing in a cache of its own, redrawn only for a new size or theme.
class FiligraneBackground : public QWidget {
    Q_OBJECT

public:
    explicit FiligraneBackground(QWidget* parent = nullptr);

    void setSombre(bool sombre);
    bool sombre() const { return sombre_; }

    // One grid point of the pattern: row i, column j, and its centre.
    struct Point {
        int ligne;
        int colonne;
        QPointF centre;
    };
    // Every point painted for an area of that size (two extra rows and columns past each edge).
    static QList<Point> grille(const QSizeF& taille);
    static int nombreDessins() { return dessins_; } // drawings of the cache so far

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    bool sombre_ = false;
    QPixmap cache_;
    bool cacheSombre_ = false;
    static inline int dessins_ = 0;
};

// A badge of a list's row: `texte` in `teinte` and `police` on a rounded rectangle of `teinte`
// made translucent (`opacite` of 255), `marge` px wider than the text and 4 px taller; centred
// in `zone`'s height, and across it at the left, the right or the middle per `alignement`.
// `rayon` below 0 rounds the ends whole. The painter is left as it was.
struct FormePastille {
    int marge = 14;
    int opacite = 35;
    qreal rayon = 6;
};
void peindrePastille(QPainter* p, const QRect& zone, const QString& texte, const QColor& teinte, const QFont& police,
                     Qt::Alignment alignement, FormePastille forme = {});
// The same badge in the colours of a role: its text in `role.texte` on the role's `pale` fill,
// opaque, so that it reads whatever the row under it (striped, selected). `forme.opacite` is
// not used.
void peindrePastille(QPainter* p, const QRect& zone, const QString& texte, const TeinteRole& role, const QFont& police,
                     Qt::Alignment alignement, FormePastille forme = {});
