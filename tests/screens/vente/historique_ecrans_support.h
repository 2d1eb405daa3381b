/*
 * Keeps the screen under test and the services behind it in two owning pointers, and lets tests
 * reach widgets by object name. A test calls connecter when it needs a session, opens its screen
 * with ouvrir, then reads it through texte, bouton and snack. The clock is fixed before the
 * services are built, and teardown takes things apart from the outside in.
 */
#pragma once

// Fixture of the after-sale screens: the after-sale services' fixture (folios written as the
// sale services leave them) with the program's services over the same test server, a
// logged-in cashier and the shop's clock frozen on 15 March 2026 at 10:00.

#include "../../services/vente/ventes_ii_support.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/ecrans_support.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

class EcranApresVenteBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        Horloge::fixer(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        services = std::make_unique<ServicesEcranTest>(*db);
    }
    void TearDown() override
    {
        // Dialogs go first, then the screen; the running tasks are waited for before the services
        // go, as a task may still be using them.
        fermerDialogues();
        ecran.reset();
        attendreFinTaches();
        services.reset();
        VentesIIBd::TearDown();
    }

    // A cashier, with a cash desk unless `sansCaisse`, logged in.
    void connecter(bool sansCaisse = false)
    {
        const QString mdp = QStringLiteral("Caisse-Essai 7");
        const int caisseId = caisse(QStringLiteral("Principale"));
        sql("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id) "
            "VALUES ('essai_vente_caissier', 'Traoré', 'Awa', :mdp, 'caissier', 1, :caisse)",
            {{"mdp", MotDePasse::hacher(mdp)}, {"caisse", sansCaisse ? QVariant() : QVariant(caisseId)}});
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_caissier"), mdp).success);
    }

    template <class Ecran>
    Ecran& ouvrir(int largeur = 1200)
    {
        // The reset destroys the screen opened before, so a reference from an earlier ouvrir must
        // not be used again.
        auto* e = new Ecran(services->services);
        ecran.reset(e);
        e->resize(largeur, 760);
        e->show();
        return *e;
    }

    void largeur(int w)
    {
        ecran->resize(w, 760);
        QApplication::processEvents();
    }

    QString texte(const char* nom)
    {
        auto* l = ecran->findChild<QLabel*>(QString::fromLatin1(nom));
        // Non-breaking spaces become plain ones, so expected amounts are typed with ordinary
        // spaces. A missing label gives "∅", which no test can mistake for an empty text.
        return l ? l->text().replace(QChar(0x00A0), QLatin1Char(' ')) : QStringLiteral("∅");
    }
    QPushButton* bouton(const char* nom) { return ecran->findChild<QPushButton*>(QString::fromLatin1(nom)); }
    QString snack()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }

    static void fermerDialogues()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        QApplication::processEvents();
    }

    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<QWidget> ecran;
};
