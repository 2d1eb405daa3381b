/*
 * Turns a list into a PDF and sends it to the print dialog or to a preview. The path is a chain of
 * callbacks: the choice dialog answers, a worker reads settings and faces, the page format and job
 * name are derived, then a builder closure goes to one of the two outputs. Because time passes
 * between links, the screen is held by a QPointer and tested again at each return to the GUI
 * thread. The last functions serve saving instead: choose a path, write the bytes, announce the
 * outcome.
 */
#include "screens/shared/dialogue_fichier.h"
#include "screens/shared/impression_liste.h"

#include "core/pdf/polices_pdf.h"
#include "screens/shared/app_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "services/peripheriques/transports_impression.h"
#include "screens/shared/texte_brut.h"

#include <QDebug>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The settings and faces of one print, read off the GUI thread.
struct Preparation {
    // Keeps its default values when the caller gives neither ready settings nor a reader.
    ConfigCave config;
    MiseEnPage::Polices polices;
};

// The QPointer turns null when the widget is destroyed, so the first test must come before the
// call to isVisible.
bool toujoursAffiche(const QPointer<QWidget>& ecran) { return ecran && ecran->isVisible(); }

QPageLayout miseEnPage(const MiseEnPage::FormatPage& format)
{
    // The size is given upright and the orientation turns it. FuzzyMatch lets Qt recognise a
    // standard page despite rounding, so 595.28 × 841.89 pt counts as A4.
    return QPageLayout(QPageSize(format.taillePt, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                       format.orientation, format.margesPt, QPageLayout::Point);
}

// Needs a living `ecran`; the callers test their guard first.
void montrerEchec(QWidget* ecran, const QString& erreur)
{
    SnackBar::afficher(ecran, QStringLiteral("Le document n'a pas pu être préparé : %1").arg(erreur),
                       SnackBar::Type::erreur);
}

void ouvrirApercuListe(QWidget* ecran, const ImpressionListe& impression, std::function<QByteArray()> construire,
                       const QPageLayout& format, const QString& nom)
{
    OptionsApercu options;
    options.formatInitial = format;
    // A given name is used unchanged for the saved file, with no suffix added here. Otherwise a
    // `nom` of "Stock" gives the job "Stock" and the file "Stock.pdf".
    if (impression.nomTravail) {
        options.nomTravail = QStringLiteral("Document");
        options.nomEnregistrement = *impression.nomTravail;
    } else {
        options.nomTravail = nom;
        options.nomEnregistrement = nom + QStringLiteral(".pdf");
    }
    DialogueApercu::Forme forme;
    forme.entete = DialogueApercu::Entete::Bandeau;
    forme.boite = impression.tailleApercu;
    forme.margeExterieure = impression.margeApercu;
    forme.fermeParClicExterieur = false;
    forme.marque = impression.marque.isNull() ? ecran->style()->standardPixmap(QStyle::SP_FileDialogListView)
                                              : impression.marque;
    const QString titre = impression.titreApercuSeul ? impression.titreApercu
                                                     : QStringLiteral("Aperçu — %1").arg(impression.titreApercu);
    // The layout passed by the preview is ignored, since `construire` already carries the format
    // it was prepared with.
    auto* dialogue = new DialogueApercu(ecran, titre,
                                        [construire = std::move(construire)](const QPageLayout&) { return construire(); },
                                        std::move(options), forme);
    dialogue->setObjectName(QStringLiteral("apercuListe"));
    dialogue->open();
}
} // namespace

// The comparison is exact: "a5" or an empty setting also gives A4.
bool formatListeA4(const ConfigCave& config) { return config.formatFacture != QStringLiteral("A5"); }

void lancerImpression(QWidget* ecran, std::function<QByteArray()> construire, const QString& nom)
{
    // Both callbacks run after this function has returned, perhaps once the screen is closed, so
    // they hold the guard and not the bare pointer.
    QPointer<QWidget> garde(ecran);
    lancerTache(
        ecran, std::move(construire),
        [garde, nom](const QByteArray& pdf) {
            if (!toujoursAffiche(garde))
                return;
            // The print dialog reports through an optional text: no value means there is nothing
            // to tell the user.
            dialoguesDocument()->imprimer(garde, pdf, nom, [garde](std::optional<QString> erreur) {
                if (erreur && garde)
                    SnackBar::afficher(garde, *erreur, SnackBar::Type::erreur);
            });
        },
        [garde](const QString& erreur) {
            if (toujoursAffiche(garde))
                montrerEchec(garde, erreur);
        });
}

MiseEnPage::FormatPage formatListe(bool a4, bool paysage, qreal margePt)
{
    MiseEnPage::FormatPage format;
    // Sizes stay upright even for landscape; swapping them here as well would turn the page twice.
    // A5 landscape is thus 419.53 × 595.28 with the Landscape orientation.
    format.taillePt = a4 ? QSizeF(595.28, 841.89) : QSizeF(419.53, 595.28);
    format.margesPt = QMarginsF(margePt, margePt, margePt, margePt);
    format.orientation = paysage ? QPageLayout::Landscape : QPageLayout::Portrait;
    return format;
}

QString nomListe(const QString& prefixe, const QDate& du, const QDate& au)
{
    // Only `du` decides whether there is a period, so `au` must be set along with it.
    if (du.isNull()) return prefixe;
    const QString motif = QStringLiteral("dd-MM-yyyy");
    // The three texts are replaced in one pass, so a "%2" inside the prefix would stay as it is.
    // "Ventes" from 1 to 31 March 2024 gives "Ventes_01-03-2024_31-03-2024".
    return QStringLiteral("%1_%2_%3").arg(prefixe, du.toString(motif), au.toString(motif));
}

void styliserBoutonsChoix(QPushButton* annuler, QPushButton* apercu, QPushButton* action, const QIcon& iconeAction)
{
    annuler->setFlat(true);
    // A plain text button, in the brand colour.
    annuler->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                               .arg(AppTheme::courant().primaire.name()));
    apercu->setIcon(apercu->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    action->setIcon(iconeAction);
    // Changing a dynamic property does not make Qt evaluate style sheet selectors again, hence the
    // unpolish and polish that follow.
    action->setProperty("plein", true);
    // Already shown, the button takes its new look at once.
    action->style()->unpolish(action);
    action->style()->polish(action);
}

// Returns as soon as the dialog is open; the answer comes later through `suite`, which is also
// called with `aucun` on a cancel.
void demanderChoixImpression(QWidget* parent, const QString& titre, const QString& contenu,
                             std::function<void(ChoixImpression)> suite)
{
    auto* dialogue = new QDialog(parent);
    dialogue->setObjectName(QStringLiteral("choixImpression"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(titre);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setMinimumWidth(360);

    auto* colonne = new QVBoxLayout(dialogue);
    colonne->setContentsMargins(20, 18, 20, 14);
    colonne->setSpacing(14);
    auto* entete = libelleBrut(new QLabel(titre, dialogue));
    entete->setProperty("role", QStringLiteral("titre"));
    QFont police = entete->font();
    police.setBold(true);
    police.setPointSizeF(police.pointSizeF() * 1.2);
    entete->setFont(police);
    colonne->addWidget(entete);
    if (!contenu.isEmpty()) {
        auto* texte = libelleBrut(new QLabel(contenu, dialogue));
        texte->setWordWrap(true);
        colonne->addWidget(texte);
    }

    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), dialogue);
    auto* apercu = new QPushButton(QStringLiteral("Aperçu"), dialogue);
    auto* imprimer = new QPushButton(QStringLiteral("Imprimer"), dialogue);
    styliserBoutonsChoix(annuler, apercu, imprimer, iconeGlyphe(Glyphe::imprimante, AppTheme::courant().surPlein));
    imprimer->setDefault(true);
    boutons->addWidget(annuler);
    boutons->addWidget(apercu);
    boutons->addWidget(imprimer);
    colonne->addLayout(boutons);

    // Shared by the button handlers and the final one, as it must outlive this function. Starting
    // at `aucun` makes Annuler, Escape and closing the window all count as a cancel.
    auto choix = std::make_shared<ChoixImpression>(ChoixImpression::aucun);
    QObject::connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    QObject::connect(apercu, &QPushButton::clicked, dialogue, [dialogue, choix] {
        *choix = ChoixImpression::apercu;
        // accept() emits finished before it returns, so the choice has to be stored first.
        dialogue->accept();
    });
    QObject::connect(imprimer, &QPushButton::clicked, dialogue, [dialogue, choix] {
        *choix = ChoixImpression::imprimer;
        dialogue->accept();
    });
    QPointer<QWidget> garde(parent);
    // One exit for every way of closing. The dialog deletes itself afterwards, so `suite` receives
    // the value and no reference to the dialog.
    QObject::connect(dialogue, &QDialog::finished, dialogue, [garde, choix, suite = std::move(suite)] {
        if (garde && suite)
            suite(*choix);
    });
    dialogue->open();
}

void imprimerListe(QWidget* ecran, ImpressionListe impression)
{
    QPointer<QWidget> garde(ecran);
    // Copied out beforehand because `impression` is moved into the closure within the same call,
    // where the order of evaluating arguments is not fixed.
    const QString titre = impression.titreChoix;
    const QString contenu = impression.contenuChoix;
    demanderChoixImpression(ecran, titre, contenu, [garde, impression = std::move(impression)](ChoixImpression choix) {
        if (choix == ChoixImpression::aucun || !toujoursAffiche(garde))
            return;
        // Runs on a worker, so it takes copies of just the two settings sources and touches no
        // widget. Ready settings win over the reader.
        auto lire = [lireConfig = impression.lireConfig, fournie = impression.config] {
            Preparation p;
            if (fournie) {
                p.config = *fournie;
            } else if (lireConfig) {
                // Unreadable settings are logged and replaced by defaults, so the list can still
                // be printed. The faces are loaded outside this try and do not share that
                // fallback.
                try {
                    p.config = lireConfig();
                } catch (...) {
                    qDebug().noquote() << "[IMPRESSION] paramètres de la boutique illisibles :"
                                       << messageErreur(std::current_exception());
                    p.config = ConfigCave{};
                }
            }
            p.polices.normale = loadPdfFont();
            p.polices.grasse = loadPdfFont(QStringLiteral("arial"), true);
            return p;
        };
        lancerTache(
            garde, std::move(lire),
            [garde, impression, choix](const Preparation& p) {
                if (!toujoursAffiche(garde))
                    return;
                // The page size comes first because orientation and margin may depend on it. With
                // "A5", no per-format functions and the default fields, the result is an upright
                // 419.53 × 595.28 page with 20 pt margins.
                const bool a4 = formatListeA4(p.config);
                const MiseEnPage::FormatPage format = formatListe(
                    a4, impression.paysageSelonFormat ? impression.paysageSelonFormat(a4) : impression.paysage,
                    impression.margeSelonFormat ? impression.margeSelonFormat(a4) : impression.margePt);
                const QString nom = impression.nomTravail ? *impression.nomTravail
                                                          : nomListe(impression.prefixe, impression.du, impression.au);
                // Holds everything by value, since it runs after this callback has ended. A
                // missing document becomes an Erreur with a readable text instead of the
                // bad_function_call of an empty std::function.
                std::function<QByteArray()> construire = [document = impression.document, p, format, a4] {
                    if (!document)
                        throw Erreur(QStringLiteral("aucun document à imprimer"));
                    return document(p.config, p.polices, format, a4);
                };
                // `aucun` has already returned above, so the other branch can only mean the
                // preview.
                if (choix == ChoixImpression::imprimer)
                    lancerImpression(garde, std::move(construire), nom);
                else
                    ouvrirApercuListe(garde, impression, std::move(construire), miseEnPage(format), nom);
            },
            [garde](const QString& erreur) {
                if (toujoursAffiche(garde))
                    montrerEchec(garde, erreur);
            });
    });
}

// `contexte` must not be null: its window becomes the dialog's parent.
void choisirFichierPdf(QWidget* contexte, const QString& prefixe, std::function<void(const QString& chemin)> choisi)
{
    auto* choix = new QFileDialog(contexte->window(), QStringLiteral("Enregistrer le PDF"));
    choix->setObjectName(QStringLiteral("choixFichierPdf"));
    choix->setAttribute(Qt::WA_DeleteOnClose);
    choix->setAcceptMode(QFileDialog::AcceptSave);
    preparerDialogueFichier(choix);
    choix->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    choix->setDefaultSuffix(QStringLiteral("pdf"));
    // No separator is inserted, so the prefix brings its own: "Stock_" on 9 March 2024 at 14:05
    // gives "Stock_20240309_1405.pdf".
    choix->selectFile(prefixe + Horloge::maintenant().toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".pdf"));
    QPointer<QWidget> garde(contexte);
    QObject::connect(choix, &QFileDialog::fileSelected, contexte,
                     [garde, choisi = std::move(choisi)](const QString& chemin) {
                         if (garde && !chemin.isEmpty() && choisi) choisi(chemin);
                     });
    choix->open();
}

bool ecrireFichierPdf(const QString& chemin, const QByteArray& octets)
{
    if (octets.isEmpty()) return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit. If opening
    // fails or fewer bytes are written, commit is not reached and a file already at `chemin` keeps
    // its content.
    QSaveFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(octets) == octets.size() && fichier.commit();
}

// Shows a widget, so it belongs on the GUI thread, unlike the writing itself.
void annoncerPdfEnregistre(QWidget* contexte, const QString& chemin, bool ecrit)
{
    if (ecrit) SnackBar::afficher(contexte, QStringLiteral("PDF enregistré : ") + chemin, SnackBar::Type::succes);
    else SnackBar::afficher(contexte, QStringLiteral("Impossible d'enregistrer le PDF."), SnackBar::Type::erreur);
}
