/*
 * Checks how a weighing label's barcode is split into a product code and a number, according to
 * the printer settings. Each case starts from the same enabled settings, changes at most one or
 * two of them, and compares the decoded label, or nullopt when the barcode or the settings do not
 * fit.
 */
#include "services/peripheriques/etiquette_pesee.h"

#include <gtest/gtest.h>

namespace {

TicketPrinterConfig etiquettesActives()
{
    TicketPrinterConfig c;
    c.etiquettePeseeActive = true;
    return c;
}

TEST(EtiquettePesee, DecodageSelonLesReglages)
{
    // `reglages` edits the settings before decoding; `attendu` is nullopt when the label must be
    // refused.
    struct Cas {
        const char* nom;
        QString code;
        std::function<void(TicketPrinterConfig&)> reglages;
        std::optional<EtiquettePesee> attendu;
    };
    const auto defauts = [](TicketPrinterConfig&) {};
    const std::vector<Cas> cas{
        {"defauts", "2012340075034", defauts, EtiquettePesee{"01234", 750}},
        {"zeros de tete gardes", "2000070001001", defauts, EtiquettePesee{"00007", 10}},
        {"10 chiffres", "2012340075", defauts, std::nullopt},
        {"prefixe different", "3012340075034", defauts, std::nullopt},
        {"une lettre", "20123A0075034", defauts, std::nullopt},
        {"etiquettes coupees", "2012340075034", [](TicketPrinterConfig& c) { c.etiquettePeseeActive = false; },
         std::nullopt},
        {"prefixe vide", "9012340075034", [](TicketPrinterConfig& c) { c.etiquettePeseePrefixe.clear(); },
         EtiquettePesee{"01234", 750}},
        {"prefixe long", "2712340075034", [](TicketPrinterConfig& c) { c.etiquettePeseePrefixe = "27"; },
         EtiquettePesee{"71234", 750}},
        {"valeur hors du code", "2012340075034", [](TicketPrinterConfig& c) { c.etiquettePeseeValeurPos = 12; },
         std::nullopt},
        {"longueur negative", "2012340075034", [](TicketPrinterConfig& c) { c.etiquettePeseeCodeLongueur = -1; },
         std::nullopt},
        {"position 0", "2012340075034", [](TicketPrinterConfig& c) { c.etiquettePeseeCodePos = 0; }, std::nullopt},
        {"valeur de longueur 0", "2012340075034", [](TicketPrinterConfig& c) { c.etiquettePeseeValeurLongueur = 0; },
         std::nullopt},
        {"champs qui se chevauchent", "2012340075034",
         [](TicketPrinterConfig& c) {
             // Positions count from 1: digits 4 to 6 of 2012340075034 are 2, 3 and 4, so the value
             // is 234 although the product code reads them too.
             c.etiquettePeseeValeurPos = 4;
             c.etiquettePeseeValeurLongueur = 3;
         },
         EtiquettePesee{"01234", 234}},
        {"jusqu'au dernier chiffre", "2012340075034",
         [](TicketPrinterConfig& c) {
             // Digits 9 to 13 are 7, 5, 0, 3 and 4: a field may end exactly on the last digit.
             c.etiquettePeseeValeurPos = 9;
             c.etiquettePeseeValeurLongueur = 5;
         },
         EtiquettePesee{"01234", 75034}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new copy for each case, so no change leaks into the next.
        TicketPrinterConfig reglages = etiquettesActives();
        c.reglages(reglages);
        EXPECT_EQ(decoderEtiquettePesee(c.code, reglages), c.attendu);
    }
}

} // namespace
