#pragma once

#include "models/statistiques.h"

#include <QList>
#include <QWidget>

#include <memory>

// The "Revenus" tab of the statistics page: what was collected by payment mode and the sales
// of each day (or week) as bars. It only shows what the page hands it.
class RevenusTab : public QWidget {
    Q_OBJECT

public:
    explicit RevenusTab(QWidget* parent = nullptr);
    ~RevenusTab() override;

    // The page's lists after each of its changes; the section under the pointer survives.
    void setDonnees(const QList<StatCaveJour>& jours, const QList<StatModePaiement>& modes, bool chargement);

    // The ring's section under the pointer, -1 when none.
    int sectionSurvolee() const { return survol_; }

private:
    struct Vues;

    void construire();
    void survoler(int index);

    std::unique_ptr<Vues> vues_;
    QList<StatCaveJour> jours_;
    QList<StatModePaiement> modes_;
    bool construit_ = false;
    int survol_ = -1;
};
