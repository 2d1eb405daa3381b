/*
 * Builds a pairing request once its RSA key pair is ready, and derives from the public key the
 * code that people compare.
 */
#include "services/lien_tablette/demande_tablette.h"

#include "core/tablette/chiffrement_tablette.h"

DemandeTablette::DemandeTablette(QString hote, QString nom, QString identifiant, PaireRsa paire)
    : hote_(std::move(hote)), nom_(std::move(nom)), identifiant_(std::move(identifiant)), paire_(std::move(paire))
{
}

QFuture<DemandeTablette> DemandeTablette::preparer(const QString& hote, const QString& nom)
{
    const QString identifiant = ChiffrementTablette::identifiantAleatoire();
    return ChiffrementTablette::genererPaire().then(
        [hote = hote.trimmed(), nom = nom.trimmed(), identifiant](PaireRsa paire) {
            return DemandeTablette(hote, nom, identifiant, std::move(paire));
        });
}

QString DemandeTablette::code() const
{
    return ChiffrementTablette::codeVerification(paire_.clePublique());
}
