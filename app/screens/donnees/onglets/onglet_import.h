#pragma once

#include "services/donnees/import_service.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
struct ServicesApplication;

// The "Import" tab of the data screen: one card per import (clients, suppliers, products).
// A card asks for a file, then runs its import through lancerTache on the acting session and
// shows the counts and the error lines in a result dialog; several cards may run at once.
// The products import gets its token when the file is chosen: after an unknown outcome the
// card keeps that file and token and offers only "Réessayer" (the same token, so each line
// is recorded once) or giving the import up after a confirmation.
class OngletImport : public QWidget {
    Q_OBJECT

public:
    // Asks for the file to import and answers its full path, or empty when the choice was
    // cancelled; never runs a nested loop. The tests give their own.
    using ChoisirFichier = std::function<void(QWidget* parent, std::function<void(const QString& chemin)> suite)>;

    // Runs the import of card `cle` (on a worker thread); `jeton` only for the products.
    using Importeur = std::function<ImportResult(const QString& cle, const SessionAuth& session,
                                                 const QString& chemin, const QString& jeton)>;
    static Importeur importeurService(const ImportService& service);

    // `choisir`: the system's file picker by default; `importer`: the application's service
    // by default (tests wrap it).
    OngletImport(ServicesApplication& services, ChoisirFichier choisir = {}, Importeur importeur = {},
                 QWidget* parent = nullptr);

    static const QStringList& cles();
    // The error lines the result shows: the first five behind "• ", then "… et N autre(s)".
    static QStringList lignesErreurs(const QStringList& erreurs);

    // The products import left on an unknown outcome.
    struct Reprise {
        QString chemin;
        QString jeton;
        ImportResult resultat;
    };

    // State and actions, for the tests.
    const QSet<QString>& enCours() const { return enCours_; }
    const std::optional<Reprise>& reprise() const { return reprise_; }
    QPushButton* bouton(const QString& cle) const { return boutons_.value(cle); }
    QDialog* resultat() const { return resultat_; }
    void importer(const QString& cle);
    void reessayer();
    void abandonner(); // after a confirmation

private:
    void _lancer(const QString& cle, const QString& chemin, const QString& jeton);
    void _majCarte(const QString& cle);
    void _afficherResultat(const ImportResult& r);

    ServicesApplication& services_;
    ChoisirFichier choisir_;
    Importeur importeur_;
    QSet<QString> enCours_;
    std::optional<Reprise> reprise_;
    QHash<QString, QPushButton*> boutons_;
    QHash<QString, QWidget*> anneaux_;
    QFrame* panneauReprise_ = nullptr;
    QLabel* texteReprise_ = nullptr;
    QPushButton* reessayer_ = nullptr;
    QPushButton* abandonner_ = nullptr;
    QPointer<QDialog> resultat_; // gone once closed
};
