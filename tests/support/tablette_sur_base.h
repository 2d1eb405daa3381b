#pragma once

#include "core/sql/connexion_mariadb.h"
#include "core/tablette/chiffrement_tablette.h"
#include "core/tablette/objet_json.h"
#include "core/utils/erreur.h"
#include "support/tablette_factice.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

#include <functional>
#include <map>
#include <memory>

// The tablet's side of the link over a MariaDB database, for a TabletteFactice: /api runs
// the operations on the database ("query" on a connection of its own, "begin" opens a
// connection of the transaction, "exec" runs on it, "commit" and "rollback" end it), and
// /jumelage records pairing requests that a callback decides. Every value of a row goes
// back as the server's text (a JSON string, or null), so that the station reads it as it
// would read MariaDB; `aff` is the matched rows and `id` the last insert id. A failure goes
// back as `erreur` with the server's message.
//
// /api answers 403 for a device that it has not accepted and seals its answers with the key
// of the device. The fake opens the request with its own key first: a fake made for one
// device and its key serves that device. The object must outlive the fakes that use it.
class TabletteSurBase {
public:
    struct DemandeJumelage {
        QString id;
        QString nom;
        QString plateforme;
        QString clePublique;
    };
    enum class Decision { EnAttente, Accepter, Refuser };
    // Called on the fake's thread when a request arrives and at each poll until it returns
    // Accepter or Refuser; that answer is kept.
    using Decideur = std::function<Decision(const DemandeJumelage&)>;

    explicit TabletteSurBase(ParametresConnexion parametres) : parametres_(std::move(parametres)) {}
    TabletteSurBase(const TabletteSurBase&) = delete;
    TabletteSurBase& operator=(const TabletteSurBase&) = delete;

    // `appareil` is accepted with `cle`, as after a pairing.
    void accepter(const QString& appareil, const QByteArray& cle)
    {
        QMutexLocker v(&verrou_);
        appareils_.insert(appareil, cle);
        refuses_.remove(appareil);
    }
    // The key issued to `appareil`, empty when it is not accepted.
    QByteArray cle(const QString& appareil) const
    {
        QMutexLocker v(&verrou_);
        return appareils_.value(appareil);
    }
    // Transactions begun and not yet ended.
    int transactionsOuvertes() const
    {
        QMutexLocker v(&verrou_);
        return int(transactions_.size());
    }
    // Told (on the fake's thread, this object's lock held: the callback must not call it) when
    // a request is accepted, with the device and its key, before the answer that carries the
    // key goes.
    void quandAccepte(std::function<void(const QString& appareil, const QByteArray& cle)> rappel)
    {
        QMutexLocker v(&verrou_);
        quandAccepte_ = std::move(rappel);
    }

    TabletteFactice::Repondeur api()
    {
        return [this](const TabletteFactice::Requete& r) { return _api(r); };
    }
    TabletteFactice::Repondeur jumelage(Decideur decideur)
    {
        return [this, decideur = std::move(decideur)](const TabletteFactice::Requete& r) { return _jumelage(r, decideur); };
    }

private:
    struct Jumelage {
        DemandeJumelage demande;
        Decision decision = Decision::EnAttente;
        QString cleChiffree; // the link key encrypted for the request's public key
    };

    static TabletteFactice::Reponse json(int statut, const QJsonObject& objet)
    {
        return TabletteFactice::brute(statut, QJsonDocument(objet).toJson(QJsonDocument::Compact));
    }
    static TabletteFactice::Reponse scellee(const QByteArray& cle, const QString& champ, const QJsonValue& valeur)
    {
        const MessageScelle scelle = ChiffrementTablette::chiffrer(cle, ObjetJson().ajouter(champ, valeur));
        return TabletteFactice::brute(200, ObjetJson().ajouter(QStringLiteral("iv"), scelle.iv).ajouter(QStringLiteral("d"), scelle.d).texte());
    }

    TabletteFactice::Reponse _api(const TabletteFactice::Requete& r)
    {
        const QString appareil = QJsonDocument::fromJson(r.corps).object().value(QStringLiteral("a")).toString();
        QMutexLocker v(&verrou_);
        if (refuses_.contains(appareil)) return json(403, {{QStringLiteral("refus"), QStringLiteral("Appareil refusé")}});
        const auto trouve = appareils_.constFind(appareil);
        if (trouve == appareils_.constEnd()) return json(403, {{QStringLiteral("refus"), QStringLiteral("Appareil inconnu")}});
        const QByteArray cle = *trouve;
        try {
            const QJsonValue ok = _operation(r.charge);
            // Commit and rollback answer `{}`, as some tablets do: the station does not read them.
            if (ok.isUndefined()) {
                const MessageScelle scelle = ChiffrementTablette::chiffrer(cle, ObjetJson());
                return TabletteFactice::brute(
                    200, ObjetJson().ajouter(QStringLiteral("iv"), scelle.iv).ajouter(QStringLiteral("d"), scelle.d).texte());
            }
            return scellee(cle, QStringLiteral("ok"), ok);
        } catch (const std::exception& e) {
            return scellee(cle, QStringLiteral("erreur"), messageErreur(e));
        }
    }

    // Runs one operation (the lock held); its `ok`, none for commit and rollback.
    QJsonValue _operation(const QJsonObject& charge)
    {
        const QString op = charge.value(QStringLiteral("op")).toString();
        const QString tx = charge.value(QStringLiteral("tx")).toString();
        if (op == QLatin1String("ping")) return QStringLiteral("pong");
        if (op == QLatin1String("query")) {
            if (!requetes_ || !requetes_->ouverte()) requetes_ = ConnexionMariaDb::ouvrir(parametres_);
            try {
                return _executer(*requetes_, charge);
            } catch (const ErreurBd& e) {
                if (e.connexionPerdue()) requetes_.reset();
                throw;
            }
        }
        if (op == QLatin1String("begin")) {
            auto connexion = ConnexionMariaDb::ouvrir(parametres_);
            connexion->execute(QStringLiteral("START TRANSACTION"));
            const QString id = ChiffrementTablette::identifiantAleatoire();
            transactions_[id] = std::move(connexion);
            return id;
        }
        const auto transaction = transactions_.find(tx);
        if (op == QLatin1String("exec") || op == QLatin1String("commit") || op == QLatin1String("rollback")) {
            if (transaction == transactions_.end()) throw Erreur(QStringLiteral("Transaction inconnue : ") + tx);
            if (op == QLatin1String("exec")) return _executer(*transaction->second, charge);
            // The transaction ends whatever the outcome: its connection goes, and with it
            // whatever a failed COMMIT left open.
            const std::unique_ptr<ConnexionMariaDb> connexion = std::move(transaction->second);
            transactions_.erase(transaction);
            connexion->execute(op == QLatin1String("commit") ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
            return QJsonValue(QJsonValue::Undefined);
        }
        throw Erreur(QStringLiteral("Opération inconnue : ") + op);
    }

    static QJsonObject _executer(ConnexionMariaDb& connexion, const QJsonObject& charge)
    {
        ParametresSql parametres;
        const QJsonObject p = charge.value(QStringLiteral("p")).toObject();
        for (auto it = p.constBegin(); it != p.constEnd(); ++it)
            parametres.insert(it.key(), it.value().isNull() ? QVariant() : it.value().toVariant());
        const ResultatSql resultat = connexion.execute(charge.value(QStringLiteral("sql")).toString(), parametres);
        QJsonArray lignes;
        for (const LigneSql& ligne : resultat.rows) {
            QJsonObject objet;
            for (const auto& [colonne, valeur] : ligne.assoc())
                objet.insert(colonne, valeur ? QJsonValue(*valeur) : QJsonValue(QJsonValue::Null));
            lignes.append(objet);
        }
        return {{QStringLiteral("lignes"), lignes},
                {QStringLiteral("aff"), qint64(resultat.affectedRows)},
                {QStringLiteral("id"), qint64(resultat.lastInsertID)}};
    }

    TabletteFactice::Reponse _jumelage(const TabletteFactice::Requete& r, const Decideur& decideur)
    {
        const QJsonObject corps = QJsonDocument::fromJson(r.corps).object();
        const QString id = corps.value(QStringLiteral("id")).toString();
        if (r.chemin == QLatin1String("/jumelage/demande")) {
            DemandeJumelage demande{id, corps.value(QStringLiteral("nom")).toString(), corps.value(QStringLiteral("plateforme")).toString(),
                                    corps.value(QStringLiteral("cle_publique")).toString()};
            if (demande.id.isEmpty() || demande.clePublique.isEmpty())
                return json(400, {{QStringLiteral("refus"), QStringLiteral("Demande incomplète")}});
            {
                QMutexLocker v(&verrou_);
                if (!jumelages_.contains(id)) jumelages_.insert(id, Jumelage{demande, Decision::EnAttente, {}});
            }
            return _decider(id, decideur);
        }
        if (r.chemin == QLatin1String("/jumelage/etat")) return _decider(id, decideur);
        return json(404, {{QStringLiteral("refus"), QStringLiteral("Chemin inconnu")}});
    }

    // The state of request `id`, asking `decideur` while it is undecided.
    TabletteFactice::Reponse _decider(const QString& id, const Decideur& decideur)
    {
        QMutexLocker v(&verrou_);
        auto trouve = jumelages_.find(id);
        if (trouve == jumelages_.end()) return json(200, {{QStringLiteral("statut"), QStringLiteral("inconnu")}});
        if (trouve->decision == Decision::EnAttente) {
            const DemandeJumelage demande = trouve->demande;
            v.unlock(); // the callback may wait for a person or call back into this object
            const Decision decision = decideur ? decideur(demande) : Decision::EnAttente;
            v.relock();
            trouve = jumelages_.find(id);
            if (trouve->decision == Decision::EnAttente && decision == Decision::Accepter) {
                const QByteArray cle = ChiffrementTablette::octetsAleatoires(32);
                trouve->cleChiffree = ChiffrementTablette::chiffrerRsa(demande.clePublique, cle);
                appareils_.insert(id, cle);
                refuses_.remove(id);
                trouve->decision = decision;
                if (quandAccepte_) quandAccepte_(id, cle);
            } else if (trouve->decision == Decision::EnAttente && decision == Decision::Refuser) {
                refuses_.insert(id);
                appareils_.remove(id);
                trouve->decision = decision;
            }
        }
        switch (trouve->decision) {
        case Decision::Accepter:
            return json(200, {{QStringLiteral("statut"), QStringLiteral("accepte")}, {QStringLiteral("cle"), trouve->cleChiffree}});
        case Decision::Refuser: return json(200, {{QStringLiteral("statut"), QStringLiteral("refuse")}});
        case Decision::EnAttente: break;
        }
        return json(200, {{QStringLiteral("statut"), QStringLiteral("en_attente")}});
    }

    const ParametresConnexion parametres_;
    mutable QMutex verrou_;
    std::unique_ptr<ConnexionMariaDb> requetes_;
    std::map<QString, std::unique_ptr<ConnexionMariaDb>> transactions_;
    QHash<QString, QByteArray> appareils_;
    QSet<QString> refuses_;
    QHash<QString, Jumelage> jumelages_;
    std::function<void(const QString&, const QByteArray&)> quandAccepte_;
};
