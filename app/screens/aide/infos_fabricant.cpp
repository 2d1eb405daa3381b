/*
 * Turns the build's text settings into one shared object.
 */
#include "screens/aide/infos_fabricant.h"

#include "infos_fabricant_config.h"

const InfosFabricant& InfosFabricant::courant()
{
    // Built on the first call and kept for the whole run. The values fill the fields by position,
    // so their order must follow the struct's: two swapped texts would still compile.
    static const InfosFabricant infos{
        QString::fromUtf8(TARMELON_EDITEUR_NOM_TEXTE),
        QString::fromUtf8(TARMELON_EDITEUR_VILLE_TEXTE),
        QString::fromUtf8(TARMELON_EDITEUR_TELEPHONE_TEXTE),
        QString::fromUtf8(TARMELON_EDITEUR_EMAIL_TEXTE),
        QString::fromUtf8(TARMELON_EDITEUR_SITE_TEXTE),
        QString::fromUtf8(TARMELON_EDITEUR_WHATSAPP_TEXTE),
        QString::fromUtf8(TARMELON_EDITEUR_HORAIRES_TEXTE),
        QUrl(QString::fromUtf8(TARMELON_ADRESSE_VERSION_TEXTE)),
    };
    return infos;
}
