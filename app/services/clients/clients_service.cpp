#include "services/clients/clients_service.h"

#include "core/utils/montant.h"
#include "models/bornes_champs.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/caisse/caisse_service.h"
#include "services/clients/ecriture_solde.h"
#include "services/clients/edition_solde.h"
#include "services/base/jeton_operation.h"

#include <cmath>

namespace {

using AidesDonnees::autorise;
using AidesDonnees::autoriseEnBase;
using AidesDonnees::journaliser;
// Texts are stored as given; a null QString would reach the database as NULL.
using AidesDonnees::texte;

constexpr const char* source = "ClientsService";
constexpr int droitComptes = 110;

template <class T>
QList<T> lister(DatabaseService& db, const char* operation, const QString& sql, const ParametresSql& p = {})
{
    return AidesDonnees::lire(source, operation, [&] {
        QList<T> lignes;
        for (const LigneSql& ligne : db.query(sql, p).rows) lignes.append(T::fromJson(ligne));
        return lignes;
    });
}

// Code 110 refused on the acting account's row, read first in the write's own transaction
// (after its token, when it has one): the write records nothing and the caller gets
// messageSansDroit, as when the session lacks it.
class SansDroit : public Erreur {
public:
    SansDroit() : Erreur(ClientsService::messageSansDroit()) {}
};

void exigerDroitComptes(ConnexionSql& c, const SessionAuth& session)
{
    if (!autoriseEnBase(c, session, droitComptes)) throw SansDroit();
}

// Why the account must stay, or none: a sale (whatever its status), a payment or refund, a
// product return or a credit note made out to its name still names it. Each of them is
// money or stock that went through the shop for this client: its ranking, history, a
// cancellation and the till's figures read it back through the account.
std::optional<QString> motifConservation(ConnexionSql& c, int clientId, const QString& nom)
{
    const ParametresSql id{{QStringLiteral("id"), clientId}};
    const auto nomme = [&](const char* table) {
        return !c.execute(QStringLiteral("SELECT 1 FROM %1 WHERE client_id = :id LIMIT 1").arg(QLatin1String(table)), id)
                    .rows.isEmpty();
    };
    if (nomme("folios")) return ClientsService::messageVentesEnregistrees();
    if (nomme("versements_client")) return ClientsService::messageVersementsEnregistres();
    if (nomme("retour_produit")) return ClientsService::messageRetoursEnregistres();
    // A credit note carries the client's name, not its id (its sale, when it has one, names
    // the client already).
    if (!c.execute(QStringLiteral("SELECT 1 FROM avoirs WHERE client_nom = :nom LIMIT 1"), {{QStringLiteral("nom"), nom}})
             .rows.isEmpty())
        return ClientsService::messageAvoirsEnregistres();
    return std::nullopt;
}

// A balance typed on the client form, as an entry of the account (EditionSolde): what it
// moved the balance by, who typed it and why, so that the account's movements add up to its
// balance. Nothing for a balance left as it was.
void ecrireEditionSolde(ConnexionSql& c, int clientId, Montant ancien, Montant nouveau, const QString& motif,
                        std::optional<int> auteur)
{
    if ((nouveau - ancien).estNul()) return;
    c.execute(QStringLiteral("INSERT INTO editions_solde_client (client_id, ancien_solde, nouveau_solde, montant, motif, "
                             "cree_par) VALUES (:client, :ancien, :nouveau, :montant, :motif, :auteur)"),
              {{QStringLiteral("client"), clientId},
               {QStringLiteral("ancien"), ancien.valeur()},
               {QStringLiteral("nouveau"), nouveau.valeur()},
               {QStringLiteral("montant"), (nouveau - ancien).valeur()},
               {QStringLiteral("motif"), motif},
               {QStringLiteral("auteur"), AidesDonnees::entierOuNul(auteur)}});
}

// The message of a failed write: a failure worded for the user (a lost connection, a restore
// in progress, another station's lock) says so, any other failure of the database is logged
// and answered with `echec`.
[[noreturn]] void relancer(const char* operation, const ErreurBd& e, const QString& echec)
{
    journaliser(source, operation, e.message());
    if (e.issueInconnue()) throw e;
    if (e.messagePourUtilisateur()) throw Erreur(e.message());
    throw Erreur(echec);
}

} // namespace

ClientsService::ClientsService(DatabaseService& db) : db_(db) {}

QString ClientsService::messageSansDroit()
{
    return QStringLiteral("Vous n'avez pas le droit de gérer les comptes clients.");
}
QString ClientsService::messageCaisseRequise()
{
    return QStringLiteral("Vous devez être rattaché à une caisse pour effectuer cette opération.");
}
QString ClientsService::messageSoldeChange() { return EditionSolde::messageSoldeChange(); }
QString ClientsService::messageClientDisparu() { return QStringLiteral("Ce client n'existe plus."); }
QString ClientsService::messageCompteNonSolde()
{
    return QStringLiteral("Le compte de ce client n'est pas soldé : il ne peut pas être supprimé.");
}
QString ClientsService::messageVentesEnregistrees()
{
    return QStringLiteral("Ce client a des ventes enregistrées : il ne peut pas être supprimé.");
}
QString ClientsService::messageVersementsEnregistres()
{
    return QStringLiteral("Ce client a des versements enregistrés : il ne peut pas être supprimé.");
}
QString ClientsService::messageRetoursEnregistres()
{
    return QStringLiteral("Ce client a des retours de produits enregistrés : il ne peut pas être supprimé.");
}
QString ClientsService::messageAvoirsEnregistres()
{
    return QStringLiteral("Des avoirs sont enregistrés au nom de ce client : il ne peut pas être supprimé.");
}

QList<Client> ClientsService::getClients(bool avecInactifs)
{
    return lister<Client>(db_, "getClients", QStringLiteral("SELECT * FROM clients %1 ORDER BY nom, prenom")
                                    .arg(avecInactifs ? QString() : QStringLiteral("WHERE actif = 1")));
}

std::optional<Client> ClientsService::lireClient(int clientId)
{
    const QList<Client> lu = lister<Client>(db_, "lireClient", QStringLiteral("SELECT * FROM clients WHERE id = :id"),
                                            {{QStringLiteral("id"), clientId}});
    if (lu.isEmpty()) return std::nullopt;
    return lu.first();
}

QList<VersementClient> ClientsService::getVersementsClient(int clientId)
{
    return lister<VersementClient>(
        db_, "getVersementsClient",
        QStringLiteral("SELECT id, client_id, montant, mode_paiement, notes, created_at FROM versements_client "
                       "WHERE client_id = :id ORDER BY created_at DESC, id DESC"),
        {{QStringLiteral("id"), clientId}});
}

QList<FolioResume> ClientsService::getFoliosClient(int clientId)
{
    return lister<FolioResume>(
        db_, "getFoliosClient",
        QStringLiteral("SELECT id, montant_total, montant_paye, mode_paiement, statut, created_at FROM folios "
                       "WHERE client_id = :id AND statut = 'ferme' ORDER BY created_at DESC, id DESC LIMIT 30"),
        {{QStringLiteral("id"), clientId}});
}

Client ClientsService::enregistrerClient(const SessionAuth& session, const ClientSaisi& s)
{
    if (!autorise(session, droitComptes)) throw Erreur(messageSansDroit());
    const QString nom = s.nom.trimmed();
    if (nom.isEmpty()) throw Erreur(QStringLiteral("Le nom est obligatoire."));
    if (!std::isfinite(s.solde) || (s.soldeCharge && !std::isfinite(*s.soldeCharge)))
        throw Erreur(QStringLiteral("Montant invalide"));
    // An edit names the balance its form loaded, or it is refused (EditionSolde).
    const std::optional<qint64> charge =
        s.id ? std::optional(EditionSolde::exigerSoldeCharge(
                   s.soldeCharge ? std::optional(Montant(*s.soldeCharge).centimes()) : std::nullopt))
             : std::nullopt;
    const std::optional<QString> jeton = JetonOperation::pour(s.jeton, "enregistrerClient");
    if (!jeton) throw Erreur(QStringLiteral("Erreur lors de l'enregistrement du client."));
    const QString type = s.typeClient.trimmed().isEmpty() ? QStringLiteral("standard") : s.typeClient.trimmed();
    ParametresSql p{{QStringLiteral("nom"), nom},
                    {QStringLiteral("tel"), texte(s.telephone.trimmed())},
                    {QStringLiteral("adresse"), texte(s.adresse.trimmed())},
                    {QStringLiteral("type"), type}};
    try {
        return db_.transaction([&](ConnexionSql& c) -> Client {
            int id = 0;
            const std::optional<int> recorde = JetonOperation::reserver(c, *jeton, JetonOperation::ficheClient);
            if (!recorde) exigerDroitComptes(c, session);
            if (recorde) {
                id = *recorde;
            } else if (!s.id) {
                const Montant ouverture(s.solde);
                p.insert(QStringLiteral("solde"), ouverture.valeur());
                id = int(c.execute(QStringLiteral("INSERT INTO clients (nom, prenom, telephone, adresse, type_client, "
                                                  "solde) VALUES (:nom, '', :tel, :adresse, :type, :solde)"),
                                   p)
                             .lastInsertID);
                if (id == 0) throw Erreur(QStringLiteral("Erreur lors de l'enregistrement du client."));
                ecrireEditionSolde(c, id, Montant(), ouverture, EditionSolde::motifOuverture(), session.userId);
                JetonOperation::enregistrer(c, *jeton, id);
            } else {
                id = *s.id;
                // The row locked first: the balance test below and the write see the same value.
                const ResultatSql verrou = c.execute(
                    QStringLiteral("SELECT solde FROM clients WHERE id = :id FOR UPDATE"), {{QStringLiteral("id"), id}});
                if (verrou.rows.isEmpty()) throw RienAEnregistrer(messageClientDisparu());
                p.insert(QStringLiteral("id"), id);
                c.execute(QStringLiteral("UPDATE clients SET nom = :nom, prenom = '', telephone = :tel, "
                                         "adresse = :adresse, type_client = :type, updated_at = NOW() WHERE id = :id"),
                          p);
                // The balance typed replaces the stored one only when the user changed it, and
                // only while no sale or payment moved it since the form was loaded; the change
                // is an entry of the account.
                const Montant stocke(LectureLigne(verrou.rows.first()).decimal(QStringLiteral("solde")));
                const Montant saisi(s.solde);
                if (EditionSolde::aEcrire(saisi.centimes(), *charge, stocke.centimes())) {
                    c.execute(QStringLiteral("UPDATE clients SET solde = :solde WHERE id = :id"),
                              {{QStringLiteral("solde"), saisi.valeur()}, {QStringLiteral("id"), id}});
                    ecrireEditionSolde(c, id, stocke, saisi, EditionSolde::motifModification(), session.userId);
                }
                JetonOperation::enregistrer(c, *jeton, id);
            }
            const ResultatSql lu =
                c.execute(QStringLiteral("SELECT * FROM clients WHERE id = :id"), {{QStringLiteral("id"), id}});
            if (lu.rows.isEmpty()) throw RienAEnregistrer(messageClientDisparu());
            return Client::fromJson(lu.rows.first());
        });
    } catch (const ErreurBd& e) {
        if (const std::optional<QString> champ = BornesChamps::messageRefus(ChampsClient::tous, e)) {
            journaliser(source, "enregistrerClient", e.message());
            throw Erreur(*champ);
        }
        relancer("enregistrerClient", e, QStringLiteral("Erreur lors de l'enregistrement du client."));
    }
}

void ClientsService::retirerClient(const SessionAuth& session, int clientId)
{
    if (!autorise(session, droitComptes)) throw Erreur(messageSansDroit());
    const ParametresSql id{{QStringLiteral("id"), clientId}};
    try {
        db_.transaction([&](ConnexionSql& c) {
            exigerDroitComptes(c, session);
            const ResultatSql verrou =
                c.execute(QStringLiteral("SELECT nom, solde FROM clients WHERE id = :id FOR UPDATE"), id);
            if (verrou.rows.isEmpty()) return; // already gone
            const LectureLigne ligne(verrou.rows.first());
            if (!Montant(ligne.decimal(QStringLiteral("solde"))).estNul()) throw Erreur(messageCompteNonSolde());
            if (const std::optional<QString> motif = motifConservation(c, clientId, ligne.texte(QStringLiteral("nom"))))
                throw Erreur(*motif);
            // Its balance's entries go with it: they name nothing else.
            c.execute(QStringLiteral("DELETE FROM editions_solde_client WHERE client_id = :id"), id);
            c.execute(QStringLiteral("DELETE FROM clients WHERE id = :id"), id);
        });
    } catch (const ErreurBd& e) {
        relancer("retirerClient", e, QStringLiteral("Erreur lors de la suppression du client."));
    }
}

bool ClientsService::saveVersement(const SessionAuth& session, int clientId, const QString& mode, const QString& notes,
                                   double montant, const QString& jeton)
{
    if (!autorise(session, droitComptes)) throw Erreur(messageSansDroit());
    if (!session.caisseId) throw Erreur(messageCaisseRequise());
    return enregistrerVersement(session, clientId, mode, notes, montant, jeton);
}

bool ClientsService::enregistrerVersement(const SessionAuth& session, int clientId, const QString& mode,
                                          const QString& notes, double montant, const QString& jetonAppelant)
{
    const int caisseId = *session.caisseId;
    const int utilisateurId = *session.userId;
    if (!std::isfinite(montant)) {
        journaliser(source, "saveVersement", QStringLiteral("montant invalide"));
        return false;
    }
    // Money in a mode the till's figures do not count would be in none of them.
    if (const std::optional<QString> refus = EcritureSolde::refusModeVersement(mode)) {
        journaliser(source, "saveVersement", *refus);
        AidesDonnees::exiger(refus);
    }
    // The amount at the centime, once: the row records what the balance moves by.
    const double verse = auCentime(montant);
    const std::optional<QString> jeton = JetonOperation::pour(jetonAppelant, "saveVersement");
    if (!jeton) return false;
    try {
        db_.transaction([&](ConnexionSql& c) {
            // A retry of a payment already recorded writes nothing, whatever the till says now.
            if (JetonOperation::reserver(c, *jeton, JetonOperation::versementClient)) return;
            exigerDroitComptes(c, session);
            CaisseService::exigerCaisseLibre(c, caisseId);
            // A refund pays out credit: no more than the account holds now, read locked.
            if (verse < 0) EcritureSolde::exigerCredit(c, EcritureSolde::CompteSolde::client(clientId), -verse);
            // The balance first: a client that does not exist stops the payment before any
            // row records money against no account.
            const ResultatSql solde = c.execute(
                QStringLiteral("UPDATE clients SET solde = solde - :montant, updated_at = NOW() WHERE id = :id"),
                {{QStringLiteral("montant"), verse}, {QStringLiteral("id"), clientId}});
            if (solde.affectedRows == 0)
                throw RienAEnregistrer(
                    QStringLiteral("Client introuvable (%1) : le versement n'est pas enregistré.").arg(clientId));
            const ResultatSql versement = c.execute(
                QStringLiteral("INSERT INTO versements_client (client_id, montant, mode_paiement, notes, cree_par, "
                               "caisse_id) VALUES (:id, :montant, :mode, :notes, :user, :caisse)"),
                {{QStringLiteral("id"), clientId},
                 {QStringLiteral("montant"), verse},
                 {QStringLiteral("mode"), texte(mode)},
                 {QStringLiteral("notes"), texte(notes)},
                 {QStringLiteral("user"), utilisateurId},
                 {QStringLiteral("caisse"), caisseId}});
            // The account stays, even an occasional client's settled to zero: this payment
            // names it, and its sales, their cancellation and its history need it.
            JetonOperation::enregistrer(c, *jeton, int(versement.lastInsertID));
        });
        return true;
    } catch (const CaisseVerrouilleeException&) {
        throw;
    } catch (const SansDroit&) {
        throw;
    } catch (const ErreurBd& e) {
        journaliser(source, "saveVersement", e.message());
        if (const std::optional<QString> champ = BornesChamps::messageRefus(ChampsVersementClient::tous, e))
            throw Erreur(*champ);
        if (e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        journaliser(source, "saveVersement", messageErreur(e));
    }
    return false;
}

namespace {

const QString requeteClientParNom = QStringLiteral("SELECT * FROM clients WHERE nom = :nom ORDER BY id LIMIT 1");

} // namespace

Client ClientsService::trouverOuCreerClient(ConnexionSql& c, const QString& nom, const QString& telephone)
{
    const QString n = nom.trimmed();
    const QString t = telephone.trimmed();
    const ResultatSql trouve = c.execute(requeteClientParNom, {{QStringLiteral("nom"), n}});
    if (!trouve.rows.isEmpty()) return Client::fromJson(trouve.rows.first());
    const ResultatSql cree = c.execute(
        QStringLiteral("INSERT INTO clients (nom, prenom, telephone, adresse, type_client, solde) "
                       "VALUES (:nom, '', :tel, '', 'ordinaire', 0)"),
        {{QStringLiteral("nom"), n}, {QStringLiteral("tel"), t}});
    Client client;
    client.id = int(cree.lastInsertID);
    if (client.id <= 0) throw Erreur(QStringLiteral("Client non créé"));
    client.nom = n;
    client.telephone = t;
    client.type_client = QStringLiteral("ordinaire");
    client.solde = 0;
    client.actif = true;
    return client;
}

Client ClientsService::trouverOuCreerClient(const QString& nom, const QString& telephone)
{
    try {
        return db_.transaction([&](ConnexionSql& c) { return trouverOuCreerClient(c, nom, telephone); });
    } catch (const std::exception& e) {
        journaliser(source, "trouverOuCreerClient", messageErreur(e));
    }
    Client echec;
    echec.id = 0;
    echec.nom = nom.trimmed();
    echec.telephone = telephone.trimmed();
    return echec;
}

std::optional<Client> ClientsService::trouverClient(const QString& nom)
{
    try {
        const ResultatSql trouve = db_.query(requeteClientParNom, {{QStringLiteral("nom"), nom.trimmed()}});
        if (trouve.rows.isEmpty()) return std::nullopt;
        return Client::fromJson(trouve.rows.first());
    } catch (const std::exception& e) {
        journaliser(source, "trouverClient", messageErreur(e));
        throw;
    }
}
