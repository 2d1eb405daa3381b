#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QMainWindow;
class TarmelonApp;
struct ServicesApplication;

// The application's entry, run once by the host program in its main window: composes the
// long-lived services, imports and reads the credentials, opens the database and then
// restores the saved session (off the GUI thread, the window showing that it is starting),
// applies the saved theme, starts the backup and tablet services where they apply, and
// runs the root view with the services.
class DemarrageTarmelon : public QObject {
    Q_OBJECT

public:
    // Starts the application in `fenetre` (already sized and shown by the host); the
    // command-line arguments are handed on (the application reads none). None when the
    // application cannot start.
    static DemarrageTarmelon* lancer(QMainWindow& fenetre, const QStringList& arguments);
    ~DemarrageTarmelon() override;

    ServicesApplication& services();
    TarmelonApp* vueRacine() const { return vueRacine_; }
    QStringList arguments() const { return arguments_; }

Q_SIGNALS:
    void vueRacinePrete(TarmelonApp* vue);

private:
    DemarrageTarmelon(QMainWindow& fenetre, const QStringList& arguments);
    void composer();
    void demarrer();

    struct Composition;
    std::unique_ptr<Composition> composition_;
    QMainWindow& fenetre_;
    QStringList arguments_;
    TarmelonApp* vueRacine_ = nullptr;
};
