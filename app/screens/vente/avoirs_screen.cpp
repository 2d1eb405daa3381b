#include "screens/vente/avoirs_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "services/peripheriques_caisse.h"
#include "services/ticket_printer_service.h"
#include "models/file_impression.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/auth_service.h"
#include "services/parametres_service.h"
#include "services/services_application.h"
#include "screens/shared/texte_brut.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace AvoirRegles;

namespace {

enum Action { aucune = -1, voir, imprimer, payer, declasser };

const char* infoBulle(int action)
{
    switch (action) {
    case voir: return "Voir le ticket";
    case imprimer: return "Imprimer sur le ticket";
    case declasser: return "Déclasser";
    case payer: return "Payer";
    }
    return "";
}

// The drawer of the till, through the printer settings of the moment.
class TiroirCaisse final : public TiroirVente {
public:
    std::optional<QString> ouvrirTiroir() override { return PeripheriquesCaisse::ouvrirTiroir(); }
};

QFont policeGrasse(QFont f)
{
    f.setBold(true);
    return f;
}

QFont policeMono(const QFont& base)
{
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(base.pointSizeF() * 0.95);
    return f;
}

// The text lines under the client's name: number, motif, creation, expiry, declassing.
struct LigneTexte {
    QString texte;
    enum class Genre { numero, normal, expiration, declassement } genre = Genre::normal;
};

QList<LigneTexte> lignesDetail(const Avoir& a)
{
    QList<LigneTexte> lignes;
    lignes.append({a.numeroTicket(), LigneTexte::Genre::numero});
    if (!a.motif.isEmpty()) lignes.append({a.motif, LigneTexte::Genre::normal});
    QString creation = Formatters::date(a.created_at);
    if (!a.agent_nom.isEmpty()) creation += QStringLiteral(" — ") + a.agent_nom;
    lignes.append({creation, LigneTexte::Genre::normal});
    if (a.date_expiration)
        lignes.append({QStringLiteral("Valable jusqu'au ") + Formatters::date(*a.date_expiration),
                       LigneTexte::Genre::expiration});
    if (a.declasse_at) {
        QString d = QStringLiteral("Déclassé le ") + Formatters::date(*a.declasse_at);
        if (!a.declasse_agent_nom.isEmpty()) d += QStringLiteral(" — ") + a.declasse_agent_nom;
        if (!a.declasse_motif.isEmpty()) d += QStringLiteral(" (") + a.declasse_motif + QLatin1Char(')');
        lignes.append({d, LigneTexte::Genre::declassement});
    }
    return lignes;
}

void peindreLigneTexte(QPainter* p, const QRect& zone, const LigneTexte& l, const Avoir& a, const QFont& base)
{
    const AppTheme& t = AppTheme::courant();
    QFont f = base;
    QColor c = t.texteSecondaire;
    switch (l.genre) {
    case LigneTexte::Genre::numero: f = policeMono(base); break;
    case LigneTexte::Genre::normal: break;
    case LigneTexte::Genre::expiration:
        if (a.estExpire()) {
            f.setBold(true);
            c = t.erreur;
        }
        break;
    case LigneTexte::Genre::declassement: c = t.erreur; break;
    }
    p->setFont(f);
    p->setPen(c);
    p->drawText(zone, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(l.texte, Qt::ElideRight, zone.width()));
}

// A red no-entry sign (declassed) or a green check (settled).
void peindreStatut(QPainter* p, const QRectF& r, bool declasse)
{
    const AppTheme& t = AppTheme::courant();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(declasse ? t.erreur : t.succes);
    p->drawEllipse(r);
    QPen trait(Qt::white, r.width() / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(trait);
    p->setBrush(Qt::NoBrush);
    if (declasse) {
        p->drawLine(QPointF(r.left() + r.width() * 0.28, r.center().y()),
                    QPointF(r.right() - r.width() * 0.28, r.center().y()));
    } else {
        QPolygonF v;
        v << QPointF(r.left() + r.width() * 0.28, r.center().y())
          << QPointF(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68)
          << QPointF(r.right() - r.width() * 0.26, r.top() + r.height() * 0.34);
        p->drawPolyline(v);
    }
    p->restore();
}

// The small icon buttons of a row, drawn in strokes.
void peindreIcone(QPainter* p, const QRect& zone, int action)
{
    const AppTheme& t = AppTheme::courant();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(zone).adjusted(5, 5, -5, -5);
    QColor fond = action == declasser ? t.attention : t.primaire;
    fond.setAlpha(28);
    p->setPen(Qt::NoPen);
    p->setBrush(fond);
    p->drawRoundedRect(QRectF(zone).adjusted(1, 1, -1, -1), 6, 6);
    const QColor c = action == declasser ? t.attention : t.primaire;
    QPen trait(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(trait);
    p->setBrush(Qt::NoBrush);
    if (action == voir) {
        peindreGlyphe(*p, Glyphe::oeil, r, c);
    } else if (action == imprimer) {
        const qreal w = r.width(), h = r.height();
        p->drawRect(QRectF(r.left() + w * 0.25, r.top(), w * 0.5, h * 0.3));                  // paper in
        p->drawRoundedRect(QRectF(r.left(), r.top() + h * 0.3, w, h * 0.42), 2, 2);           // body
        p->drawRect(QRectF(r.left() + w * 0.25, r.top() + h * 0.58, w * 0.5, h * 0.42));       // ticket out
    } else if (action == declasser) {
        // An archive box: its lid and a downward arrow.
        const qreal w = r.width(), h = r.height();
        p->drawRect(QRectF(r.left(), r.top(), w, h * 0.25));
        p->drawRect(QRectF(r.left() + w * 0.08, r.top() + h * 0.25, w * 0.84, h * 0.75));
        p->drawLine(QPointF(r.center().x(), r.top() + h * 0.4), QPointF(r.center().x(), r.bottom() - h * 0.12));
        p->drawPolyline(QPolygonF{QPointF(r.center().x() - w * 0.18, r.bottom() - h * 0.3),
                                  QPointF(r.center().x(), r.bottom() - h * 0.12),
                                  QPointF(r.center().x() + w * 0.18, r.bottom() - h * 0.3)});
    }
    p->restore();
}

void peindreBoutonPayer(QPainter* p, const QRect& zone, const QFont& base)
{
    const AppTheme& t = AppTheme::courant();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(t.primaire);
    p->drawRoundedRect(zone, 6, 6);
    p->setPen(Qt::white);
    p->setFont(policeGrasse(base));
    p->drawText(zone, Qt::AlignCenter, QStringLiteral("Payer"));
    p->restore();
}

constexpr int tailleIcone = 30;
constexpr int largeurPayer = 70;
constexpr int largeurStatut = 110;
// The amount columns narrow with the row, down to what "Restant :" and a large amount need.
int largeurMontant(const QRect& interieur) { return std::clamp(interieur.width() / 8, 92, 130); }

} // namespace

// The credit notes shown (after search and filter), one item each.
class ModeleAvoirs : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void remplacer(const QList<Avoir>& avoirs)
    {
        beginResetModel();
        avoirs_ = avoirs;
        endResetModel();
    }
    const Avoir& avoir(int i) const { return avoirs_.at(i); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(avoirs_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        const Avoir& a = avoirs_.at(index.row());
        return QStringLiteral("%1 %2").arg(a.client_nom, a.numeroTicket());
    }

private:
    QList<Avoir> avoirs_;
};

// Paints a credit note as a row (wide) or a card (narrow) and turns a click on one of its
// buttons into an action. The same geometry serves the painting and the clicks.
class DelegueAvoirs : public QStyledItemDelegate {
public:
    DelegueAvoirs(QListView* vue, std::function<void(int, int)> action)
        : QStyledItemDelegate(vue), vue_(vue), action_(std::move(action))
    {
    }

    bool etroit = false;
    bool administrateur = false;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Avoir& a = modele(index)->avoir(index.row());
        const int largeur = vue_->viewport()->width();
        const int h = hauteurLigne(option.fontMetrics);
        const int n = int(lignesDetail(a).size()) + 1;
        if (!etroit) return {largeur, std::max(n * h + 16, 64)};
        return {largeur, n * h + hauteurChips(option.fontMetrics, largeur - 40) + tailleIcone + 34};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Avoir& a = modele(index)->avoir(index.row());
        const AppTheme& t = AppTheme::courant();
        p->save();
        const int h = hauteurLigne(option.fontMetrics);
        const QList<LigneTexte> lignes = lignesDetail(a);
        if (!etroit) {
            QColor ombre = t.texte;
            ombre.setAlpha(index.row() % 2 ? 12 : 0);
            p->fillRect(option.rect, ombre);
            const QRect interieur = option.rect.adjusted(12, 8, -12, -8);
            const QRect gauche(interieur.left(), interieur.top(), largeurGauche(interieur), interieur.height());
            QRect l(gauche.left(), gauche.top(), gauche.width(), h);
            p->setFont(policeGrasse(option.font));
            p->setPen(t.texte);
            p->drawText(l, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(a.client_nom, Qt::ElideRight, l.width()));
            for (const LigneTexte& lt : lignes) {
                l.translate(0, h);
                peindreLigneTexte(p, l, lt, a, option.font);
            }
            const int lm = largeurMontant(interieur);
            int x = gauche.right() + 8;
            const QString titres[] = {QStringLiteral("Total : "), QStringLiteral("Réglé : "), QStringLiteral("Restant : ")};
            const double valeurs[] = {a.montant, a.montant_regle, reste(a)};
            for (int i = 0; i < 3; ++i) {
                const QRect col(x, interieur.center().y() - h, lm, 2 * h);
                p->setFont(option.font);
                p->setPen(t.texteSecondaire);
                p->drawText(col.adjusted(0, 0, 0, -h), Qt::AlignRight | Qt::AlignVCenter, titres[i]);
                p->setFont(policeGrasse(option.font));
                p->setPen(i < 2 ? t.texte : reste(a) > 0 ? t.attention : t.succes);
                p->drawText(col.adjusted(0, h, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                            Formatters::montant(valeurs[i]));
                x += lm;
            }
        } else {
            const QRect carte = option.rect.adjusted(8, 4, -8, -4);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(t.bordure);
            p->setBrush(t.surface);
            p->drawRoundedRect(carte, 8, 8);
            const QRect interieur = carte.adjusted(12, 8, -12, -8);
            QRect l(interieur.left(), interieur.top(), interieur.width(), h);
            const bool marque = a.declasse_at || reste(a) <= 0;
            if (marque) peindreStatut(p, QRectF(l.right() - h + 2, l.top() + 1, h - 2, h - 2), a.declasse_at.has_value());
            p->setFont(policeGrasse(option.font));
            p->setPen(t.texte);
            p->drawText(l.adjusted(0, 0, marque ? -h - 4 : 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(a.client_nom, Qt::ElideRight, l.width() - h - 4));
            for (const LigneTexte& lt : lignes) {
                l.translate(0, h);
                peindreLigneTexte(p, l, lt, a, option.font);
            }
            const QStringList chips = textesChips(a);
            const bool unParLigne = !chipsSurUneLigne(option.fontMetrics, interieur.width(), chips);
            int x = interieur.left();
            int y = l.bottom() + 6;
            for (int i = 0; i < 3; ++i) {
                const int w = option.fontMetrics.horizontalAdvance(chips[i]) + 16;
                const QRect chip(x, y, w, h + 2);
                QColor fond = i == 2 ? (reste(a) > 0 ? t.attention : t.succes) : t.texteSecondaire;
                fond.setAlpha(30);
                p->setPen(Qt::NoPen);
                p->setBrush(fond);
                p->drawRoundedRect(chip, 6, 6);
                p->setFont(option.font);
                p->setPen(i == 2 ? (reste(a) > 0 ? t.attention : t.succes) : t.texte);
                p->drawText(chip, Qt::AlignCenter, chips[i]);
                if (unParLigne) y += h + 6;
                else x += w + 6;
            }
        }
        for (const auto& [action, zone] : zones(option.rect, option.fontMetrics, a)) {
            if (action == payer) peindreBoutonPayer(p, zone, option.font);
            else peindreIcone(p, zone, action);
        }
        if (!etroit) {
            const QRect statut = zoneStatut(option.rect.adjusted(12, 8, -12, -8));
            if (a.declasse_at || a.estSolde()) {
                const int d = 26;
                peindreStatut(p, QRectF(statut.right() - d, statut.center().y() - d / 2.0, d, d),
                              a.declasse_at.has_value());
            }
        }
        p->restore();
    }

    bool editorEvent(QEvent* evenement, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (evenement->type() != QEvent::MouseButtonRelease) return false;
        auto* souris = static_cast<QMouseEvent*>(evenement);
        if (souris->button() != Qt::LeftButton) return false;
        const int action = actionEn(option, index, souris->position().toPoint());
        if (action == aucune) return false;
        action_(index.row(), action);
        return true;
    }

    bool helpEvent(QHelpEvent* evenement, QAbstractItemView* vue, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        const int action = actionEn(option, index, evenement->pos());
        if (action == aucune || action == payer) {
            QToolTip::hideText();
            return action == payer;
        }
        QToolTip::showText(evenement->globalPos(), QString::fromUtf8(infoBulle(action)), vue);
        return true;
    }

    // The buttons of a credit note and where they stand in `rect`.
    QList<std::pair<int, QRect>> zones(const QRect& rect, const QFontMetrics& fm, const Avoir& a) const
    {
        QList<std::pair<int, QRect>> resultat;
        const bool ouvert = !a.declasse_at && !a.estSolde();
        const bool peutDeclasser = ouvert && administrateur && a.estExpire();
        if (!etroit) {
            const QRect interieur = rect.adjusted(12, 8, -12, -8);
            const int cy = interieur.center().y();
            const QRect statut = zoneStatut(interieur);
            const int xIcones = statut.left() - 2 * tailleIcone - 8;
            resultat.append({voir, QRect(xIcones, cy - tailleIcone / 2, tailleIcone, tailleIcone)});
            resultat.append({imprimer, QRect(xIcones + tailleIcone, cy - tailleIcone / 2, tailleIcone, tailleIcone)});
            if (ouvert) {
                const QRect bouton(statut.right() - largeurPayer + 1, cy - 14, largeurPayer, 28);
                resultat.append({payer, bouton});
                if (peutDeclasser)
                    resultat.append({declasser, QRect(bouton.left() - tailleIcone - 4, cy - tailleIcone / 2,
                                                      tailleIcone, tailleIcone)});
            }
            return resultat;
        }
        (void)fm;
        const QRect interieur = rect.adjusted(8, 4, -8, -4).adjusted(12, 8, -12, -8);
        const int y = interieur.bottom() - tailleIcone + 1;
        resultat.append({voir, QRect(interieur.left(), y, tailleIcone, tailleIcone)});
        resultat.append({imprimer, QRect(interieur.left() + tailleIcone + 4, y, tailleIcone, tailleIcone)});
        if (ouvert) {
            const QRect bouton(interieur.right() - largeurPayer + 1, y + 1, largeurPayer, tailleIcone - 2);
            resultat.append({payer, bouton});
            if (peutDeclasser)
                resultat.append({declasser, QRect(bouton.left() - tailleIcone - 6, y, tailleIcone, tailleIcone)});
        }
        return resultat;
    }

    int actionEn(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& point) const
    {
        const Avoir& a = modele(index)->avoir(index.row());
        for (const auto& [action, zone] : zones(option.rect, option.fontMetrics, a))
            if (zone.contains(point)) return action;
        return aucune;
    }

private:
    static const ModeleAvoirs* modele(const QModelIndex& index)
    {
        return static_cast<const ModeleAvoirs*>(index.model());
    }
    static int hauteurLigne(const QFontMetrics& fm) { return fm.height() + 3; }
    static QRect zoneStatut(const QRect& interieur)
    {
        return QRect(interieur.right() - largeurStatut + 1, interieur.top(), largeurStatut, interieur.height());
    }
    static int largeurGauche(const QRect& interieur)
    {
        return std::max(80, interieur.width() - 3 * largeurMontant(interieur) - 2 * tailleIcone - 8 - largeurStatut - 16);
    }
    static QStringList textesChips(const Avoir& a)
    {
        const auto chip = [](const QString& titre, double montant) {
            return titre + QStringLiteral(" : ") + Formatters::montant(montant);
        };
        return {chip(QStringLiteral("Total"), a.montant), chip(QStringLiteral("Réglé"), a.montant_regle),
                chip(QStringLiteral("Restant"), reste(a))};
    }
    static bool chipsSurUneLigne(const QFontMetrics& fm, int largeur, const QStringList& chips)
    {
        int total = 0;
        for (const QString& c : chips) total += fm.horizontalAdvance(c) + 22;
        return total <= largeur;
    }
    int hauteurChips(const QFontMetrics& fm, int largeur) const
    {
        Q_UNUSED(largeur);
        // Three lines at most; the sizes of one row and three rows are kept apart by the
        // widest credit note the card could show.
        const QStringList exemple{QStringLiteral("Total : 9 999 999 FCFA"), QStringLiteral("Réglé : 9 999 999 FCFA"),
                                  QStringLiteral("Restant : 9 999 999 FCFA")};
        const int h = hauteurLigne(fm) + 8;
        return chipsSurUneLigne(fm, largeur, exemple) ? h : 3 * h;
    }

    QListView* vue_;
    std::function<void(int, int)> action_;
};

struct AvoirsScreen::Reglages {
    ConfigCave config;
    std::shared_ptr<const TicketPrinterConfig> imprimante;
};

AvoirsScreen::AvoirsScreen(ServicesApplication& services, std::shared_ptr<TiroirVente> tiroir, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db),
      tiroir_(tiroir ? std::move(tiroir) : std::make_shared<TiroirCaisse>())
{
    creation_ = [service = service_](std::optional<int> caisseId, const QString& client, std::optional<int> userId,
                                     const QString& motif, double montant, const QString& notes,
                                     const QString& jeton) mutable {
        return service.creerAvoir(caisseId, client, userId, motif, montant, notes, jeton);
    };
    paiement_ = [service = service_](int avoirId, std::optional<int> caisseId, std::optional<int> userId,
                                     const QString& mode, const QString& notes, double montant,
                                     const QString& jeton) mutable {
        return service.payerAvoir(avoirId, caisseId, userId, mode, notes, montant, jeton);
    };
    setObjectName(QStringLiteral("avoirsScreen"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);
    colonne->setSizeConstraint(QLayout::SetNoConstraint);

    auto* titre = new QLabel(QStringLiteral("Avoirs clients"), this);
    titre->setProperty("role", QStringLiteral("titre"));
    titre->setFont(policeGrasse(titre->font()));
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);

    barre_ = new QGridLayout;
    compte_ = new QLabel(this);
    compte_->setObjectName(QStringLiteral("compte"));
    filtre_ = new QToolButton(this);
    filtre_->setObjectName(QStringLiteral("filtre"));
    filtre_->setText(QStringLiteral("Filtrer"));
    filtre_->setToolTip(QStringLiteral("Filtrer"));
    filtre_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(filtre_);
    menu->setObjectName(QStringLiteral("menuFiltre"));
    filtre_->setMenu(menu);
    // Built again each time it opens, so that its ticks and items follow the state.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        const auto item = [this, menu](const QString& texte, const QString& valeur, bool coche) {
            QAction* a = menu->addAction(texte);
            a->setCheckable(true);
            a->setChecked(coche);
            a->setData(valeur);
            connect(a, &QAction::triggered, this, [this, valeur] { choisirFiltre(valeur); });
        };
        if (!vueDeclasses_) item(QStringLiteral("Voir les avoirs soldés"), QStringLiteral("soldes"), vueSoldes_);
        item(QStringLiteral("Avoirs déclassés"), QStringLiteral("declasses"), vueDeclasses_);
        menu->addSeparator();
        item(QStringLiteral("Tous"), QStringLiteral("exp:tous"), filtreExpiration_ == expirationTous);
        item(QStringLiteral("Valides"), QStringLiteral("exp:valides"), filtreExpiration_ == expirationValides);
        item(QStringLiteral("Expirés"), QStringLiteral("exp:expires"), filtreExpiration_ == expirationExpires);
    });
    nouvel_ = new QPushButton(QStringLiteral("Nouvel avoir"), this);
    nouvel_->setObjectName(QStringLiteral("nouvelAvoir"));
    nouvel_->setProperty("plein", true);
    connect(nouvel_, &QPushButton::clicked, this, &AvoirsScreen::nouvelAvoir);
    colonne->addLayout(barre_);

    champRecherche_ = new QLineEdit(this);
    champRecherche_->setObjectName(QStringLiteral("recherche"));
    champRecherche_->setPlaceholderText(QStringLiteral("Rechercher par client ou n° de ticket…"));
    champRecherche_->setClearButtonEnabled(true);
    connect(champRecherche_, &QLineEdit::textChanged, this, [this](const QString& texte) {
        recherche_ = texte;
        majVue();
    });
    colonne->addWidget(champRecherche_);

    pile_ = new QStackedWidget(this);
    auto* attente = new QWidget(pile_);
    auto* a = new QVBoxLayout(attente);
    a->addWidget(new AnneauProgression(36, AppTheme::courant().primaire, attente), 0, Qt::AlignCenter);
    vide_ = libelleBrut(new QLabel(pile_));
    vide_->setObjectName(QStringLiteral("vide"));
    vide_->setAlignment(Qt::AlignCenter);
    liste_ = new QListView(pile_);
    liste_->setObjectName(QStringLiteral("listeAvoirs"));
    liste_->setSelectionMode(QAbstractItemView::NoSelection);
    liste_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste_->setResizeMode(QListView::Adjust);
    liste_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    liste_->setFrameShape(QFrame::NoFrame);
    liste_->setMouseTracking(true);
    modele_ = new ModeleAvoirs(this);
    liste_->setModel(modele_);
    delegue_ = new DelegueAvoirs(liste_, [this](int ligne, int action) { actionLigne(ligne, action); });
    liste_->setItemDelegate(delegue_);
    pile_->addWidget(attente);
    pile_->addWidget(vide_);
    pile_->addWidget(liste_);
    colonne->addWidget(pile_, 1);

    appliquerDisposition();
    majVue();
    charger();
}

AvoirsScreen::~AvoirsScreen() = default;

bool AvoirsScreen::administrateur() const { return estAdministrateur(services_.auth.role()); }

QList<Avoir> AvoirsScreen::avoirsFiltres() const { return filtrer(avoirs_, recherche_, filtreExpiration_); }

void AvoirsScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    if ((evenement->size().width() < 700) != etroit_) appliquerDisposition();
}

void AvoirsScreen::appliquerDisposition()
{
    etroit_ = width() < 700;
    for (QWidget* w : {static_cast<QWidget*>(compte_), static_cast<QWidget*>(filtre_), static_cast<QWidget*>(nouvel_)})
        barre_->removeWidget(w);
    if (etroit_) {
        barre_->addWidget(compte_, 0, 0, 1, 3);
        barre_->addWidget(filtre_, 1, 0);
        barre_->addWidget(nouvel_, 1, 2, Qt::AlignRight);
    } else {
        barre_->addWidget(compte_, 0, 0);
        barre_->addWidget(filtre_, 0, 1);
        barre_->addWidget(nouvel_, 0, 2);
    }
    barre_->setColumnStretch(0, 1);
    barre_->setColumnStretch(1, 0);
    delegue_->etroit = etroit_;
    // The rows take their new heights.
    modele_->remplacer(avoirsFiltres());
}

void AvoirsScreen::majVue()
{
    const Vue v = vue(vueSoldes_, vueDeclasses_);
    const QList<Avoir> filtres = avoirsFiltres();
    compte_->setText(texteCompte(int(filtres.size()), v));
    const bool actif = vueSoldes_ || vueDeclasses_ || filtreExpiration_ != expirationTous;
    filtre_->setProperty("actif", actif);
    filtre_->setStyleSheet(actif ? QStringLiteral("QToolButton { background: %1; color: white; border-radius: 4px; "
                                                  "padding: 3px 8px; }")
                                       .arg(AppTheme::courant().primaire.name())
                                 : QString());
    delegue_->administrateur = administrateur();
    delegue_->etroit = etroit_;
    modele_->remplacer(filtres);
    if (chargement_) {
        pile_->setCurrentIndex(0);
    } else if (filtres.isEmpty()) {
        vide_->setText(texteVide(recherche_, v));
        pile_->setCurrentIndex(1);
    } else {
        pile_->setCurrentIndex(2);
    }
}

void AvoirsScreen::charger(std::function<void()> apres)
{
    const quint64 numero = ++numeroChargement_;
    chargement_ = true;
    majVue();
    AvoirsService service = service_;
    const Vue v = vue(vueSoldes_, vueDeclasses_);
    const auto fin = [this, numero, apres](const QList<Avoir>& liste) {
        if (numero != numeroChargement_) return;
        avoirs_ = liste;
        chargement_ = false;
        majVue();
        if (apres) apres();
    };
    lancerTache(
        this,
        [service, v]() mutable {
            switch (v) {
            case Vue::declasses: return service.getAvoirsDeclasses();
            case Vue::soldes: return service.getAvoirsSoldes();
            case Vue::nonSoldes: break;
            }
            return service.getAvoirsNonSoldes();
        },
        fin, [fin](const QString&) { fin({}); });
}

void AvoirsScreen::choisirFiltre(const QString& valeur)
{
    if (valeur == QLatin1String("soldes")) {
        vueSoldes_ = !vueSoldes_;
        charger();
    } else if (valeur == QLatin1String("declasses")) {
        vueDeclasses_ = !vueDeclasses_;
        charger();
    } else if (valeur.startsWith(QLatin1String("exp:"))) {
        const QString f = valeur.mid(4);
        if (f == expirationTous || f == expirationValides || f == expirationExpires) filtreExpiration_ = f;
        majVue();
    }
}

void AvoirsScreen::actionLigne(int ligne, int action)
{
    if (ligne < 0 || ligne >= modele_->rowCount()) return;
    const Avoir a = modele_->avoir(ligne);
    switch (action) {
    case voir: voirTicket(a); break;
    case imprimer: imprimerSurTicket(a); break;
    case payer: payerAvoir(a); break;
    case declasser: declasserAvoir(a); break;
    }
}

namespace {

// A form that stays open while its write runs: neither closed nor edited while locked.
class DialogueEcriture : public QDialog {
public:
    using QDialog::QDialog;

    void verrouiller(bool verrouille)
    {
        verrouille_ = verrouille;
        for (QWidget* w : findChildren<QWidget*>())
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w)
                || qobject_cast<QPushButton*>(w))
                w->setEnabled(!verrouille);
    }
    void reject() override
    {
        if (!verrouille_) QDialog::reject();
    }

private:
    bool verrouille_ = false;
};

DialogueEcriture* nouveauDialogue(QWidget* parent, const char* nom, const QString& titre)
{
    auto* d = new DialogueEcriture(parent);
    d->setObjectName(QString::fromLatin1(nom));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(titre);
    d->setWindowModality(Qt::WindowModal);
    auto* colonne = new QVBoxLayout(d);
    auto* entete = libelleBrut(new QLabel(titre, d));
    entete->setFont(policeGrasse(entete->font()));
    colonne->addWidget(entete);
    return d;
}

QPlainTextEdit* champNotes(QWidget* parent, const char* nom)
{
    auto* notes = new QPlainTextEdit(parent);
    notes->setObjectName(QString::fromLatin1(nom));
    notes->setTabChangesFocus(true);
    notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 14);
    return notes;
}

// "Annuler" and the confirming button, which calls `valider` (and closes nothing itself).
QPushButton* boutonsDialogue(QDialog* d, const QString& texte, const char* nom, std::function<void()> valider)
{
    auto* ligne = new QHBoxLayout;
    ligne->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), d);
    annuler->setObjectName(QStringLiteral("annuler"));
    QObject::connect(annuler, &QPushButton::clicked, d, &QDialog::reject);
    auto* ok = new QPushButton(texte, d);
    ok->setObjectName(QString::fromLatin1(nom));
    ok->setProperty("plein", true);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, d, std::move(valider));
    ligne->addWidget(annuler);
    ligne->addWidget(ok);
    static_cast<QVBoxLayout*>(d->layout())->addLayout(ligne);
    return ok;
}

} // namespace

void AvoirsScreen::nouvelAvoir()
{
    const std::optional<int> caisseId = services_.auth.caisseId();
    if (!caisseId) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour créer un avoir."));
        return;
    }
    auto* d = nouveauDialogue(this, "dialogueNouvelAvoir", QStringLiteral("Nouvel avoir"));
    auto* formulaire = new QFormLayout;
    formulaire->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* client = new QLineEdit(d);
    client->setObjectName(QStringLiteral("client"));
    client->setPlaceholderText(QStringLiteral("Ordinaire"));
    auto* montant = new QLineEdit(d);
    montant->setObjectName(QStringLiteral("montant"));
    montant->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* motif = new QLineEdit(d);
    motif->setObjectName(QStringLiteral("motif"));
    QPlainTextEdit* notes = champNotes(d, "notes");
    formulaire->addRow(QStringLiteral("Client"), client);
    formulaire->addRow(QStringLiteral("Montant"), montant);
    formulaire->addRow(QStringLiteral("Motif (optionnel)"), motif);
    formulaire->addRow(QStringLiteral("Notes (optionnel)"), notes);
    static_cast<QVBoxLayout*>(d->layout())->addLayout(formulaire);
    // The form stays open while the credit note is written; its token is kept while the
    // entry is unchanged.
    auto tentative = std::make_shared<TentativeEcriture>();
    boutonsDialogue(d, QStringLiteral("Créer"), "creer", [this, d, client, montant, motif, notes, caisseId, tentative] {
        const std::optional<double> valeur = montantCreation(montant->text());
        if (!valeur) return;
        const QString nom = client->text().trimmed();
        const QString m = motif->text().trimmed();
        const QString n = notes->toPlainText().trimmed();
        const std::optional<int> userId = services_.auth.userId();
        auto e = std::make_shared<EcritureEcran<std::optional<Avoir>>>();
        e->signature = QStringList{nom, QString::number(*valeur, 'g', 17), m, n}.join(QChar(0x1F)).toUtf8();
        e->ecrire = [f = creation_, caisseId, nom, userId, m, valeur, n](const QString& jeton) {
            return f(caisseId, nom, userId, m, *valeur, n, jeton);
        };
        e->enregistre = [](const std::optional<Avoir>& cree) { return cree.has_value(); };
        e->verrouiller = [d](bool v) { d->verrouiller(v); };
        e->reussite = [this, d](const std::optional<Avoir>& cree) {
            d->accept();
            SnackBar::afficher(this, QStringLiteral("Avoir créé"), SnackBar::Type::succes);
            const Avoir a = *cree;
            charger([this, a] { voirTicket(a); });
        };
        e->echec = [this](const QString& message) {
            SnackBar::afficher(this, message.isEmpty() ? QStringLiteral("Erreur lors de la création") : message,
                               SnackBar::Type::erreur);
        };
        e->titreIssueInconnue = QStringLiteral("Avoir peut-être créé");
        e->abandon = [d] { d->reject(); };
        lancerEcriture<std::optional<Avoir>>(d, tentative, e);
    });
    d->setMinimumWidth(std::min(380, std::max(260, window()->width() - 48)));
    d->open();
    montant->setFocus();
}

void AvoirsScreen::payerAvoir(const Avoir& avoir)
{
    const std::optional<int> caisseId = services_.auth.caisseId();
    if (!caisseId) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour payer un avoir."));
        return;
    }
    ParametresService& parametres = services_.parametres;
    lancerTache(
        this, [&parametres] { return parametres.getConfig(); },
        [this, avoir, caisseId](const ConfigCave& config) {
            const double resteAvoir = reste(avoir);
            auto* d = nouveauDialogue(this, "dialoguePayerAvoir",
                                         QStringLiteral("Payer l'avoir — ") + avoir.client_nom);
            auto* colonne = static_cast<QVBoxLayout*>(d->layout());
            auto* resteTexte = new QLabel(QStringLiteral("Montant restant : ") + Formatters::montant(resteAvoir), d);
            resteTexte->setObjectName(QStringLiteral("reste"));
            colonne->addWidget(resteTexte);
            auto* formulaire = new QFormLayout;
            formulaire->setRowWrapPolicy(QFormLayout::WrapAllRows);
            auto* montant = new QLineEdit(montantInitialPaiement(resteAvoir), d);
            montant->setObjectName(QStringLiteral("montant"));
            montant->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            auto* mode = new QComboBox(d);
            mode->setObjectName(QStringLiteral("mode"));
            mode->addItem(QStringLiteral("Espèces"), QStringLiteral("especes"));
            if (config.mobileMoneyActif) mode->addItem(QStringLiteral("Mobile Money"), QStringLiteral("mobile"));
            if (config.carteActif) mode->addItem(QStringLiteral("Carte"), QStringLiteral("carte"));
            QPlainTextEdit* notes = champNotes(d, "notes");
            auto* erreurMontant = new QLabel(d);
            erreurMontant->setObjectName(QStringLiteral("erreurMontant"));
            erreurMontant->setProperty("role", "erreurChamp");
            erreurMontant->setWordWrap(true);
            erreurMontant->hide();
            connect(montant, &QLineEdit::textChanged, erreurMontant, &QLabel::hide);
            auto* champMontant = new QWidget(d);
            auto* colonneMontant = new QVBoxLayout(champMontant);
            colonneMontant->setContentsMargins(0, 0, 0, 0);
            colonneMontant->setSpacing(2);
            colonneMontant->addWidget(montant);
            colonneMontant->addWidget(erreurMontant);
            formulaire->addRow(QStringLiteral("Montant à régler"), champMontant);
            formulaire->addRow(QStringLiteral("Mode de paiement"), mode);
            formulaire->addRow(QStringLiteral("Notes"), notes);
            colonne->addLayout(formulaire);
            // The form stays open while the payment is written; its token is kept while the
            // entry is unchanged.
            auto tentative = std::make_shared<TentativeEcriture>();
            boutonsDialogue(d, QStringLiteral("Valider le paiement"), "valider",
                            [this, d, avoir, caisseId, montant, erreurMontant, mode, notes, resteAvoir, tentative] {
                const std::optional<double> valeur = montantPaiement(montant->text(), resteAvoir);
                if (!valeur) {
                    // Above the rest says so under the field; any other refused entry says nothing.
                    const QString erreur = erreurPaiement(montant->text(), resteAvoir);
                    erreurMontant->setText(erreur);
                    erreurMontant->setVisible(!erreur.isEmpty());
                    return;
                }
                QString code = mode->currentData().toString();
                if (code.isEmpty()) code = QStringLiteral("especes");
                const QString n = notes->toPlainText().trimmed();
                const std::optional<int> userId = services_.auth.userId();
                const int id = avoir.id;
                auto e = std::make_shared<EcritureEcran<bool>>();
                e->signature = QStringList{QString::number(id), QString::number(*valeur, 'g', 17), code, n}
                                   .join(QChar(0x1F))
                                   .toUtf8();
                e->ecrire = [f = paiement_, id, caisseId, userId, code, n, valeur](const QString& jeton) {
                    return f(id, caisseId, userId, code, n, *valeur, jeton);
                };
                e->enregistre = [](bool ok) { return ok; };
                e->verrouiller = [d](bool v) { d->verrouiller(v); };
                e->reussite = [this, d, code](bool) {
                    d->accept();
                    if (code == QLatin1String("especes")) {
                        // Not waited for; a drawer that does not open changes nothing here.
                        std::shared_ptr<TiroirVente> tiroir = tiroir_;
                        lancerTache(
                            this, [tiroir] { return tiroir->ouvrirTiroir(); }, [](const std::optional<QString>&) {},
                            [](const QString&) {});
                    }
                    SnackBar::afficher(this, QStringLiteral("Paiement enregistré"), SnackBar::Type::succes);
                    charger();
                };
                e->echec = [this](const QString& message) {
                    const QString texte =
                        message.isEmpty() ? QStringLiteral("Erreur lors du paiement (montant invalide ?)") : message;
                    SnackBar::afficher(this, texte, SnackBar::Type::erreur);
                };
                e->titreIssueInconnue = QStringLiteral("Paiement peut-être enregistré");
                e->abandon = [d] { d->reject(); };
                lancerEcriture<bool>(d, tentative, e);
            });
            d->setMinimumWidth(std::min(380, std::max(260, window()->width() - 48)));
            d->open();
            montant->setFocus();
            montant->selectAll();
        },
        [this](const QString& message) { SnackBar::afficher(this, message, SnackBar::Type::erreur); });
}

void AvoirsScreen::declasserAvoir(const Avoir& avoir)
{
    if (!administrateur()) return;
    QDialog* d = nouveauDialogue(this, "dialogueDeclasserAvoir", QStringLiteral("Déclasser l'avoir — ") + avoir.client_nom);
    auto* colonne = static_cast<QVBoxLayout*>(d->layout());
    auto* texte = new QLabel(QStringLiteral("Cet avoir sortira définitivement de la liste des avoirs en attente et "
                                            "basculera dans \"Avoirs déclassés\". Action irréversible."),
                             d);
    texte->setWordWrap(true);
    colonne->addWidget(texte);
    colonne->addWidget(new QLabel(QStringLiteral("Motif *"), d));
    QPlainTextEdit* motif = champNotes(d, "motif");
    colonne->addWidget(motif);
    boutonsDialogue(d, QStringLiteral("Déclasser"), "declasser", [d, motif] {
        if (!motif->toPlainText().trimmed().isEmpty()) d->accept();
    });
    d->setMinimumWidth(std::min(400, std::max(260, window()->width() - 48)));
    connect(d, &QDialog::finished, this, [this, avoir, motif](int r) {
        if (r != QDialog::Accepted) return;
        AvoirsService service = service_;
        const SessionAuth acteur = services_.auth.session();
        const QString agent = services_.auth.userNomComplet();
        const QString m = motif->toPlainText().trimmed();
        const int id = avoir.id;
        const auto echec = [this] {
            SnackBar::afficher(this, QStringLiteral("Erreur lors du déclassement"), SnackBar::Type::erreur);
        };
        lancerTache(
            this, [=]() mutable { return service.declasserAvoir(acteur, id, agent, acteur.userId, m); },
            [this, echec](bool ok) {
                if (!ok) return echec();
                SnackBar::afficher(this, QStringLiteral("Avoir déclassé"), SnackBar::Type::succes);
                charger();
            },
            [echec](const QString&) { echec(); });
    });
    d->open();
    motif->setFocus();
}

void AvoirsScreen::lireReglages(std::function<void(const Reglages&)> suite)
{
    ParametresService& parametres = services_.parametres;
    lancerTache(
        this,
        [&parametres] {
            Reglages r;
            r.config = parametres.getConfig();
            r.imprimante = TicketPrinterService::config();
            return r;
        },
        [suite = std::move(suite)](const Reglages& r) { suite(r); },
        [this](const QString& message) { SnackBar::afficher(this, message, SnackBar::Type::erreur); });
}

void AvoirsScreen::imprimerSurTicket(const Avoir& avoir)
{
    lireReglages([this, avoir](const Reglages& r) {
        if (r.imprimante->reporterTicketsSurPc) {
            enfilerImpressionRelais(this, services_, avoir.id, TypesImpression::avoir, avoir.montant,
                                    {.clientNom = avoir.client_nom});
            return;
        }
        const ConfigCave config = r.config;
        lancerTache(
            this, [avoir, config] { return TicketPrinterService::imprimerAvoir(avoir, config); },
            [this](const std::optional<QString>& erreur) {
                if (erreur) SnackBar::afficher(this, *erreur, SnackBar::Type::erreur);
                else SnackBar::afficher(this, QStringLiteral("Ticket envoyé à l'imprimante"), SnackBar::Type::succes);
            },
            [this](const QString& message) { SnackBar::afficher(this, message, SnackBar::Type::erreur); });
    });
}

void AvoirsScreen::voirTicket(const Avoir& avoir)
{
    lireReglages([this, avoir](const Reglages& r) {
        const TicketPrinterConfig& i = *r.imprimante;
        apercuAvoirTicket(this, avoir, r.config, i.formatPapier, i.piedTicket, i.pdfPolice, i.pdfMargeMm, i.pdfTaille);
    });
}
