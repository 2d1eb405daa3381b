#pragma once

#include "models/statistiques.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

// The "KPIs" tab of the statistics page: the key figures of the period as cards with their
// trend, the receivables, the net cash, the payment modes, the daily curve, a recap and the
// glossary. It only shows what the page hands it.
class KpiTab : public QWidget {
    Q_OBJECT

public:
    explicit KpiTab(QWidget* parent = nullptr);
    ~KpiTab() override;

    // The page's figures after each of its changes (new period, load start, load end); the
    // highlighted slice of the ring survives.
    void setDonnees(const std::optional<StatKpis>& kpis, const QList<StatCaveJour>& jours,
                    const QList<StatModePaiement>& modes, bool chargement);

    // The slice of the payment-mode ring under the pointer, kept across `setDonnees`; none, or
    // one past the list, highlights nothing.
    std::optional<int> trancheSurlignee() const { return surlignee_; }
    void surlignerTranche(std::optional<int> index);

private:
    struct Vues;
    std::unique_ptr<Vues> v_;
    std::optional<int> surlignee_;
};
