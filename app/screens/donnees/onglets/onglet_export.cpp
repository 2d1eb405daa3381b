/*
 * Builds one card per CSV report from a static table and runs each export as a task of its own. A
 * press reaches exporter, which marks the card's key in enCours_, captures the session and the
 * date range, then hands the service call to lancerTache. Success and failure share one ending,
 * which frees the key, redraws the button and shows a snack bar. The button and ring maps use the
 * same keys as enCours_, and _majBouton draws a card from that set, so it has to run after each
 * change to it.
 */
#include "screens/donnees/onglets/onglet_export.h"
#include "screens/donnees/onglets/carte_echange.h"

#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"
#include "services/donnees/export_service.h"
#include "services/base/services_application.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The first field is the key that cles(), the widget maps and the branches in exporter share. An
// entry added here without its own branch there would export the till closings, which is the
// fallback.
const DefinitionCarte cartes[] = {
    {"clients", "Clients", "Liste complète : coordonnées, solde, historique achats", Glyphe::personne},
    {"fournisseurs", "Fournisseurs", "Liste complète : coordonnées, solde crédit", Glyphe::camion},
    {"stock", "Stock — Produits", "Catalogue complet : prix, niveaux de stock, catégories", Glyphe::codeBarre},
    {"ventes", "Historique des ventes", "Ventes par période : date, client, montant, mode paiement",
     Glyphe::recu},
    {"caisse", "Arrêts de caisse", "Historique complet des arrêts : espèces, mobile, écarts", Glyphe::caisse},
};

// "tout" has no branch in plageVentes: it relies on the fallback there, which sets no bounds.
const std::pair<const char*, const char*> puces[] = {
    {"mois", "Ce mois"}, {"precedent", "Mois préc."}, {"annee", "Cette année"}, {"tout", "Tout"}};

} // namespace

const QStringList& OngletExport::cles()
{
    // Filled on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList c = [] {
        QStringList l;
        for (const DefinitionCarte& d : cartes) l << QLatin1String(d.cle);
        return l;
    }();
    return c;
}

const QStringList& OngletExport::periodes()
{
    static const QStringList p = [] {
        QStringList l;
        for (const auto& [cle, libelle] : puces) l << QLatin1String(cle);
        return l;
    }();
    return p;
}

OngletExport::Plage OngletExport::plageVentes(const QString& periode, const QDateTime& maintenant)
{
    // With `maintenant` at 15 March, 10:30, "mois" gives 1 March 00:00 to 15 March 10:30,
    // "precedent" gives the whole of February, and "annee" starts on 1 January and also stops at
    // 10:30.
    const QDate jour = maintenant.date();
    const QDate debutMois(jour.year(), jour.month(), 1);
    if (periode == QLatin1String("mois")) return {QDateTime(debutMois, QTime(0, 0)), maintenant};
    if (periode == QLatin1String("precedent")) {
        // Stepping back from the first of the month avoids any clipping of day numbers, and
        // January goes to December of the year before. The day before debutMois is the last of the
        // previous month, be it the 28th or the 31st.
        const QDate debut = debutMois.addMonths(-1);
        return {QDateTime(debut, QTime(0, 0)), QDateTime(debutMois.addDays(-1), QTime(23, 59, 59))};
    }
    if (periode == QLatin1String("annee")) return {QDateTime(QDate(jour.year(), 1, 1), QTime(0, 0)), maintenant};
    // Reached by "tout" and by any unknown key: both ends are empty, not a range of zero length.
    return {std::nullopt, std::nullopt};
}

OngletExport::OngletExport(ServicesApplication& services, ContactScreen::Ouvreur ouvrir, QWidget* parent)
    : QWidget(parent), services_(services),
      ouvrir_(ouvrir ? std::move(ouvrir) : ContactScreen::Ouvreur([](const QUrl& u) { return QDesktopServices::openUrl(u); }))
{
    setObjectName(QStringLiteral("ongletExport"));
    QWidget* colonne = colonneDefilante(this, 860);
    auto* l = new QVBoxLayout(colonne);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);

    auto* entete = new QHBoxLayout;
    auto* icone = new QLabel(colonne);
    icone->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(24, 24));
    entete->addWidget(icone);
    auto* titre = new QLabel(QStringLiteral("Export CSV"), colonne);
    titre->setProperty("role", QStringLiteral("titre"));
    entete->addWidget(titre, 1);
    auto* dossier = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Ouvrir le dossier"), colonne);
    dossier->setObjectName(QStringLiteral("ouvrirDossier"));
    dossier->setFlat(true);
    connect(dossier, &QPushButton::clicked, this, [this] { _ouvrirDossier(); });
    entete->addWidget(dossier);
    l->addLayout(entete);

    const QString chemin = QDir::toNativeSeparators(Installation::dossierExports());
    // Both arguments are replaced in a single pass, so a "%1" inside the path itself is left
    // alone. The separator is added only when the path does not already end with one, as a drive
    // root does.
    auto* ligne = new QLabel(QStringLiteral("Les fichiers sont enregistrés dans %1%2 et s'ouvrent directement dans Excel.")
                                 .arg(chemin, chemin.endsWith(QDir::separator()) ? QString() : QString(QDir::separator())),
                             colonne);
    ligne->setObjectName(QStringLiteral("dossierExports"));
    ligne->setTextFormat(Qt::PlainText);
    ligne->setWordWrap(true);
    ligne->setProperty("role", QStringLiteral("secondaire"));
    l->addWidget(ligne);

    for (const DefinitionCarte& d : cartes) {
        const QString cle = QLatin1String(d.cle);
        const CarteEchange c = creerCarteEchange(colonne, d, QStringLiteral("exporter"), AppTheme::courant().primaire,
                                                 [this, cle] { exporter(cle); }, boutons_, anneaux_);
        QFrame* carte = c.carte;
        QVBoxLayout* v = c.colonne;
        QPushButton* bouton = c.bouton;

        if (cle == QLatin1String("ventes")) {
            auto* p = new QHBoxLayout;
            p->addWidget(new QLabel(QStringLiteral("Période : "), carte));
            for (const auto& [clePeriode, libelle] : puces) {
                auto* puce = new QPushButton(QString::fromUtf8(libelle), carte);
                puce->setObjectName(QStringLiteral("periode_") + QLatin1String(clePeriode));
                // A click toggles a checkable button by itself, so pressing the chosen chip would
                // uncheck it; choisirPeriode then goes through _majPuces, which checks it again.
                // It listens to clicked because setChecked does not emit that signal, so the
                // refresh cannot call itself.
                puce->setCheckable(true);
                connect(puce, &QPushButton::clicked, this, [this, c = QString(QLatin1String(clePeriode))] { choisirPeriode(c); });
                p->addWidget(puce);
                puces_.insert(QLatin1String(clePeriode), puce);
            }
            p->addStretch(1);
            v->addLayout(p);
        }
        l->addWidget(carte);
        // Gives the button its idle text and icon first, since the minimum width below is measured
        // from them.
        _majBouton(cle);
        bouton->setMinimumWidth(bouton->sizeHint().width()); // the same width busy or not
    }
    _majPuces();
    // The chosen chip wears the brand colour, in either theme.
    suivreTheme(this, [this](const AppTheme& t) {
        for (QPushButton* puce : std::as_const(puces_))
            puce->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: palette(highlighted-text); border-color: %1; }")
                                    .arg(t.primaire.name()));
    });
    l->addStretch(1);
}

void OngletExport::choisirPeriode(const QString& periode)
{
    // The key is not checked: an unknown one leaves every chip unchecked and exports sales without
    // bounds. A sales export already running keeps the range it was started with.
    periode_ = periode;
    _majPuces();
}

void OngletExport::_majPuces()
{
    for (auto it = puces_.cbegin(); it != puces_.cend(); ++it) it.value()->setChecked(it.key() == periode_);
}

void OngletExport::_majBouton(const QString& cle)
{
    QPushButton* b = boutons_.value(cle);
    if (!b) return;
    const bool occupe = enCours_.contains(cle);
    b->setEnabled(!occupe);
    b->setText(occupe ? QStringLiteral("Export…") : QStringLiteral("Exporter"));
    b->setIcon(occupe ? QIcon() : style()->standardIcon(QStyle::SP_ArrowDown));
    // Read without a null test, so each key in boutons_ must have its ring in anneaux_.
    anneaux_.value(cle)->setVisible(occupe);
}

void OngletExport::_ouvrirDossier()
{
    (void)ouvrir_(QUrl::fromLocalFile(Installation::dossierExports()));
}

void OngletExport::exporter(const QString& cle)
{
    // The first test stops a second export of the same card; the second keeps an unknown key from
    // falling through to the till closings.
    if (enCours_.contains(cle) || !boutons_.contains(cle)) return;
    enCours_.insert(cle);
    _majBouton(cle);
    // The task holds the service's address and copies of the rest, so it never touches the widget;
    // the service must outlive it.
    ExportService* service = &services_.exportation;
    const SessionAuth session = services_.auth.session();
    const Plage plage = plageVentes(periode_, Horloge::maintenant()); // the range of the moment pressed
    auto travail = [service, session, cle, plage]() -> std::optional<QString> {
        if (cle == QLatin1String("clients")) return service->exporterClients(session);
        if (cle == QLatin1String("fournisseurs")) return service->exporterFournisseurs(session);
        if (cle == QLatin1String("stock")) return service->exporterStock(session);
        if (cle == QLatin1String("ventes")) return service->exporterVentes(session, plage.first, plage.second);
        return service->exporterArretsCaisse(session);
    };
    // An empty path means failure, whether the service returned none or the task reported an
    // error. The key leaves enCours_ before the redraw, or the button would stay disabled.
    auto fin = [this, cle](const std::optional<QString>& chemin) {
        enCours_.remove(cle);
        _majBouton(cle);
        if (!isVisible()) return; // left meanwhile: the file stays, nothing is said
        if (!chemin) {
            SnackBar::afficher(this, QStringLiteral("Erreur lors de l'export"), SnackBar::Type::erreur, 4000);
            return;
        }
        SnackBar::afficher(this, QStringLiteral("Export réussi : ") + QFileInfo(*chemin).fileName(), SnackBar::Type::succes,
                           6000,
                           {{QStringLiteral("Fermer"), {}},
                            {QStringLiteral("Ouvrir le dossier"), [moi = QPointer<OngletExport>(this)] {
                                 if (moi) moi->_ouvrirDossier();
                             }}});
    };
    // The detailed message goes to the log only; the user sees the general error text.
    lancerTache(this, std::move(travail), fin, [fin](const QString& message) {
        qWarning().noquote() << "[Export]" << message;
        fin(std::nullopt);
    });
}
