#pragma once

// What the files of ImpressionTicketTab share: the page frame and small readers and builders.
// Private to screens/parametres/onglets/impression_ticket_tab*.cpp.

#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;

namespace ImpressionTicketInterne {

// Shown where the system lists no printer.
QString aucuneImprimante();

// A page that scrolls vertically and tells the width offered to it.
class PageDefilante : public QScrollArea {
public:
    std::function<void(int)> surLargeur;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QScrollArea::resizeEvent(e);
        // The page's own width: the viewport's narrows with the scroll bar, which the
        // choice of columns itself brings or removes.
        if (surLargeur) surLargeur(width());
    }
};

// `contenu` centred in a page at most `largeurMax` wide, inside a margin of 16.
PageDefilante* pageCentree(QWidget* contenu, int largeurMax = 640);

// A whole number read from a text, none when it is not one.
std::optional<int> entier(const QString& texte);

// A bordered list as tall as its rows, up to six.
void ajusterHauteur(QListWidget* liste);

// A bold label that wraps.
QLabel* titreGras(const QString& texte);

} // namespace ImpressionTicketInterne
