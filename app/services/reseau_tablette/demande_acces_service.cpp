#include "services/reseau_tablette/demande_acces_service.h"

#include "services/database_service.h"

#include <QCryptographicHash>

DemandeAccesService::DemandeAccesService(DatabaseService* db) : db_(db) {}
DemandeAccesService::~DemandeAccesService() = default;

QString DemandeAccesService::codeVerification(const QString& clePublique)
{
    const QByteArray empreinte = QCryptographicHash::hash(clePublique.toUtf8(), QCryptographicHash::Sha256);
    const auto octet = [&empreinte](int i) { return quint32(quint8(empreinte.at(i))); };
    const quint32 nombre = ((octet(0) << 24) | (octet(1) << 16) | (octet(2) << 8) | octet(3)) & 0x7FFFFFFFu;
    const QString chiffres = QStringLiteral("%1").arg(nombre % 1000000u, 6, 10, QLatin1Char('0'));
    return chiffres.left(3) + QLatin1Char(' ') + chiffres.right(3);
}

QString DemandeEnCours::codeVerification() const { return DemandeAccesService::codeVerification(paire.clePublique()); }

// --- requesting side (being written) ---

QFuture<DemandeEnCours> DemandeAccesService::preparer(const QString&, const QString&)
{
    throw Erreur(QStringLiteral("Demande d'accès indisponible."));
}
void DemandeAccesService::envoyer(DemandeEnCours&) { throw Erreur(QStringLiteral("Demande d'accès indisponible.")); }
ResultatSuivi DemandeAccesService::verifier(DemandeEnCours&) { return {}; }
void DemandeAccesService::suivre(DemandeEnCours&, const std::function<bool(const ResultatSuivi&)>&, const std::atomic<bool>&, int) {}
QString DemandeAccesService::dechiffrer(const DemandeEnCours&, const QString&) { return {}; }
QStringList DemandeAccesService::rechercherServeurs(const DatabaseService&) { return {}; }
ParametresConnexion DemandeAccesService::parametresJumelage(const QString& hote) const
{
    ParametresConnexion p;
    p.hote = hote;
    return p;
}
