/*
 * Cuts a scanned scale label into product code and value, at positions taken from the settings,
 * and gives nothing as soon as one test fails.
 */
#include "services/peripheriques/etiquette_pesee.h"

namespace {

constexpr qsizetype longueurEtiquette = 13;

bool chiffresSeulement(QStringView texte)
{
    if (texte.isEmpty()) return false;
    for (const QChar c : texte)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

std::optional<EtiquettePesee> decoderEtiquettePesee(const QString& code, const TicketPrinterConfig& reglages)
{
    if (!reglages.etiquettePeseeActive) return std::nullopt;
    if (code.size() != longueurEtiquette || !chiffresSeulement(code)) return std::nullopt;
    if (!code.startsWith(reglages.etiquettePeseePrefixe)) return std::nullopt;

    // Settings count positions from 1. With code at 3 and value at 8, both of length 5,
    // "2112345012506" gives the code "12345" and the value 01250, read as 1250. A position of 0
    // becomes -1 and is refused below.
    const int c = reglages.etiquettePeseeCodePos - 1;
    const int v = reglages.etiquettePeseeValeurPos - 1;
    const int lc = reglages.etiquettePeseeCodeLongueur;
    const int lv = reglages.etiquettePeseeValeurLongueur;
    if (c < 0 || v < 0 || lc < 0 || lv < 0) return std::nullopt;
    if (c + lc > longueurEtiquette || v + lv > longueurEtiquette) return std::nullopt;

    const QStringView valeur = QStringView(code).mid(v, lv);
    if (!chiffresSeulement(valeur)) return std::nullopt; // a length of 0 reads as no number
    bool ok = false;
    const qint64 nombre = valeur.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return EtiquettePesee{code.mid(c, lc), nombre};
}
