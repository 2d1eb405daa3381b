#pragma once

// Fixture of the print queue: the after-sale fixture (folios, lines, credit notes… emptied
// before and after each test) and the queue itself emptied the same way, with helpers that
// write queue rows as they stand after any history.

#include "services/vente/ventes_ii_support.h"

#include "models/file_impression.h"

#include <QTest>

// Runs the event loop until `condition` holds (10 s at most); a failure of the test otherwise.
#define ATTENDRE_FILE(condition) EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 10000)) << #condition

class FileImpressionBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        sql("DELETE FROM file_impression");
    }

    void TearDown() override
    {
        if (root) sql("DELETE FROM file_impression");
        VentesIIBd::TearDown();
    }

    // A row written directly; `imprimeIlYa` in seconds before the server's now (none:
    // pending), `creeIlYa` likewise for created_at.
    int job(const QString& type, int documentId, std::optional<int> imprimeIlYa = std::nullopt, int creeIlYa = 0,
            const QString& erreur = {})
    {
        return inserer("INSERT INTO file_impression (type_document, folio_id, montant_cache, created_at, imprime_at, "
                       "erreur) VALUES (:t, :f, 1000, NOW() - INTERVAL :c SECOND, "
                       "IF(:pend, NULL, NOW() - INTERVAL :i SECOND), :e)",
                       {{"t", type},
                        {"f", documentId},
                        {"c", creeIlYa},
                        {"pend", imprimeIlYa ? 0 : 1},
                        {"i", imprimeIlYa.value_or(0)},
                        {"e", erreur.isEmpty() ? QVariant() : QVariant(erreur)}});
    }

    QString colonne(int jobId, const char* nom)
    {
        return valeur((QByteArray("SELECT ") + nom + " FROM file_impression WHERE id = :id").constData(),
                      {{"id", jobId}})
            .value_or(QStringLiteral("∅"));
    }
    bool imprime(int jobId) { return colonne(jobId, "imprime_at") != QStringLiteral("∅"); }
};
