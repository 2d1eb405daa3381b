/*
 * Builds the import cards and takes each import from the choice of a file to its result. importer
 * asks choisir_ for a path, _lancer runs importeur_ through lancerTache, and the ending either
 * opens the result dialog or, when the outcome is unknown, stores path, token and result in
 * reprise_. While reprise_ is set, the products card offers only its resume panel: reessayer sends
 * the same path and token again, abandonner drops them after a confirmation. _majCarte draws a
 * card from enCours_ and reprise_, so it has to follow every change to either.
 */
#include "screens/donnees/onglets/onglet_import.h"
#include "screens/donnees/onglets/carte_echange.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/choix_fichier.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"
#include "services/base/jeton_operation.h"
#include "services/base/services_application.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The keys are passed as they are to the importer; importeurService sends any key it does not name
// to the products import, so a new card needs its own branch there.
const DefinitionCarte cartes[] = {
    {"clients", "Clients", "Colonnes : Nom, Prénom, Téléphone, Adresse, Type", Glyphe::personne},
    {"fournisseurs", "Fournisseurs", "Colonnes : Nom, Contact, Téléphone, Email, Adresse", Glyphe::camion},
    {"produits", "Produits — Stock",
     "Colonnes : Nom, Référence, Catégorie, Unité, Prix achat, PV standard, Stock", Glyphe::codeBarre},
};

// The one key that gets a token and a resume panel; the code compares against it wherever those
// apply.
const QString produits = QStringLiteral("produits");

// The system's picker, window-modal, answering once it closes.
void choisirSysteme(QWidget* parent, std::function<void(const QString&)> suite)
{
    choisirFichierExistant(parent, QStringLiteral("Choisir un fichier CSV ou Excel à importer"),
                           QStringLiteral("CSV ou Excel (*.csv *.xlsx)"), std::move(suite));
}

QLabel* ligneTexte(const QString& texte, const QColor& couleur, QWidget* parent, bool petit = false)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, couleur);
    l->setPalette(p);
    if (petit) {
        QFont f = l->font();
        // Scaled from the label's own font, so a 10 pt label becomes 9 pt.
        f.setPointSizeF(f.pointSizeF() * 0.9);
        l->setFont(f);
    }
    return l;
}

} // namespace

const QStringList& OngletImport::cles()
{
    static const QStringList c = [] {
        QStringList l;
        for (const DefinitionCarte& d : cartes) l << QLatin1String(d.cle);
        return l;
    }();
    return c;
}

QStringList OngletImport::lignesErreurs(const QStringList& erreurs)
{
    QStringList lignes;
    // mid accepts a shorter list. Seven errors give five bullets and "… et 2 autre(s)"; exactly
    // five give no closing line.
    for (const QString& e : erreurs.mid(0, 5)) lignes << QStringLiteral("• ") + e;
    if (erreurs.size() > 5) lignes << QStringLiteral("… et %1 autre(s)").arg(erreurs.size() - 5);
    return lignes;
}

OngletImport::Importeur OngletImport::importeurService(const ImportService& service)
{
    // The service is captured by reference and must outlive the returned function. Only the
    // products import receives the token; the other two branches ignore it.
    return [&service](const QString& cle, const SessionAuth& session, const QString& chemin, const QString& jeton) {
        if (cle == QLatin1String("clients")) return service.importerClients(session, chemin);
        if (cle == QLatin1String("fournisseurs")) return service.importerFournisseurs(session, chemin);
        return service.importerProduits(session, chemin, jeton);
    };
}

// Each callable is tested before it is moved from, so an empty one is replaced by the system
// picker or by the service's importer.
OngletImport::OngletImport(ServicesApplication& services, ChoisirFichier choisir, Importeur importeur, QWidget* parent)
    : QWidget(parent), services_(services), choisir_(choisir ? std::move(choisir) : ChoisirFichier(choisirSysteme)),
      importeur_(importeur ? std::move(importeur) : importeurService(services.importation))
{
    setObjectName(QStringLiteral("ongletImport"));
    const AppTheme& t = AppTheme::courant();
    QWidget* colonne = colonneDefilante(this, 860);
    auto* l = new QVBoxLayout(colonne);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);

    auto* entete = new QHBoxLayout;
    auto* icone = new QLabel(colonne);
    icone->setPixmap(pixmapGlyphe(Glyphe::envoi, 24, t.primaire));
    entete->addWidget(icone);
    auto* titre = new QLabel(QStringLiteral("Import CSV"), colonne);
    titre->setProperty("role", QStringLiteral("titre"));
    entete->addWidget(titre, 1);
    l->addLayout(entete);
    auto* ligne = new QLabel(QStringLiteral("Importez des données depuis un fichier CSV (même format que l'export)."), colonne);
    ligne->setWordWrap(true);
    ligne->setProperty("role", QStringLiteral("secondaire"));
    l->addWidget(ligne);

    for (const DefinitionCarte& d : cartes) {
        const QString cle = QLatin1String(d.cle);
        const CarteEchange c = creerCarteEchange(colonne, d, QStringLiteral("importer"), t.primaire,
                                                 [this, cle] { importer(cle); }, boutons_, anneaux_);
        QFrame* carte = c.carte;
        QVBoxLayout* v = c.colonne;
        QPushButton* bouton = c.bouton;

        if (cle == produits) {
            // An import stopped on a line whose outcome is unknown: only the retry under the
            // same token, or giving up.
            panneauReprise_ = new QFrame(carte);
            panneauReprise_->setObjectName(QStringLiteral("reprise"));
            auto* r = new QVBoxLayout(panneauReprise_);
            r->setContentsMargins(0, 8, 0, 0);
            // Left empty here: _majCarte writes the text from the stored result each time the
            // panel is shown.
            texteReprise_ = ligneTexte(QString(), t.erreur, panneauReprise_);
            texteReprise_->setObjectName(QStringLiteral("texteReprise"));
            r->addWidget(texteReprise_);
            auto* boutons = new QHBoxLayout;
            boutons->addStretch(1);
            abandonner_ = new QPushButton(QStringLiteral("Abandonner"), panneauReprise_);
            abandonner_->setObjectName(QStringLiteral("abandonner"));
            connect(abandonner_, &QPushButton::clicked, this, [this] { abandonner(); });
            boutons->addWidget(abandonner_);
            reessayer_ = new QPushButton(QStringLiteral("Réessayer"), panneauReprise_);
            reessayer_->setObjectName(QStringLiteral("reessayer"));
            reessayer_->setProperty("plein", true);
            connect(reessayer_, &QPushButton::clicked, this, [this] { reessayer(); });
            boutons->addWidget(reessayer_);
            r->addLayout(boutons);
            v->addWidget(panneauReprise_);
        }
        l->addWidget(carte);
        // Must come after the panel is built, because for the products card it uses
        // panneauReprise_. As reprise_ is still empty, this first call also hides the panel.
        _majCarte(cle);
        bouton->setMinimumWidth(bouton->sizeHint().width()); // the same width busy or not
    }

    auto* format = new QFrame(colonne);
    format->setObjectName(QStringLiteral("formatAttendu"));
    format->setProperty("carte", true);
    auto* f = new QVBoxLayout(format);
    auto* fTitre = new QHBoxLayout;
    auto* info = new QLabel(format);
    info->setPixmap(pixmapGlyphe(Glyphe::info, 18, t.primaire));
    fTitre->addWidget(info);
    auto* fLibelle = new QLabel(QStringLiteral("Format attendu"), format);
    QFont gras = fLibelle->font();
    gras.setBold(true);
    fLibelle->setFont(gras);
    fTitre->addWidget(fLibelle, 1);
    f->addLayout(fTitre);
    auto* fTexte = new QLabel(QStringLiteral("• Fichier .csv (séparateur ;, encodage UTF-8) ou .xlsx (Excel)\n"
                                             "• Première ligne = en-têtes de colonnes\n"
                                             "• Si la colonne ID est présente, les doublons sont ignorés"),
                              format);
    fTexte->setTextFormat(Qt::PlainText);
    fTexte->setWordWrap(true);
    f->addWidget(fTexte);
    l->addWidget(format);
    l->addStretch(1);
}

void OngletImport::_majCarte(const QString& cle)
{
    QPushButton* b = boutons_.value(cle);
    if (!b) return;
    const bool occupe = enCours_.contains(cle);
    // Busy and awaiting a resume are separate states, and both hold during a retry: the ring turns
    // while the panel stays visible with its buttons disabled.
    const bool enReprise = cle == produits && reprise_.has_value();
    b->setEnabled(!occupe && !enReprise);
    b->setText(occupe ? QStringLiteral("Import…") : QStringLiteral("Importer"));
    b->setIcon(occupe ? QIcon() : pixmapGlyphe(Glyphe::envoi, 16, AppTheme::courant().primaire));
    b->setVisible(!enReprise);
    anneaux_.value(cle)->setVisible(occupe);
    // The other cards stop here, as the panel belongs to the products card and is not yet built
    // when they are first drawn.
    if (cle != produits) return;
    panneauReprise_->setVisible(enReprise);
    // Below this point reprise_ holds a value, which the dereference needs.
    if (!enReprise) return;
    const ImportResult& r = reprise_->resultat;
    QStringList lignes;
    lignes << QStringLiteral("Import interrompu : %1 enregistrement(s) importé(s), %2 ignoré(s).").arg(r.inseres).arg(r.ignores);
    // The whole error list is shown here, without the limit of five that lignesErreurs applies in
    // the result dialog.
    lignes << r.erreurs;
    lignes << QStringLiteral("Réessayez : les lignes déjà enregistrées ne le seront pas une seconde fois.");
    texteReprise_->setText(lignes.join(QLatin1Char('\n')));
    reessayer_->setEnabled(!occupe);
    abandonner_->setEnabled(!occupe);
}

void OngletImport::importer(const QString& cle)
{
    // Refuses a card already importing, an unknown key, and a new products file while an
    // interrupted one waits: starting another would bypass the choice between retrying and giving
    // up.
    if (enCours_.contains(cle) || !boutons_.contains(cle) || (cle == produits && reprise_)) return;
    // The busy state only once a file is chosen; the products import's token is made then.
    choisir_(this, [moi = QPointer<OngletImport>(this), cle](const QString& chemin) {
        // The answer may come after the tab is destroyed, so moi is tested before anything else.
        // An empty path means nothing was chosen, and a tab hidden meanwhile starts nothing.
        if (!moi || chemin.isEmpty() || !moi->isVisible()) return;
        // Tested again because the card was not marked busy while the picker was open, so another
        // import of it may have begun since.
        if (moi->enCours_.contains(cle) || (cle == produits && moi->reprise_)) return;
        // Each newly chosen products file gets a fresh token, while a retry reuses the stored one;
        // the other cards pass an empty string.
        moi->_lancer(cle, chemin, cle == produits ? JetonOperation::nouveau() : QString());
    });
}

void OngletImport::reessayer()
{
    if (!reprise_ || enCours_.contains(produits)) return;
    // reprise_ is not cleared first: the arguments refer to its own strings, and the panel stays
    // in place until the outcome is known. _lancer copies both strings into its lambdas, so
    // replacing reprise_ at the end does not affect them.
    _lancer(produits, reprise_->chemin, reprise_->jeton);
}

void OngletImport::abandonner()
{
    if (!reprise_ || enCours_.contains(produits)) return;
    demanderConfirmation(
        this, QStringLiteral("Abandonner l'import ?"),
        QStringLiteral("Les lignes déjà enregistrées restent enregistrées. La ligne interrompue l'a peut-être été aussi : "
                       "vérifiez-la dans le stock avant d'importer ce fichier à nouveau."),
        QStringLiteral("Abandonner"),
        [moi = QPointer<OngletImport>(this)](bool oui) {
            // The state is checked once more on the answer, since a retry may be running by then
            // and its path and token must not be dropped under it.
            if (!oui || !moi || moi->enCours_.contains(produits)) return;
            // The token goes with the rest, so importing the same file later runs under a new one;
            // hence the advice to check the interrupted line first. The redraw then brings the
            // import button back.
            moi->reprise_.reset();
            moi->_majCarte(produits);
        },
        true, QStringLiteral("Retour"));
}

void OngletImport::_lancer(const QString& cle, const QString& chemin, const QString& jeton)
{
    enCours_.insert(cle);
    _majCarte(cle);
    // Everything is captured by value, so the task does not read the tab's members. The session is
    // the one current at this launch, so a retry uses the session of the retry, not that of the
    // first attempt.
    auto travail = [importeur = importeur_, session = services_.auth.session(), cle, chemin, jeton] {
        return importeur(cle, session, chemin, jeton);
    };
    auto fin = [this, cle, chemin, jeton](const ImportResult& r) {
        enCours_.remove(cle);
        if (r.issueInconnue) {
            // Kept even when the tab is hidden: only this token may try the file again.
            reprise_ = Reprise{chemin, jeton, r};
            _majCarte(cle);
            return;
        }
        // A known outcome ends the products resume. The key is tested because a clients or
        // suppliers import can finish while an interrupted products import is still waiting, and
        // must leave it alone.
        if (cle == produits) reprise_.reset();
        _majCarte(cle);
        if (isVisible()) _afficherResultat(r);
    };
    // A failed task is turned into a result holding its message as the only error, so it goes
    // through the same ending and the card is freed there too.
    lancerTache(this, std::move(travail), fin, [fin](const QString& message) {
        ImportResult r;
        r.erreurs << message;
        fin(r);
    });
}

void OngletImport::_afficherResultat(const ImportResult& r)
{
    // Imports of different cards can end one after the other; closing the earlier dialog keeps a
    // single result on screen.
    if (resultat_) resultat_->close();
    const AppTheme& t = AppTheme::courant();
    auto* d = new QDialog(this);
    resultat_ = d;
    d->setObjectName(QStringLiteral("resultatImport"));
    d->setWindowTitle(QStringLiteral("Résultat de l'import"));
    // The dialog frees itself once closed, which the accept of the "Fermer" button also triggers.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    auto* l = new QVBoxLayout(d);
    l->setSpacing(8);

    auto* entete = new QHBoxLayout;
    // One saved line is enough for the success icon, even beside errors: 1 imported with 3 errors
    // shows the check mark, 0 imported with 12 ignored shows the information icon.
    const bool reussi = r.inseres >= 1;
    auto* icone = new QLabel(d);
    icone->setObjectName(QStringLiteral("iconeResultat"));
    icone->setProperty("reussi", reussi);
    icone->setPixmap(reussi ? pixmapGlyphe(Glyphe::coche, 22, t.succes) : pixmapGlyphe(Glyphe::info, 22, t.attention));
    entete->addWidget(icone);
    auto* titre = new QLabel(QStringLiteral("Résultat de l'import"), d);
    titre->setProperty("role", QStringLiteral("titre"));
    entete->addWidget(titre, 1);
    l->addLayout(entete);

    // Captures the locals by reference, which holds because it is only called before this function
    // returns.
    auto ligneStat = [&](Glyphe g, const QColor& couleur, const QString& texte, const QString& nom) {
        auto* h = new QHBoxLayout;
        auto* ic = new QLabel(d);
        ic->setPixmap(pixmapGlyphe(g, 16, couleur));
        h->addWidget(ic);
        QLabel* lib = ligneTexte(texte, couleur, d);
        lib->setObjectName(nom);
        h->addWidget(lib, 1);
        l->addLayout(h);
    };
    ligneStat(Glyphe::plus, t.succes, QString::number(r.inseres) + QStringLiteral(" enregistrement(s) importé(s)"),
              QStringLiteral("inseres"));
    ligneStat(Glyphe::rejouer, t.attention, QString::number(r.ignores) + QStringLiteral(" ignoré(s) (doublon ou ligne vide)"),
              QStringLiteral("ignores"));
    // Without errors the section is left out altogether, title included.
    if (!r.erreurs.isEmpty()) {
        auto* titreErreurs = new QLabel(QStringLiteral("Erreurs :"), d);
        QFont gras = titreErreurs->font();
        gras.setBold(true);
        titreErreurs->setFont(gras);
        l->addWidget(titreErreurs);
        QLabel* erreurs = ligneTexte(lignesErreurs(r.erreurs).join(QLatin1Char('\n')), t.erreur, d, true);
        erreurs->setObjectName(QStringLiteral("erreurs"));
        l->addWidget(erreurs);
    }
    auto* bas = new QHBoxLayout;
    bas->addStretch(1);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), d);
    fermer->setObjectName(QStringLiteral("fermer"));
    connect(fermer, &QPushButton::clicked, d, &QDialog::accept);
    bas->addWidget(fermer);
    l->addLayout(bas);
    d->setMinimumWidth(420);
    // open returns at once, so the dialog outlives this call; that is why it is allocated on the
    // heap and not on the stack.
    d->open();
}
