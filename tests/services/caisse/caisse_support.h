#pragma once

// Fixture of the till tests: the after-sale fixture with the closings emptied before and
// after each test, and a recount of what a till took in a stored closing's period.

#include "services/vente/ventes_ii_support.h"

#include "services/caisse/caisse_service.h"

class CaisseBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        sql("DELETE FROM caisses_arrets");
    }

    void TearDown() override
    {
        if (root) sql("DELETE FROM caisses_arrets");
        VentesIIBd::TearDown();
    }

    // What the till's folios took from `debut` (included) to `fin` (excluded; none: no end),
    // by the folio's collection or creation time: folios, then cash, mobile, card payments.
    struct Recompte {
        int folios = 0;
        double especes = 0;
        double mobile = 0;
        double carte = 0;
    };
    Recompte recompter(int caisseId, const QString& debut, const std::optional<QString>& fin)
    {
        const QString borne = QStringLiteral("f.caisse_id = :c AND COALESCE(f.date_encaissement, f.created_at) >= :d")
                              + (fin ? QStringLiteral(" AND COALESCE(f.date_encaissement, f.created_at) < :f") : QString());
        ParametresSql p{{"c", caisseId}, {"d", debut}};
        if (fin) p.insert("f", *fin);
        Recompte r;
        r.folios = int(sql(QStringLiteral("SELECT COUNT(*) FROM folios f WHERE ") + borne, p).rows.first().valeur(0)->toDouble());
        const ResultatSql modes = sql(QStringLiteral("SELECT p.mode_reglement, SUM(p.montant_paye) FROM paiements p "
                                                     "JOIN folios f ON f.id = p.folio_id WHERE ")
                                          + borne + QStringLiteral(" GROUP BY p.mode_reglement"),
                                      p);
        for (const LigneSql& l : modes.rows) {
            const double montant = l.valeur(1)->toDouble();
            const QString mode = l.valeur(0).value_or(QString());
            if (mode == "especes") r.especes += montant;
            else if (mode == "mobile") r.mobile += montant;
            else if (mode == "carte") r.carte += montant;
        }
        return r;
    }

    QString maintenantServeur() { return *valeur("SELECT NOW()"); }
};
