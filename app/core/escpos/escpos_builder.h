#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The one builder of ESC/POS commands of the program: tickets, the drawer pulse and the
// pole display are written through it. It knows the commands and the printer's code page,
// nothing of what a ticket says.
//
// Every text is encoded here through code page 1252 (ESC t 16), composed first (NFC), so
// that a decomposed accent prints as its letter: control characters (C0,
// DEL and C1) are dropped, so that a name read from the database can never send a command
// to the printer; typographic dashes, quotes and the ellipsis fold to ASCII; a character
// that the code page lacks prints "?". The only bytes below 0x20 in the output are the
// builder's own commands.
class EscPosBuilder {
public:
    enum class Alignement { Gauche = 0, Centre = 1, Droite = 2 };

    struct Style {
        Alignement alignement = Alignement::Gauche;
        bool gras = false;
        int hauteur = 1; // 1 or 2
        int largeur = 1; // 1 or 2
    };

    // One column of a row: its width in twelfths of the line, its text and style.
    struct Colonne {
        QString texte;
        int unites = 12;
        Style style;
    };

    // 58 mm paper holds 32 normal characters a line, 80 mm 48.
    explicit EscPosBuilder(bool papier58);

    int caracteresParLigne() const { return caracteres_; }

    EscPosBuilder& reinitialiser();           // ESC @
    EscPosBuilder& tableCp1252();             // ESC t 16
    EscPosBuilder& texte(const QString& texte, const Style& style); // one line, then LF
    EscPosBuilder& texte(const QString& texte);
    // A row on the 12-unit grid; a text longer than its column goes on in the same column
    // on the next lines. The widths of a row add up to 12. Cells are filled and measured in
    // printed characters, after encoding ("…" takes three).
    EscPosBuilder& ligne(const QList<Colonne>& colonnes);
    EscPosBuilder& regle();                   // a line of "-", normal style
    EscPosBuilder& avancer(int lignes);       // ESC d n
    EscPosBuilder& couper();                  // five LF, then GS V 48 (full cut)

    const QByteArray& octets() const { return octets_; }

    // A text in code page 1252 as described above.
    static QByteArray encoder(const QString& texte);
    // The drawer kick ESC p 0 25 250: pin 2, on 50 ms, off 500 ms.
    static QByteArray impulsionTiroir();
    // French accents and no-break spaces folded to plain letters and spaces, the text
    // composed first (NFC): the tickets' texts and the pole display's lines.
    static QString sansAccents(const QString& texte);

private:
    void appliquer(const Style& style);

    int caracteres_;
    QByteArray octets_;
};
