#include "core/utils/preferences.h"

#include "core/utils/installation.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

namespace {
QSettings ouvrir()
{
    QDir().mkpath(Installation::dossierConfig());
    return QSettings(Preferences::fichier(), QSettings::IniFormat);
}

// Writes the pending change to the file and tells whether it got there.
bool enregistrer(QSettings& s, const char* operation, const QString& cle)
{
    s.sync();
    if (s.status() == QSettings::NoError) return true;
    qWarning().noquote() << "[PREFS]" << operation << cle << ": le fichier" << s.fileName()
                         << (s.status() == QSettings::AccessError ? "n'est pas accessible en écriture"
                                                                  : "est illisible");
    return false;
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

bool Preferences::ecrire(const QString& cle, const QVariant& valeur)
{
    QSettings s = ouvrir();
    s.setValue(cle, valeur);
    return enregistrer(s, "écriture de", cle);
}

bool Preferences::supprimer(const QString& cle)
{
    QSettings s = ouvrir();
    if (!s.contains(cle)) return s.status() == QSettings::NoError;
    s.remove(cle);
    return enregistrer(s, "suppression de", cle);
}
