#pragma once

#include <QString>
#include <QUrl>

// The maker's data shown by the help screens. They are settings of the build (CMake cache
// variables TARMELON_EDITEUR_* and TARMELON_ADRESSE_VERSION), so that a release names its
// own maker without a change of the code.
struct InfosFabricant {
    QString nom;          // the maker, shown under the about card
    QString ville;
    QString telephone;    // the support number in international form, "+225 00 00 00 00"
    QString email;
    QString siteWeb;      // without scheme, "www.example.com"
    QString lienWhatsApp; // the chat link to the support number
    QString horaires;     // the support's opening days and hours
    QUrl adresseVersion;  // the version document (HTTPS)

    static const InfosFabricant& courant();
};
