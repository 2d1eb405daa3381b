#include "models/statistiques.h"

#include <gtest/gtest.h>

namespace {

// Each mode's display name and icon; unknown modes show their own text.
TEST(StatModePaiement, ApparenceDesModes)
{
    using Icone = StatModePaiement::Icone;
    struct Cas {
        const char* mode;
        const char* label;
        Icone icone;
    };
    for (const Cas& c : QList<Cas>{{"especes", "Espèces", Icone::billets},
                                   {"cash", "Espèces", Icone::billets},
                                   {"mobile", "Mobile Money", Icone::telephone},
                                   {"carte", "Carte bancaire", Icone::carteBancaire},
                                   {"virement", "Virement", Icone::banque},
                                   {"credit", "Crédit", Icone::attente},
                                   {"Especes", "Especes", Icone::argent},
                                   {"cheque", "cheque", Icone::argent}}) {
        SCOPED_TRACE(c.mode);
        const StatModePaiement m(QString::fromUtf8(c.mode), 10, 1);
        EXPECT_EQ(m.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(m.icone(), c.icone);
    }
}

// What is shown as "Net Encaissé": money in minus money out; of the 120 returned, only the
// 45 refunded in cash left a till.
TEST(StatKpis, NetEncaisse)
{
    const StatKpis k(4800, 500, 150, 250, 120, 350, 700, 500, 6800, 4, 4600, 2, 1250, 1850, 45, 2000);
    EXPECT_DOUBLE_EQ(k.netEspeces(), 4800 + 500 + 700 + 500 - (150 + 250 + 45 + 350));
    EXPECT_DOUBLE_EQ(StatKpis().netEspeces(), 0);
}

} // namespace
