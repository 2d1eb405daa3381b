#pragma once

#include "screens/aide/contact_screen.h"
#include "screens/donnees/fichier_tile.h"
#include "screens/shared/page_a_onglets.h"

#include <QList>
#include <QStringList>
#include <QWidget>

struct ServicesApplication;
struct SessionAuth;
class OngletRestauration;
class OngletSauvegarde;
class QStackedWidget;
class QTabBar;

// The page of the "Données" group: up to six tabs of data care (backup, restore, export,
// import, the other program's import, clean-up), each shown only to a user holding its code;
// the visible tabs are fixed when the page is built. It holds the list of backup files that
// the backup and restore tabs show, with, for the restore tab, when the data kept by the last
// restore were replaced; both read on a worker thread once the page is first shown and again
// when a tab asks (the restore tab after each restore), and it hands the backup and restore
// tabs each change of the backup service.
class DonneesScreen : public QWidget, public PageAOnglets {
    Q_OBJECT

public:
    // `ouvrir`: opens the exports folder from the export tab; the system's opener by default.
    DonneesScreen(ServicesApplication& services, int ongletInitial, ContactScreen::Ouvreur ouvrir = {},
                  QWidget* parent = nullptr);
    ~DonneesScreen() override;

    // The six tabs in their fixed order: the meaning of the initial tab index.
    static const QStringList& clesOnglets();
    // The keys of the tabs that `session` may open, in that order; without the other
    // program's import on the stand-alone local base (`baseLocaleSeule`).
    static QStringList calculerClesVisibles(const SessionAuth& session, bool baseLocaleSeule = false);

    // Another entry of the group while the screen is shown: switches tab, reloads nothing.
    void setOngletInitial(int onglet) override;

    // Reads the backup files again (only while the page is shown); only the newest answer
    // is applied.
    void _rafraichirFichiers();

    // State read by the tests.
    const QStringList& clesVisibles() const { return clesVisibles_; }
    QString cleCourante() const;
    QTabBar* barreOnglets() const { return barre_; }
    QWidget* page(const QString& cle) const;
    OngletSauvegarde* ongletSauvegarde() const { return ongletSauvegarde_; }
    OngletRestauration* ongletRestauration() const { return ongletRestauration_; }
    const QList<Donnees::FichierSauvegarde>& fichiers() const { return fichiers_; }
    int chargementsAppliques() const { return chargementsAppliques_; }

signals:
    void fichiersCharges(); // a list was applied

protected:
    void showEvent(QShowEvent* evenement) override;

private:
    int _indexPour(int index) const;
    QWidget* _contenuPour(const QString& cle);

    ServicesApplication& services_;
    ContactScreen::Ouvreur ouvrir_;
    QStringList clesVisibles_;
    QTabBar* barre_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    OngletSauvegarde* ongletSauvegarde_ = nullptr;
    OngletRestauration* ongletRestauration_ = nullptr;
    QList<Donnees::FichierSauvegarde> fichiers_;
    bool premierAffichage_ = true;
    int numeroLecture_ = 0;
    int chargementsAppliques_ = 0;
};
