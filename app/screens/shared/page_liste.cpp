/*
 * Switches a list screen between its table, cards, wait, failure, empty and blank pages. Setters
 * only record state or swap a page, then majVue asks vue which page that state calls for and shows
 * it. Answers to numbered loads pass through repondre, which turns away those a newer load has
 * replaced. The rest builds the pieces around such a list: period fields, title bar and table
 * settings.
 */
#include "screens/shared/page_liste.h"

#include "core/utils/horloge.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/echec_chargement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

PageListe::PageListe(QWidget* parent, Attente attente) : QStackedWidget(parent)
{
    attente_ = new QWidget(this);
    attente_->setObjectName(QStringLiteral("pageAttente"));
    auto* centre = new QVBoxLayout(attente_);
    if (attente == Attente::anneau) {
        centre->addWidget(new AnneauProgression(36, AppTheme::courant().primaire, attente_), 0, Qt::AlignCenter);
    } else {
        auto* barre = new QProgressBar(attente_);
        barre->setObjectName(QStringLiteral("attente"));
        barre->setRange(0, 0);
        barre->setMaximumWidth(200);
        centre->addWidget(barre, 0, Qt::AlignCenter);
    }
    addWidget(attente_);
    echec_ = new EchecChargement(this);
    addWidget(echec_);
    rien_ = new QWidget(this);
    addWidget(rien_);
    // Comes last: majVue uses the wait, failure and blank pages, which must all exist by now.
    majVue();
}

void PageListe::remplacer(QWidget*& page, QWidget* nouvelle)
{
    // Setting the same page again must not go further, or the page would be deleted while still in
    // use.
    if (page == nouvelle) return;
    if (page) {
        removeWidget(page);
        // Deferred deletion lets a page be replaced from one of its own handlers. A null
        // replacement is accepted: without cards, for instance, a narrow page falls back to the
        // table.
        page->deleteLater();
    }
    page = nouvelle;
    if (page) addWidget(page);
    majVue();
}

void PageListe::setTable(QWidget* table) { remplacer(table_, table); }

void PageListe::setCartes(QWidget* cartes) { remplacer(cartes_, cartes); }

QLabel* PageListe::setTexteVide(const QString& texte, const QString& nom)
{
    auto* vide = new QLabel(texte, this);
    vide->setObjectName(nom);
    vide->setTextFormat(Qt::PlainText);
    vide->setAlignment(Qt::AlignCenter);
    remplacer(vide_, vide);
    return vide;
}

void PageListe::setPageVide(QWidget* page) { remplacer(vide_, page); }

void PageListe::setEtroit(bool etroit)
{
    etroit_ = etroit;
    majVue();
}

void PageListe::setVide(bool vide)
{
    estVide_ = vide;
    majVue();
}

void PageListe::setSansDonnees(bool sansDonnees)
{
    sansDonnees_ = sansDonnees;
    majVue();
}

void PageListe::setEchec(const QString& detail)
{
    echoue_ = true;
    echec_->setDetail(detail);
    majVue();
}

void PageListe::effacerEchec()
{
    echoue_ = false;
    majVue();
}

void PageListe::setRelance(std::function<void()> relance) { echec_->setRelance(std::move(relance)); }

void PageListe::setChiffres(const QList<QWidget*>& chiffres)
{
    // The majVue that follows applies the current failure state to the widgets just handed over.
    echec_->setChiffres(chiffres);
    majVue();
}

void PageListe::setChargement(bool chargement)
{
    chargement_ = chargement;
    majVue();
}

PageListe::Vue PageListe::vue() const
{
    // The order is the priority. During a retry both chargement_ and echoue_ are true, and the
    // wait wins over the old failure. An empty list without an empty page falls through to the
    // cards or the table.
    if (chargement_) return Vue::attente;
    if (echoue_) return Vue::echec;
    if (sansDonnees_) return Vue::rien;
    if (estVide_ && vide_) return Vue::vide;
    if (etroit_ && cartes_) return Vue::cartes;
    return table_ ? Vue::table : Vue::rien;
}

void PageListe::majVue()
{
    QWidget* page = rien_;
    switch (vue()) {
    case Vue::attente: page = attente_; break;
    case Vue::echec: page = echec_; break;
    case Vue::vide: page = vide_; break;
    case Vue::cartes: page = cartes_; break;
    case Vue::table: page = table_; break;
    case Vue::rien: break;
    }
    if (currentWidget() != page) setCurrentWidget(page);
    // A retry's wait keeps them hidden: they show again with the answer that reads them.
    echec_->masquerChiffres(echoue_);
}

bool PageListe::repondre(quint64 numero)
{
    // Counted down before the number is checked, because replaced loads end too. With loads 1 and
    // 2 running, answer 1 brings the count to 1 and is refused, the wait staying; answer 2 brings
    // it to 0 and ends the wait.
    --enCours_;
    if (numero != numero_) return false; // a newer load is on its way
    // Cleared even when the newest load was silent, since it may have replaced one that showed the
    // wait and whose answer is refused.
    chargement_ = false;
    return true;
}

ChampsPeriode ChampsPeriode::duMois(QWidget* parent)
{
    // Read once, so the three dates agree even around midnight. On 17 March the fields hold 1
    // March and 17 March, and 17 March is the last day offered.
    const QDate aujourdhui = Horloge::aujourdhui();
    return creer(QDate(aujourdhui.year(), aujourdhui.month(), 1), aujourdhui, aujourdhui, parent);
}

ChampsPeriode ChampsPeriode::creer(const QDate& debut, const QDate& fin, const QDate& dernier, QWidget* parent)
{
    ChampsPeriode p;
    p.du = new ChampDate(debut, parent);
    p.au = new ChampDate(fin, parent);
    p.du->setObjectName(QStringLiteral("du"));
    p.au->setObjectName(QStringLiteral("au"));
    // The first day offered is worked out from each field's own date, so the two ranges may start
    // on different days.
    for (ChampDate* champ : {p.du, p.au}) champ->setPlage(ChampDate::premierJourSelecteur(champ->date()), dernier);
    p.libelleDu = new QLabel(QStringLiteral("Du"), parent);
    p.libelleAu = new QLabel(QStringLiteral("Au"), parent);
    return p;
}

QHBoxLayout* ChampsPeriode::ligne() const
{
    // The layout has no parent yet; the caller has to add it to one of its own.
    auto* ligne = new QHBoxLayout;
    ligne->addWidget(libelleDu);
    ligne->addWidget(du);
    ligne->addWidget(libelleAu);
    ligne->addWidget(au);
    return ligne;
}

QHBoxLayout* barreTitreListe(QWidget* parent, QLabel* titre, const QString& nomBouton, std::function<void()> actualiser)
{
    auto* barre = new QHBoxLayout;
    barre->addStretch();
    barre->addWidget(titre);
    barre->addStretch();
    auto* bouton = new QPushButton(parent->style()->standardIcon(QStyle::SP_BrowserReload), QString(), parent);
    bouton->setObjectName(nomBouton);
    bouton->setToolTip(QStringLiteral("Actualiser"));
    bouton->setFlat(true);
    // With parent as context, the connection ends when parent is destroyed, so actualiser may use
    // it.
    QObject::connect(bouton, &QPushButton::clicked, parent, std::move(actualiser));
    barre->addWidget(bouton);
    return barre;
}

void preparerTableListe(QTableView* table, int hauteurLigne)
{
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(hauteurLigne);
    table->setShowGrid(false);
    // This sets the mode of all columns, so a screen that stretches one must do so after this
    // call.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}
