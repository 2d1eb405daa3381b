/*
 * Keeps parked carts in memory and mirrors them as one JSON array under a preference key of this
 * computer. Loading, adding and removing take the mutex, do their work through the underscore
 * helpers, which expect the lock to be held, and emit `changed()` once it is released. Stored text
 * passes `lisible` before `fromJson`; what fails goes to `_illisible`, which must reach the
 * archive key before the main key may be rewritten. Failures in the helpers are caught and logged,
 * and `ajouter` and `supprimer` report them as false.
 */
#include "services/vente/tickets_attente_service.h"

#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/preferences.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMutexLocker>
#include <QStringList>

#include <exception>

namespace {

// The quotes keep the T literal. No zone is written, so the text is taken as local time when read
// back: 2024-05-01T14:30:00.250 stays half past two.
const QString formatDate = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");

QString dateIso(const QDateTime& moment) { return moment.toLocalTime().toString(formatDate); }

// Local ISO 8601 with or without fractional seconds; a zone, when there is one, is honoured.
QDateTime lireDate(const QJsonValue& valeur)
{
    if (!valeur.isString()) return {};
    const QString texte = valeur.toString().trimmed();
    QDateTime moment = QDateTime::fromString(texte, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(texte, Qt::ISODate);
    // A text with a zone is shifted to this computer's time: 10:00:00Z becomes 11:00 at UTC+1. An
    // unreadable text gives an invalid date, which `fromJson` replaces.
    return moment.isValid() ? moment.toLocalTime() : QDateTime();
}

// "The text of the value": a string as it is, a number or a flag in its text form.
QString lireTexte(const QJsonValue& valeur)
{
    if (valeur.isString()) return valeur.toString();
    // A hand-edited id such as 42 becomes "42" and stays usable as a key. Null, arrays, objects
    // and missing fields fall through to an empty text.
    if (valeur.isDouble() || valeur.isBool()) return valeur.toVariant().toString();
    return {};
}

QString compact(const QJsonArray& tableau)
{
    return QString::fromUtf8(QJsonDocument(tableau).toJson(QJsonDocument::Compact));
}

// The text under a preference key. A value that the INI reader split at its commas (a hand
// edit without quotes) is joined back.
QString lirePreference(const QString& cle)
{
    const QVariant valeur = Preferences::valeur(cle);
    // The type is tested first because QVariant turns a list of several strings into an empty
    // text, which would look like an absent preference.
    if (valeur.typeId() == QMetaType::QStringList) return valeur.toStringList().join(QLatin1Char(','));
    return valeur.toString();
}

// Writes the text and reads it back, so that a store that cannot be written is noticed.
void ecrireVerifie(const QString& cle, const QString& texte)
{
    Preferences::ecrire(cle, texte);
    // The comparison goes through `lirePreference`, the same path the next load takes. The
    // exception does not leave the class: `_sauver` and `_mettreDeCote` catch it and answer false.
    if (lirePreference(cle) != texte)
        throw Erreur(QStringLiteral("Les préférences de ce poste ne peuvent pas être enregistrées (%1).")
                         .arg(Preferences::fichier()));
}

// A stored cart that fromJson can take without dropping anything: an object whose "lignes",
// when present, is an array of objects and whose "meta", when present, is an object.
bool lisible(const QJsonValue& element)
{
    if (!element.isObject()) return false;
    const QJsonObject objet = element.toObject();
    const QJsonValue lignes = objet.value(QStringLiteral("lignes"));
    // Missing or null lines count as an empty cart, but one bad line refuses the whole cart: with
    // [{...}, 3], `fromJson` would silently lose the 3.
    if (!lignes.isUndefined() && !lignes.isNull()) {
        if (!lignes.isArray()) return false;
        for (const QJsonValue& ligne : lignes.toArray())
            if (!ligne.isObject()) return false;
    }
    const QJsonValue meta = objet.value(QStringLiteral("meta"));
    return meta.isUndefined() || meta.isNull() || meta.isObject();
}

} // namespace

// ---------------------------------------------------------------------------------------------

QJsonObject TicketEnAttente::toJson() const
{
    QJsonArray tableau;
    for (const QJsonObject& ligne : lignes) tableau.append(ligne);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("libelle"), libelle},
        {QStringLiteral("creeLe"), dateIso(creeLe)},
        {QStringLiteral("lignes"), tableau},
        {QStringLiteral("meta"), meta},
    };
}

TicketEnAttente TicketEnAttente::fromJson(const QJsonObject& objet)
{
    TicketEnAttente ticket;
    ticket.id = lireTexte(objet.value(QStringLiteral("id")));
    ticket.libelle = lireTexte(objet.value(QStringLiteral("libelle")));
    ticket.creeLe = lireDate(objet.value(QStringLiteral("creeLe")));
    if (!ticket.creeLe.isValid()) ticket.creeLe = Horloge::maintenant();
    // Carts coming from `_charger` have passed `lisible`, so nothing is dropped here for them; a
    // direct caller loses the lines that are not objects.
    for (const QJsonValue& ligne : objet.value(QStringLiteral("lignes")).toArray())
        if (ligne.isObject()) ticket.lignes.append(ligne.toObject());
    ticket.meta = objet.value(QStringLiteral("meta")).toObject();
    return ticket;
}

QJsonObject TicketEnAttente::ligneJson(const LigneVente& ligne)
{
    QJsonObject objet{
        {QStringLiteral("produitId"), ligne.produit.id},
        {QStringLiteral("quantite"), ligne.quantite},
        {QStringLiteral("prixUnitaire"), ligne.prixUnitaire},
        {QStringLiteral("venteEnLot"), ligne.venteEnLot},
    };
    // The key is written only for a line with a fixed amount, so its absence means that there was
    // none, which a 0 could not express.
    if (ligne.montantFixe) objet.insert(QStringLiteral("montant"), *ligne.montantFixe);
    return objet;
}

// ---------------------------------------------------------------------------------------------

TicketsAttenteService::TicketsAttenteService(const QString& cle, QObject* parent)
    : QObject(parent), _cle(cle)
{
}

TicketsAttenteService* TicketsAttenteService::vente()
{
    // Initialisation of a local static runs once even when several threads ask at the same moment;
    // the others wait for it.
    static TicketsAttenteService* const instance = [] {
        // Created without a parent because Qt refuses to move an object that has one to another
        // thread. The move also has to be made from the thread that owns the object, which is the
        // one running this lambda.
        auto* service = new TicketsAttenteService();
        // First asked for by a worker thread: the store still belongs to the event loop.
        if (auto* application = QCoreApplication::instance())
            if (service->thread() != application->thread()) service->moveToThread(application->thread());
        return service;
    }();
    return instance;
}

bool TicketsAttenteService::estCharge() const
{
    QMutexLocker garde(&_verrou);
    return _charge;
}

QList<TicketEnAttente> TicketsAttenteService::tickets() const
{
    QMutexLocker garde(&_verrou);
    // The copy shares its data until one side changes, so it costs little even for long lists.
    return _tickets;
}

void TicketsAttenteService::charger()
{
    {
        // The inner block ends the lock before the signal. A slot connected directly may call
        // `tickets()`, and this mutex is not recursive: emitting under the lock would block that
        // thread on itself.
        QMutexLocker garde(&_verrou);
        if (_charge) return;
        _charger();
    }
    emit changed();
}

bool TicketsAttenteService::ajouter(const TicketEnAttente& ticket)
{
    bool ecrit = false;
    {
        QMutexLocker garde(&_verrou);
        // Loading comes first, otherwise saving would replace the stored carts with a list holding
        // just the new one.
        _charger();
        QList<TicketEnAttente> liste = _tickets;
        liste.append(ticket);
        _tickets = liste;
        ecrit = _sauver();
    }
    emit changed();
    return ecrit;
}

bool TicketsAttenteService::supprimer(const QString& id)
{
    bool ecrit = false;
    {
        QMutexLocker garde(&_verrou);
        _charger();
        QList<TicketEnAttente> liste;
        // Removes every cart bearing the id: A, B, A without A leaves B. An unknown id leaves the
        // list as it was, yet it is still saved and notified.
        for (const TicketEnAttente& ticket : std::as_const(_tickets))
            if (ticket.id != id) liste.append(ticket);
        _tickets = liste;
        ecrit = _sauver();
    }
    emit changed();
    return ecrit;
}

QString TicketsAttenteService::messageSuppressionNonEnregistree()
{
    return QStringLiteral("Le ticket en attente est retiré de la liste, mais les préférences de ce poste n'ont pas pu "
                          "être écrites : il reviendra au prochain démarrage.");
}

void TicketsAttenteService::_charger()
{
    if (_charge) return;
    try {
        const QString texte = lirePreference(_cle);
        if (!texte.isEmpty()) {
            QJsonParseError erreur;
            const QJsonDocument document = QJsonDocument::fromJson(texte.toUtf8(), &erreur);
            if (erreur.error != QJsonParseError::NoError) {
                // Kept before the throw because the handler below only logs; `_mettreDeCote` picks
                // the text up from this field.
                _illisible = texte;
                throw Erreur(QStringLiteral("JSON illisible (%1, position %2)")
                                 .arg(erreur.errorString())
                                 .arg(erreur.offset));
            }
            if (!document.isArray()) {
                _illisible = texte;
                throw Erreur(QStringLiteral("le texte enregistré n'est pas une liste"));
            }
            QList<TicketEnAttente> lus;
            QJsonArray rejetes;
            for (const QJsonValue& element : document.array()) {
                if (lisible(element)) lus.append(TicketEnAttente::fromJson(element.toObject()));
                else rejetes.append(element);
            }
            // Assigned before the rejects are reported, so the throw does not cost the readable
            // carts. With two good carts and a stray number, two are kept and `_illisible` holds
            // an array with the number alone.
            _tickets = lus;
            if (!rejetes.isEmpty()) {
                _illisible = compact(rejetes);
                throw Erreur(QStringLiteral("%1 ticket(s) illisible(s) écarté(s), %2 repris")
                                 .arg(rejetes.size())
                                 .arg(lus.size()));
            }
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("TicketsAttenteService.charger(%1) error: %2").arg(_cle, messageErreur(e));
    }
    // Outside the try, so it runs after a failed read too. Its answer can be ignored here: the
    // text stays pending and `_sauver` tries again.
    _mettreDeCote();
    // Set even after a failure: a second read would replace the carts added in memory since.
    _charge = true;
}

bool TicketsAttenteService::_mettreDeCote()
{
    if (_illisible.isEmpty()) return true;
    try {
        // Earlier texts set aside stay: the new one is appended.
        QJsonArray archive;
        const QString ancien = lirePreference(cleIllisible());
        if (!ancien.isEmpty()) {
            const QJsonDocument document = QJsonDocument::fromJson(ancien.toUtf8());
            // An archive that is not an array is wrapped as a first entry, so its text survives
            // the rewrite.
            if (document.isArray()) archive = document.array();
            else archive.append(QJsonObject{{QStringLiteral("texte"), ancien}});
        }
        // The unreadable text is stored as a JSON string, so even broken JSON fits in a valid
        // archive.
        archive.append(QJsonObject{
            {QStringLiteral("misDeCoteLe"), dateIso(Horloge::maintenant())},
            {QStringLiteral("texte"), _illisible},
        });
        ecrireVerifie(cleIllisible(), compact(archive));
        qWarning().noquote() << QStringLiteral("TicketsAttenteService: texte illisible de %1 mis de côté sous %2")
                                    .arg(_cle, cleIllisible());
        // Cleared only once the archive has been read back. Earlier, a failed write would leave
        // nothing pending and `_sauver` would overwrite the original.
        _illisible.clear();
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("TicketsAttenteService._mettreDeCote(%1) error: %2")
                                    .arg(cleIllisible(), messageErreur(e));
        return false;
    }
}

bool TicketsAttenteService::_sauver()
{
    try {
        // Must precede the write of the main key, which may still hold the only copy of the
        // unreadable text.
        if (!_mettreDeCote())
            throw Erreur(QStringLiteral("le texte illisible n'a pas pu être mis de côté ; "
                                        "la liste enregistrée est laissée telle quelle"));
        QJsonArray tableau;
        for (const TicketEnAttente& ticket : std::as_const(_tickets)) tableau.append(ticket.toJson());
        ecrireVerifie(_cle, compact(tableau));
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("TicketsAttenteService._sauver(%1) error: %2").arg(_cle, messageErreur(e));
    }
    return false;
}
