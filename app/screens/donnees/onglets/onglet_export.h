#pragma once

#include "screens/aide/contact_screen.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QPushButton;
struct ServicesApplication;

// The "Export" tab of the data screen: one card per CSV report (clients, suppliers, stock,
// sales over a chosen period, till closings), each with its own button. Every export runs
// through lancerTache on the acting session; several cards may run at once, each blocked
// only while its own export runs. The file's name then shows in a snack bar whose
// "Ouvrir le dossier" opens the exports folder through the tab's opener.
class OngletExport : public QWidget {
    Q_OBJECT

public:
    // `ouvrir`: the system's opener by default.
    OngletExport(ServicesApplication& services, ContactScreen::Ouvreur ouvrir = {}, QWidget* parent = nullptr);

    // The card keys in their order, and the period keys of the sales card.
    static const QStringList& cles();
    static const QStringList& periodes();
    // The range exported for a period ("mois", "precedent", "annee"; anything else: none),
    // taken from `maintenant`.
    using Plage = std::pair<std::optional<QDateTime>, std::optional<QDateTime>>;
    static Plage plageVentes(const QString& periode, const QDateTime& maintenant);

    // State, for the tests.
    const QSet<QString>& enCours() const { return enCours_; }
    const QString& periode() const { return periode_; }
    QPushButton* bouton(const QString& cle) const { return boutons_.value(cle); }
    void choisirPeriode(const QString& periode);
    void exporter(const QString& cle);

private:
    void _ouvrirDossier();
    void _majBouton(const QString& cle);
    void _majPuces();

    ServicesApplication& services_;
    ContactScreen::Ouvreur ouvrir_;
    QSet<QString> enCours_;
    QString periode_ = QStringLiteral("mois");
    QHash<QString, QPushButton*> boutons_;
    QHash<QString, QWidget*> anneaux_;
    QHash<QString, QPushButton*> puces_;
};
