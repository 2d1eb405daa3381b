#pragma once

#include <QListWidget>
#include <QPointer>
#include <QVariant>

class QLineEdit;

// The suggestions of a search field (clients found by name or phone…), drawn over a surface
// (the field's window, or the screen that holds the field) just under the field: a child of
// that surface, never a window of its own, so the field keeps the keyboard while one types.
//
// A row is chosen by a click on it, or from the field with Down/Up (Tab/Shift+Tab alike) to
// mark it then Return or Enter; Return with no row marked chooses the only row when there is
// one. Escape, or a press anywhere but on the list or the field, closes it. A press is told by
// where it lands on the screen, not by the object it is handed to: under a window system the
// top-level window receives the press before the widget under it, and a press on a row must
// not close the list before the row gets it.
//
// The list is as high as its rows (up to `hauteurMax`, then it scrolls down), never scrolls
// sideways: each line of a row is cut with "…" at the list's width, the whole text being the
// row's tooltip. Once it has been drawn over another surface it goes with the widget that
// made it.
class ListeSuggestions : public QListWidget {
    Q_OBJECT

public:
    static constexpr int hauteurMax = 220;

    ListeSuggestions(QLineEdit* champ, int largeur, QWidget* proprietaire);
    ~ListeSuggestions() override;

    // A row (its lines separated by "\n") carrying `valeur`, given back by `choisi`.
    QListWidgetItem* ajouter(const QString& texte, const QVariant& valeur);
    // Shows the rows over `surface` (the field's window when none), under the field; with no
    // row it stays hidden.
    void montrer(QWidget* surface = nullptr);
    void cacher();
    // Places the list under its field again (the field moved within its surface).
    void placer();
    // The whole text of a row, before any cut.
    static QString texteComplet(const QListWidgetItem* item);

signals:
    void choisi(const QVariant& valeur);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;

private:
    bool toucheChamp(int touche);
    void choisirLigne(int ligne);
    void ajusterHauteur();
    bool surListeOuChamp(const QPoint& global) const;

    QPointer<QLineEdit> champ_;
    QPointer<QWidget> surface_;
    QObject* proprietaire_;
    bool filtre_ = false;
};
