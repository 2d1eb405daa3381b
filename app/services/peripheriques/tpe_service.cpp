/*
 * Sends an amount to a payment terminal and turns its text reply into a verdict; it also looks for
 * a terminal among the serial ports. envoyerMontantTpe fills in the command template, exchanges it
 * over TCP through parReseau or over a serial port through PortsSerie, then hands the collected
 * bytes to _classerReponse. Both ways fill the same buffer, so the verdict follows the same rules
 * whatever the transport. Failures come back as results with ok false, not as exceptions.
 */
#include "services/peripheriques/tpe_service.h"

#include "core/utils/erreur.h"
#include "services/peripheriques/port_serie.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// Searched for in a lower-cased device name, so an entry has to be in lower case to match.
const QStringList marques = {QStringLiteral("ingenico"), QStringLiteral("verifone"), QStringLiteral("pax"),
                             QStringLiteral("sagem"),    QStringLiteral("sagemcom"), QStringLiteral("wizarpos"),
                             QStringLiteral("newland"),  QStringLiteral("sunmi"),    QStringLiteral("castles"),
                             QStringLiteral("nexgo")};

ResultatTpe echec(const QString& message)
{
    return {false, message, false};
}

ResultatTpe erreurTpe(const QString& raison)
{
    return echec(QStringLiteral("Erreur TPE : ") + raison);
}

// A setting of 30 gives 30000 ms and a negative one gives 0. The ceiling of 3600 s gives 3600000
// ms, which fits an int even with the 5000 ms added for the serial exchange.
int attenteMs(const TicketPrinterConfig& r)
{
    return std::clamp(r.tpeTimeoutSecondes, 0, 3600) * 1000;
}

// TCP: the reply, or the failure.
ResultatTpe parReseau(const TicketPrinterConfig& r, const QString& commande, QByteArray& reponse)
{
    if (r.tpeIp.isEmpty()) return echec(QStringLiteral("Adresse IP non configurée"));
    // Checked before connecting, because toLatin1() would replace such a character and the
    // terminal would get another command.
    for (const QChar c : commande)
        if (c.unicode() > 0xFF)
            return erreurTpe(QStringLiteral("caractère « %1 » hors Latin-1 dans la commande").arg(c));
    QTcpSocket socket;
    socket.connectToHost(r.tpeIp, quint16(std::clamp(r.tpeIpPort, 0, 65535)));
    if (!socket.waitForConnected(TpeService::delaiConnexionMs)) {
        const QString raison = socket.error() == QAbstractSocket::SocketTimeoutError
                                   ? QStringLiteral("connexion impossible en 5 s")
                                   : socket.errorString();
        socket.abort();
        return erreurTpe(raison);
    }
    // The waiting time starts once connected, so it comes on top of the connection delay. Received
    // bytes do not end the loop, since a reply may arrive in several pieces.
    const QDeadlineTimer fin(attenteMs(r));
    socket.write(commande.toLatin1());
    while (!fin.hasExpired()) {
        // The time can run out between the loop test and this line, hence the floor of 1 ms.
        const int reste = int(std::max<qint64>(1, fin.remainingTime()));
        if (socket.state() != QAbstractSocket::ConnectedState) {
            // The terminal hung up: the whole time is still waited.
            QThread::msleep(reste);
            break;
        }
        if (socket.bytesToWrite() > 0) {
            socket.waitForBytesWritten(reste);
        } else if (socket.waitForReadyRead(reste)) {
            reponse += socket.readAll();
            if (reponse.size() > 64 * 1024) reponse.truncate(64 * 1024);
        }
    }
    // Picks up bytes the loop did not read, such as those received just before the terminal hung
    // up.
    reponse += socket.readAll();
    socket.abort();
    return {};
}

} // namespace

QString TpeService::_construireCommande(const QString& gabarit, double montant)
{
    // With 1250.5 the template "PAY {montant}\r" gives "PAY 1251" and a carriage return. The
    // number has no decimals and no thousands separator.
    const QString entier = QString::number(qint64(std::llround(montant)));
    QString commande = gabarit;
    commande.replace(QStringLiteral("{montant}"), entier);
    commande.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    commande.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    commande.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return commande;
}

bool TpeService::_contientMot(const QString& texte, const QString& mot)
{
    // indexOf finds an empty word in any text, so without this test an approval word left blank
    // would approve a reply.
    if (mot.isEmpty()) return false;
    // For "OK" in "NOK OK", the match at 1 follows a letter and is rejected; the search resumes at
    // 2 and finds the one at 4, which ends the text and counts.
    for (qsizetype i = texte.indexOf(mot); i >= 0; i = texte.indexOf(mot, i + 1)) {
        const qsizetype apres = i + mot.size();
        const bool debutLibre = i == 0 || !texte.at(i - 1).isLetterOrNumber();
        const bool finLibre = apres >= texte.size() || !texte.at(apres).isLetterOrNumber();
        if (debutLibre && finLibre) return true;
    }
    return false;
}

ResultatTpe TpeService::_classerReponse(const QString& reponse, const QString& motApprouve, const QString& motRefuse)
{
    if (reponse.isEmpty()) return echec(QStringLiteral("Aucune réponse du TPE (délai dépassé)"));
    if (_contientMot(reponse, motApprouve)) return {true, QStringLiteral("Paiement approuvé par le TPE"), true};
    if (_contientMot(reponse, motRefuse)) return {false, QStringLiteral("Paiement refusé par le TPE"), true};
    return echec(QStringLiteral("Réponse TPE non reconnue : \"%1\"").arg(reponse));
}

ResultatTpe TpeService::envoyerMontantTpe(const TicketPrinterConfig& r, double montant)
{
    try {
        if (!r.tpeActif) return echec(QStringLiteral("TPE désactivé"));
        // Keeps llround within the range of qint64; NaN and infinities have no rounded value.
        if (!std::isfinite(montant) || std::abs(montant) >= 1e15) return erreurTpe(QStringLiteral("montant invalide"));
        const QString commande = _construireCommande(r.tpeGabaritCommande, montant);
        QByteArray reponse;
        if (r.tpeConnexion == QStringLiteral("reseau")) {
            ResultatTpe refus = parReseau(r, commande, reponse);
            // parReseau leaves the message empty when the exchange went through, so only a filled
            // one stops here.
            if (!refus.message.isEmpty()) return refus;
        } else {
            if (auto refusNom = PortsSerie::refusNom(r.tpePort)) return echec(*refusNom);
            QByteArray octets;
            octets.reserve(commande.size());
            for (const QChar c : commande) octets.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
            const ReceptionSerie recu = PortsSerie::echanger(r.tpePort, r.tpeBaud, octets, attenteMs(r),
                                                             reponseMaxOctets, attenteMs(r) + 5000);
            if (recu.delaiDepasse) return erreurTpe(QStringLiteral("délai dépassé"));
            if (recu.erreur) return echec(*recu.erreur);
            reponse = recu.octets;
        }
        return _classerReponse(QString::fromLatin1(reponse), r.tpeMotApprouve, r.tpeMotRefuse);
    } catch (const std::exception& e) {
        return erreurTpe(messageErreur(e));
    } catch (...) {
        return erreurTpe(QStringLiteral("erreur inattendue"));
    }
}

std::optional<QString> TpeService::detecterTpe()
{
    QList<InfoPortSerie> ports = PortsSerie::ports();
    // Makes the answer independent of the order in which the ports are listed when several devices
    // match.
    std::sort(ports.begin(), ports.end(),
              [](const InfoPortSerie& a, const InfoPortSerie& b) { return a.emplacement < b.emplacement; });
    for (const InfoPortSerie& port : ports) {
        QString nom = port.description.trimmed();
        const QString fabricant = port.fabricant.trimmed();
        // Maker "Ingenico" and description "Telium" give "Ingenico Telium"; a description that
        // already holds the maker is kept as it is.
        if (!fabricant.isEmpty() && !nom.contains(fabricant, Qt::CaseInsensitive))
            nom = nom.isEmpty() ? fabricant : fabricant + QLatin1Char(' ') + nom;
        if (nom.isEmpty()) continue;
        const QString minuscule = nom.toLower();
        if (std::any_of(marques.begin(), marques.end(), [&](const QString& m) { return minuscule.contains(m); }))
            return QStringLiteral("%1 (%2)").arg(nom, port.emplacement);
    }
    return std::nullopt;
}
