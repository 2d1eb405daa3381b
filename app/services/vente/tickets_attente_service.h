#pragma once

#include "models/ligne_vente.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// One parked cart of the direct sale screen.
struct TicketEnAttente {
    QString id;       // unique per cart, chosen by the sale screen
    QString libelle;  // shown in the list of parked carts
    QDateTime creeLe; // when the cart was parked (local time)
    QList<QJsonObject> lignes; // the cart lines, in cart order, as stored
    QJsonObject meta;          // other state of the cart ("modePaiement")

    // The stored form: "id", "libelle", "creeLe" (ISO 8601 local, milliseconds, no zone),
    // "lignes" and "meta".
    QJsonObject toJson() const;
    // Missing or unreadable fields take their defaults: empty texts, the current time,
    // no lines, an empty meta.
    static TicketEnAttente fromJson(const QJsonObject& objet);

    // The stored form of one cart line: "produitId", "quantite", "prixUnitaire", "venteEnLot".
    static QJsonObject ligneJson(const LigneVente& ligne);
};

// The parked carts of this PC, kept in its preferences as one JSON text. Safe from any
// thread: every operation runs under one lock, and `changed()` is emitted after it, outside
// the lock. A list obtained from `tickets()` never changes under its holder.
//
// A stored text that cannot be read is never overwritten: the readable carts are kept, and
// the unreadable text is appended to the list kept under "<key>_illisible" before the first
// write of the key.
class TicketsAttenteService : public QObject {
    Q_OBJECT

public:
    explicit TicketsAttenteService(const QString& cle = QStringLiteral("tickets_attente_vente"),
                                   QObject* parent = nullptr);

    // The store of the direct sale screen, created on first use, kept until the process ends.
    static TicketsAttenteService* vente();

    QString cle() const { return _cle; }
    QString cleIllisible() const { return _cle + QStringLiteral("_illisible"); }

    // Reads the stored list once per instance; later calls return at once.
    void charger();
    bool estCharge() const;
    QList<TicketEnAttente> tickets() const;

    // Each change loads the stored list first if that was not done yet, replaces the list,
    // saves it whole and then notifies.
    // Each answers whether the list was written to the preferences; the change is kept in
    // memory either way (a ticket removed but not written comes back at the next start).
    bool ajouter(const TicketEnAttente& ticket);
    bool supprimer(const QString& id);

    // What a screen says when a removal could not be written.
    static QString messageSuppressionNonEnregistree();

signals:
    void changed();

private:
    void _charger();      // under the lock
    bool _sauver();       // under the lock; whether the list was written
    bool _mettreDeCote(); // under the lock: stores the pending unreadable text aside

    const QString _cle;
    mutable QMutex _verrou;
    QList<TicketEnAttente> _tickets;
    bool _charge = false;
    QString _illisible; // unreadable text read from the store, not yet set aside
};
