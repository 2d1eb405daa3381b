#pragma once

// What the key-figures tab's files share: its colours, its label helpers, and the two chart
// sections that kpi_tab_graphiques.cpp builds (payment modes, daily curve).
#include "models/statistiques.h"
#include "screens/shared/app_theme.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace kpi_tab_vues {


QFont police(const QWidget* w, qreal taille, bool gras = false);
QLabel* libelle(const QString& texte, QWidget* parent, qreal taille, bool gras = false);
QLabel* libelleSecondaire(const QString& texte, QWidget* parent, qreal taille);
QFrame* trait(QWidget* parent);

class AnneauModes;
class VueCourbe;
class BandeEtiquettes;

// The payment modes: the ring and its legend, then each mode's amount, share bar and count.
class SectionModes : public QFrame {
public:
    explicit SectionModes(std::function<void(std::optional<int>)> surPointeur, QWidget* parent);
    void setModes(const QList<StatModePaiement>& modes, std::optional<int> surlignee);
    AnneauModes* anneau() const { return anneau_; }

private:
    bool memesModes(const QList<StatModePaiement>& modes) const;
    static void vider(QLayout* disposition);

    AnneauModes* anneau_;
    QVBoxLayout* legende_;
    QVBoxLayout* details_;
    QList<StatModePaiement> modes_;
};

// The sales curve of the period with its day labels underneath.
class CarteCourbe : public QFrame {
public:
    explicit CarteCourbe(QWidget* parent);
    void setJours(const QList<StatCaveJour>& jours);

private:
    bool memesJours(const QList<StatCaveJour>& jours) const;

    VueCourbe* courbe_;
    BandeEtiquettes* bande_;
    QList<StatCaveJour> jours_;
};

} // namespace kpi_tab_vues
