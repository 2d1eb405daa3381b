#pragma once

#include "core/secrets/coffre_windows.h"
#include "screens/shared/app_theme.h"
#include "core/secrets/stockage_secrets.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/donnees/export_service.h"
#include "services/donnees/google_drive_backup_service.h"
#include "services/donnees/import_service.h"
#include "services/peripheriques/impression_auto_service.h"
#include "services/donnees/nettoyage_service.h"
#include "services/base/parametres_service.h"
#include "services/reseau_tablette/partage_tablette_service.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/base/services_application.h"
#include "support/base_test.h"
#include "support/surveillance_gui.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QtMath>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

// The services of the program over a data layer of the test's own; secrets in files of the
// test's installation root. `cible`: the database that the backup service dumps and restores.
struct ServicesEcranTest {
    explicit ServicesEcranTest(DatabaseService& base, SauvegardeService::Cible cible = {})
        : db(base), sauvegarde(coffre, std::move(cible))
    {
        AppTheme::appliquer(false);
        QObject::connect(&drive, &GoogleDriveBackupService::arretCaisseNotifie, [this] { ++arretsNotifies; });
    }

    DatabaseService& db;
    AuthService auth{db};
    StockageFichierSecrets stockage;
    CredentialsService coffre{stockage, CopieSecours::coffreWindows()};
    SauvegardeService sauvegarde;
    ParametresService parametres{db};
    GoogleDriveBackupService drive{sauvegarde, parametres, &stockage};
    ImpressionAutoService impression{auth, db};
    NettoyageService nettoyage{db};
    ExportService exportation{db};
    ImportService importation{db};
    ServicesApplication services{auth, db, coffre, sauvegarde, parametres, drive, impression,
                                 PartageTabletteService::instance(), nettoyage, exportation, importation};
    std::atomic<int> arretsNotifies{0}; // till closings announced to the off-site backup
};

// Saves what `widget` shows as captures/<nom>.png under the build folder.
inline void capturer(QWidget* widget, const QString& nom)
{
    const QString dossier = QStringLiteral(TARMELON_CAPTURES);
    QDir().mkpath(dossier);
    widget->grab().save(dossier + QLatin1Char('/') + nom + QStringLiteral(".png"));
}


// Whether the picture of an icon is empty or the navigation's fallback, a small dot in its
// middle: every glyph drawn reaches beyond the middle 40 % of its square one way or the other.
inline bool glypheVideOuPuce(const QImage& image)
{
    if (image.isNull()) return true;
    QRect dessin;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) dessin |= QRect(x, y, 1, 1);
    return dessin.isEmpty() || (dessin.width() <= image.width() * 2 / 5 && dessin.height() <= image.height() * 2 / 5);
}

// Where a button draws its label: the bounding box, in the button's coordinates, of the pixels
// that differ from the same button drawn without text or icon (its fill, frame and focus alone).
inline QRect encreDuLibelle(QAbstractButton* bouton)
{
    const QImage complet = bouton->grab().toImage();
    const QString texte = bouton->text();
    const QIcon icone = bouton->icon();
    bouton->setText(QString());
    bouton->setIcon(QIcon());
    const QImage nu = bouton->grab().toImage();
    bouton->setText(texte);
    bouton->setIcon(icone);
    const qreal echelle = complet.width() / qreal(bouton->width());
    QRect encre;
    for (int y = 0; y < complet.height(); ++y)
        for (int x = 0; x < complet.width(); ++x)
            if (complet.pixel(x, y) != nu.pixel(x, y))
                encre |= QRect(qFloor(x / echelle), qFloor(y / echelle), 1, 1);
    return encre;
}

// Each control of a page that scrolls is shown at least as high as it asks (its size hint,
// within its maximum) and, once `page` is scrolled to it, whole in the page's viewport.
// Whether `c` shows whole where it stands now, cut by none of its parents (a scroll area's
// viewport included): in view without scrolling.
inline bool enVue(const QWidget* c)
{
    if (!c->isVisible()) return false;
    QRect r(QPoint(0, 0), c->size());
    for (const QWidget* w = c; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        r.translate(w->pos());
        if (!w->parentWidget()->rect().contains(r)) return false;
    }
    return true;
}

inline void controlesAtteignables(QScrollArea& page, const QList<QWidget*>& controles)
{
    for (QWidget* c : controles) {
        const std::string nom = c->objectName().isEmpty() ? c->metaObject()->className() : c->objectName().toStdString();
        ASSERT_TRUE(c->isVisibleTo(&page)) << nom;
        EXPECT_GE(c->height(), std::min(c->sizeHint().height(), c->maximumHeight())) << nom;
        page.ensureWidgetVisible(c, 0, 0);
        QCoreApplication::processEvents();
        const QRect r(c->mapTo(page.viewport(), QPoint(0, 0)), c->size());
        EXPECT_TRUE(page.viewport()->rect().contains(r)) << nom << " hors de portée";
    }
}
