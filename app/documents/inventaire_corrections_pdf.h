#pragma once

#include "models/config_cave.h"
#include "models/correction_categorie.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The inventory corrections over a period, "CORRECTIONS D'INVENTAIRE": one table whose
// category and net-value cells span their category's rows on every page they touch, laid
// out by arithmetic (rows of 22 pt) so that each page's rows are known before painting,
// and a grand total on the last page. A5 landscape when the shop's format is exactly "A5",
// else A4 portrait.
struct CorrectionsPdfArgs {
    ConfigCave config;
    QList<CorrectionCategorie> categories;
    QDateTime debut;
    QDateTime fin;
};

// Runs on a worker thread: reads its own fonts and touches no service. Empty when it
// cannot be built.
QByteArray genererCorrectionsPdfBytesV2(const CorrectionsPdfArgs& args);

// Which page and row each product line takes. A last page exactly full is followed by one
// more page that holds only the head row and the grand total.
struct PlanCorrectionsPdf {
    int lignesPremierePage = 0;
    int lignesPageSuivante = 0;
    QList<int> pageDeLigne;
    QList<int> rangDeLigne;
    int pages = 1;
};
PlanCorrectionsPdf planCorrectionsPdf(bool a5, int nombreLignes);
