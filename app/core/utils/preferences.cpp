#include "core/utils/preferences.h"

#include "core/utils/installation.h"

#include <QDir>
#include <QSettings>

namespace {
QSettings ouvrir()
{
    QDir().mkpath(Installation::dossierConfig());
    return QSettings(Preferences::fichier(), QSettings::IniFormat);
}
} // namespace

QString Preferences::fichier()
{
    return Installation::dossierConfig() + QStringLiteral("/preferences.ini");
}

bool Preferences::contient(const QString& cle) { return ouvrir().contains(cle); }

QVariant Preferences::valeur(const QString& cle, const QVariant& defaut)
{
    return ouvrir().value(cle, defaut);
}

QString Preferences::texte(const QString& cle, const QString& defaut)
{
    return ouvrir().value(cle, defaut).toString();
}

void Preferences::ecrire(const QString& cle, const QVariant& valeur)
{
    QSettings s = ouvrir();
    s.setValue(cle, valeur);
    s.sync();
}

void Preferences::supprimer(const QString& cle)
{
    QSettings s = ouvrir();
    s.remove(cle);
    s.sync();
}
