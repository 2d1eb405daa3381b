#pragma once

#include "core/sql/connexion_mariadb.h"
#include "services/base/database_service.h"

#include <QByteArray>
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
    // This program's own database on the server, tarmelon_<program> (tests/CMakeLists.txt makes
    // it when the server starts), so that test programs run side by side.
    QString base;

    // Reads the server's port and passwords; fails the calling test when they are missing.
    static const ServeurTest& actuel();

    ParametresConnexion parametres() const;     // tarmelon_user on the program's database
    ParametresConnexion parametresRoot() const; // root, on the program's database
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

// A DatabaseService of its own for a test (the process-wide one is shared), on the program's
// database.
class DatabaseServiceTest : public DatabaseService {
public:
    DatabaseServiceTest() = default;
    // Waits (at most 20 s) for the tasks of the waiting pool first: a screen destroyed at the
    // end of a test may have left a load or a save running on this connection.
    ~DatabaseServiceTest() override;

protected:
    ParametresConnexion parametresConnexion() const override;
};

// Points TARMELON_BD_PORT at another port from its construction until `retablirPort`: a base
// class placed before a DatabaseService, which reads the port as it is built.
class PortTemporaire {
protected:
    explicit PortTemporaire(unsigned short port);
    void retablirPort();

private:
    QByteArray portAvant_;
};

// A data connection to the test server through a relay the test can cut (`ProxyTcp` listening
// on `portRelais`), connected on construction, that tries again every `intervalleMs` once lost.
class BaseParRelais : private PortTemporaire, public DatabaseServiceTest {
public:
    BaseParRelais(unsigned short portRelais, int intervalleMs);
};

