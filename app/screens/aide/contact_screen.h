#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

// The contact page: four tiles (WhatsApp, e-mail, call, web site) that open the maker's
// support in the matching program. When the system cannot open one, a message says so.
class ContactScreen : public QWidget {
    Q_OBJECT

public:
    // Opens an address in an external program; false when the system could not.
    using Ouvreur = std::function<bool(const QUrl&)>;

    // `ouvrir`: the system's opener by default.
    explicit ContactScreen(QWidget* parent = nullptr, Ouvreur ouvrir = {});

    // The address each tile opens, in tile order.
    struct Tuile {
        QString nom;     // object name of the tile
        QString titre;
        QString valeur;
        QString detail;
        QUrl adresse;
        QString libelleEchec;
    };
    static QList<Tuile> tuiles();

    void _lancer(const QUrl& adresse, const QString& libelle);

private:
    Ouvreur ouvrir_;
};
