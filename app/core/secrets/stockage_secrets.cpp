/*
 * Keeps secrets as UTF-8 files over a DossierSecret, and chooses which store the process uses.
 * Text is converted on the way in and out, and the folder's exceptions pass through to the caller,
 * as does the one for invalid UTF-8.
 */
#include "core/secrets/stockage_secrets.h"

#include "core/utils/erreur.h"
#include "core/secrets/stockage_trousseau.h"

#include <QDebug>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Decodes UTF-8 strictly, then wipes the bytes.
QString decoder(QByteArray& octets, const QString& cle)
{
    // A leading U+FEFF is part of the value, not a byte-order mark to drop.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The conversion runs at this assignment, not inside decode(), so the QString must exist
    // before the bytes are zeroed.
    QString texte = utf8.decode(octets);
    // Done before the error test so that the throw below also leaves wiped bytes.
    std::fill(octets.begin(), octets.end(), '\0');
    if (utf8.hasError())
        throw Erreur(QStringLiteral("Le contenu de l'entrée « %1 » n'est pas un texte UTF-8 valide").arg(cle));
    return texte;
}

} // namespace

StockageFichierSecrets::StockageFichierSecrets()
    : dossier_(QStringLiteral("config/coffre"))
{
}

std::optional<QString> StockageFichierSecrets::lire(const QString& cle)
{
    std::optional<QByteArray> octets = dossier_.lire(cle);
    if (!octets) return std::nullopt;
    return decoder(*octets, cle);
}

void StockageFichierSecrets::ecrire(const QString& cle, const QString& valeur)
{
    QByteArray octets = valeur.toUtf8();
    try {
        dossier_.ecrire(cle, octets);
    } catch (...) {
        // Wipes on the failure path too, then rethrows the same exception for the caller to
        // report.
        std::fill(octets.begin(), octets.end(), '\0');
        throw;
    }
    std::fill(octets.begin(), octets.end(), '\0');
}

void StockageFichierSecrets::supprimer(const QString& cle) { dossier_.supprimer(cle); }

QString StockageFichierSecrets::description() const
{
    return QStringLiteral("fichiers réservés à l'utilisateur dans %1").arg(dossier_.chemin());
}

StockageSecrets& StockageSecrets::systeme()
{
    // Chosen once; callers arriving meanwhile wait for the choice (a few seconds at most).
    static StockageSecrets* const choisi = []() -> StockageSecrets* {
        QString raison;
        // The probe does a real keyring read and fills raison when it refuses. The result holds
        // for the whole process: a keyring that starts later is not picked up.
        if (StockageTrousseau::disponible(&raison)) {
            // Neither store is ever deleted, so the reference handed out stays valid until the
            // process ends, even while static objects are being destroyed.
            auto* trousseau = new StockageTrousseau();
            qInfo().noquote() << QStringLiteral("[Credentials] Stockage sécurisé : %1").arg(trousseau->description());
            return trousseau;
        }
        auto* fichiers = new StockageFichierSecrets();
        qInfo().noquote() << QStringLiteral("[Credentials] Pas de trousseau utilisable (%1) ; stockage sécurisé : %2")
                                 .arg(raison, fichiers->description());
        return fichiers;
    }();
    return *choisi;
}
