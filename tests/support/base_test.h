#pragma once

#include "core/sql/connexion_mariadb.h"
#include "services/database_service.h"

#include <QString>
#include <QTemporaryDir>

#include <ostream>

#include <memory>

// The throwaway MariaDB server that the test run started (see tests/CMakeLists.txt).
struct ServeurTest {
    QString racine;
    unsigned int port = 0;
    QString motDePasseUtilisateur;
    QString motDePasseRoot;
    QString autorite; // the server's certificate authority

    // Reads the server's port and passwords; fails the calling test when they are missing.
    static const ServeurTest& actuel();

    ParametresConnexion parametres() const;     // tarmelon_user on database tarmelon
    ParametresConnexion parametresRoot() const; // root, no database chosen
    std::unique_ptr<ConnexionMariaDb> connexionRoot() const;
};

// A fresh installation root for one test: preferences and folders start empty, and the
// server's certificate authority is in place. TARMELON_RACINE and TARMELON_BD_PORT point
// to it and to the test server while the object lives.
class RacineTest {
public:
    RacineTest();
    ~RacineTest();
    QString chemin() const { return dossier_.path(); }

private:
    QTemporaryDir dossier_;
    QByteArray ancienneRacine_;
    QByteArray ancienPort_;
};

// A DatabaseService of its own for a test (the process-wide one is shared).
class DatabaseServiceTest : public DatabaseService {
public:
    DatabaseServiceTest() = default;
};

// Readable QString values in test failures.
inline void PrintTo(const QString& texte, std::ostream* sortie) { *sortie << '"' << texte.toStdString() << '"'; }
