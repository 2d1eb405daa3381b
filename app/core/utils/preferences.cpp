#include "core/utils/preferences.h"

#include "core/utils/installation.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

#include <optional>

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

namespace {
// A change that did not reach the file is taken back: the process keeps its settings in
// memory, and would otherwise read a value that the next start will not find.
void reprendre(QSettings& s, const QString& cle, const std::optional<QVariant>& avant)
{
    if (avant) s.setValue(cle, *avant);
    else s.remove(cle);
    s.sync();
}
} // namespace

bool Preferences::ecrire(const QString& cle, const QVariant& valeur)
{
    QSettings s = ouvrir();
    const std::optional<QVariant> avant = s.contains(cle) ? std::optional(s.value(cle)) : std::nullopt;
    s.setValue(cle, valeur);
    if (enregistrer(s, "écriture de", cle)) return true;
    reprendre(s, cle, avant);
    return false;
}

bool Preferences::supprimer(const QString& cle)
{
    QSettings s = ouvrir();
    if (!s.contains(cle)) return s.status() == QSettings::NoError;
    const std::optional<QVariant> avant = s.value(cle);
    s.remove(cle);
    if (enregistrer(s, "suppression de", cle)) return true;
    reprendre(s, cle, avant);
    return false;
}
