/*
 * Reads a weight from a serial scale and turns each outcome into a message for the user. A reading
 * checks the settings, listens on the port, chooses a frame among the bytes received and parses it
 * by the rule of the configured protocol. The same parser serves twice: to decide whether a
 * partial first line can be dropped, then to get the weight itself.
 */
#include "services/peripheriques/balance_service.h"

#include "core/utils/erreur.h"
#include "services/peripheriques/port_serie.h"

#include <QRegularExpression>

#include <cmath>

namespace {

std::optional<double> nombre(const QString& texte)
{
    bool ok = false;
    const double valeur = texte.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(valeur)) return std::nullopt;
    return valeur;
}

// Index of the first CR or LF from `depuis`, or -1 when there is neither.
qsizetype finDeLigne(const QString& texte, qsizetype depuis)
{
    const qsizetype cr = texte.indexOf(QLatin1Char('\r'), depuis);
    const qsizetype lf = texte.indexOf(QLatin1Char('\n'), depuis);
    if (cr < 0) return lf;
    if (lf < 0) return cr;
    return std::min(cr, lf);
}

} // namespace

std::optional<double> BalanceService::_parserPoidsBalance(const QString& trame, const QString& protocole,
                                                          const QString& pattern)
{
    if (protocole == QStringLiteral("personnalise")) {
        if (pattern.isEmpty()) return std::nullopt;
        const QRegularExpression expression(pattern);
        if (!expression.isValid()) return std::nullopt;
        const QRegularExpressionMatch m = expression.match(trame);
        if (!m.hasMatch()) return std::nullopt;
        const int groupe = expression.captureCount() >= 1 ? 1 : 0;
        // A group that took no part in the match starts at -1: `(\d+)|ERR` on "ERR" matches but
        // yields no weight.
        if (m.capturedStart(groupe) < 0) return std::nullopt;
        return nombre(m.captured(groupe));
    }
    // "ST,+1.250kg" gives 1.25; a sign counts only when a digit follows it directly.
    static const QRegularExpression premierNombre(QStringLiteral("([+-]?\\d+\\.?\\d*)"));
    const QRegularExpressionMatch m = premierNombre.match(trame);
    if (!m.hasMatch()) return std::nullopt;
    return nombre(m.captured(1));
}

QString BalanceService::_trameRecue(const QByteArray& octets, const QString& protocole, const QString& pattern)
{
    const QString texte = QString::fromLatin1(octets);
    // "50 kg\r\n1.250 kg\r\n1.2" has its first break at 5; the next line runs from 7 to 15 and
    // holds a weight, so the frame starts at 7 and the cut "50" is not read. If that line had no
    // end yet, the whole text would be kept.
    qsizetype debut = finDeLigne(texte, 0);
    if (debut >= 0) {
        while (debut < texte.size() && (texte.at(debut) == QLatin1Char('\r') || texte.at(debut) == QLatin1Char('\n')))
            ++debut;
        const qsizetype fin = finDeLigne(texte, debut);
        if (fin > debut && _parserPoidsBalance(texte.mid(debut, fin - debut), protocole, pattern))
            return texte.mid(debut).trimmed();
    }
    return texte.trimmed();
}

PeseeBalance BalanceService::lireBalance(const TicketPrinterConfig& r)
{
    try {
        if (!r.balanceActive) return {QStringLiteral("Balance désactivée"), false, std::nullopt};
        if (auto refus = PortsSerie::refusNom(r.balancePort)) return {*refus, false, std::nullopt};
        const ReceptionSerie recu = PortsSerie::echanger(r.balancePort, r.balanceBaud, {}, ecouteMs, 256, delaiMs);
        // Tested before the general error, so that a timeout gets its own message.
        if (recu.delaiDepasse) return {QStringLiteral("Erreur balance : délai dépassé"), false, std::nullopt};
        if (recu.erreur) return {*recu.erreur, false, std::nullopt};
        if (recu.octets.isEmpty()) return {QStringLiteral("Aucune donnée reçue de la balance"), false, std::nullopt};
        const QString trame = _trameRecue(recu.octets, r.balanceProtocole, r.balancePattern);
        const QString entreGuillemets = QLatin1Char('"') + trame + QLatin1Char('"');
        // Must come before the parsing, since an unstable frame can also hold a readable number.
        if (r.balanceProtocole == QStringLiteral("toledo") && trame.contains(QStringLiteral("US")))
            return {QStringLiteral("Poids instable, réessayez (") + entreGuillemets + QLatin1Char(')'), false,
                    std::nullopt};
        const std::optional<double> poids = _parserPoidsBalance(trame, r.balanceProtocole, r.balancePattern);
        if (!poids) return {QStringLiteral("Trame reçue mais illisible : ") + entreGuillemets, false, std::nullopt};
        // Only the message is rounded to three decimals; the returned weight keeps its full value.
        return {QStringLiteral("Poids lu : %1 %2").arg(QString::number(*poids, 'f', 3), r.balanceUnite), true, poids};
    } catch (const std::exception& e) {
        return {QStringLiteral("Erreur balance : ") + messageErreur(e), false, std::nullopt};
    } catch (...) {
        // Keeps the promise that a reading never throws, even for types outside std::exception.
        return {QStringLiteral("Erreur balance : erreur inattendue"), false, std::nullopt};
    }
}

TestBalance BalanceService::testerBalance(const TicketPrinterConfig& r)
{
    const PeseeBalance lecture = lireBalance(r);
    return {lecture.message, lecture.ok};
}
