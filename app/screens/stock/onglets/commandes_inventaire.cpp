/*
 * Decides which stocks already hold an open count, finds the other half of a combined count, and
 * words the closing and busy messages, all as plain functions over the inventories passed in. The
 * dialog takes the result of occupation() to disable the choices that would clash, preselect a
 * free stock and show the warning line. It creates nothing itself: after an accept, the selection
 * is read through choix() as "boutique", "magasin" or "combine".
 */
#include "screens/stock/onglets/commandes_inventaire.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace commandes_inventaire {

// Only counts in progress matter, and each one marks a single stock. Any origin other than exactly
// "magasin" is taken as the shop, so an empty or unknown origin occupies "boutique".
Occupation occupation(const QList<StockInventaire>& inventaires)
{
    Occupation o;
    for (const StockInventaire& i : inventaires) {
        if (!i.estEnCours()) continue;
        if (i.origine_stock == QLatin1String("magasin"))
            o.magasin = true;
        else
            o.boutique = true;
    }
    return o;
}

// Members of a combined count share a groupe_id. Without one there is no partner, and this test
// must come first, because two inventories with no group would otherwise compare equal. The first
// match with another id wins, whatever its status.
std::optional<StockInventaire> partenaire(const QList<StockInventaire>& inventaires, const StockInventaire& inventaire)
{
    if (!inventaire.groupe_id) return std::nullopt;
    for (const StockInventaire& i : inventaires)
        if (i.id != inventaire.id && i.groupe_id == inventaire.groupe_id) return i;
    return std::nullopt;
}

// French keeps the singular for 0 and 1, hence the threshold at 2 rather than a test for "not 1".
// The same suffix serves the noun and the participle.
QString texteCloture(int saisies)
{
    const QString s = saisies >= 2 ? QStringLiteral("s") : QString();
    return QString::number(saisies) + QStringLiteral(" article") + s + QStringLiteral(" saisi") + s +
           QStringLiteral(".\nLes écarts seront appliqués au stock.");
}

// The case of both stocks must be tested first, or the shop's message alone would be returned.
QString avertissement(const Occupation& o)
{
    if (o.boutique && o.magasin) return QStringLiteral("Boutique et Magasin ont déjà un inventaire en cours.");
    if (o.boutique) return QStringLiteral("Boutique a déjà un inventaire en cours.");
    if (o.magasin) return QStringLiteral("Magasin a déjà un inventaire en cours.");
    return {};
}

} // namespace commandes_inventaire

DialogueNouvelInventaire::DialogueNouvelInventaire(bool magasinActif, commandes_inventaire::Occupation o, QWidget* parent)
    : QDialog(parent), choix_(o.boutique ? QStringLiteral("magasin") : QStringLiteral("boutique"))
{
    setWindowTitle(QStringLiteral("Nouvel inventaire"));
    auto* racine = new QVBoxLayout(this);
    auto* titre = new QLabel(QStringLiteral("Nouvel inventaire"));
    QFont f = titre->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    titre->setFont(f);
    racine->addWidget(titre);
    racine->addWidget(new QLabel(QStringLiteral("Créer un inventaire avec tous les produits actifs ?")));
    if (magasinActif) {
        auto* legende = new QLabel(QStringLiteral("Stockage à inventorier"));
        QFont fl = legende->font();
        fl.setPointSizeF(fl.pointSizeF() * 0.9);
        fl.setWeight(QFont::DemiBold);
        legende->setFont(fl);
        racine->addWidget(legende);
        auto* rangee = new QHBoxLayout;
        rangee->setSpacing(0);
        segments_ = new QButtonGroup(this);
        // The label shown and the value stored are kept apart, so a button can be reworded without
        // touching what choix() returns. The combined choice needs both stocks free.
        const struct {
            QString texte, valeur;
            bool actif;
        } options[] = {{QStringLiteral("Boutique"), QStringLiteral("boutique"), !o.boutique},
                       {QStringLiteral("Magasin"), QStringLiteral("magasin"), !o.magasin},
                       {QStringLiteral("Boutique + Magasin"), QStringLiteral("combine"), !o.boutique && !o.magasin}};
        for (const auto& opt : options) {
            auto* b = new QPushButton(opt.texte);
            b->setCheckable(true);
            b->setEnabled(opt.actif);
            b->setChecked(opt.valeur == choix_);
            b->setProperty("valeur", opt.valeur);
            segments_->addButton(b);
            rangee->addWidget(b);
        }
        // buttonClicked comes from clicks and not from the setChecked() above, so the initial
        // value is the one set in the initializer list. Without the warehouse this block is
        // skipped, and segments() and avertissementLabel() stay null.
        connect(segments_, &QButtonGroup::buttonClicked, this,
                [this](QAbstractButton* b) { choix_ = b->property("valeur").toString(); });
        racine->addLayout(rangee);
        const QString texte = commandes_inventaire::avertissement(o);
        if (!texte.isEmpty()) {
            avertissement_ = new QLabel(texte);
            avertissement_->setStyleSheet(QStringLiteral("color: ") + roleCouleur(RoleCouleur::attention).texte.name() + QStringLiteral("; font-size: small;"));
            racine->addWidget(avertissement_);
        }
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"));
    auto* creer = new QPushButton(QStringLiteral("Créer"));
    creer->setObjectName(QStringLiteral("boutonCreer"));
    creer->setProperty("plein", true); // the theme's filled button, its disabled look too
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(creer, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(annuler);
    actions->addWidget(creer);
    racine->addLayout(actions);
}
