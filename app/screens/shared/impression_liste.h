#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"

#include <QByteArray>
#include <QDate>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QIcon;
class QPushButton;
class QWidget;
class DialogueApercu;

// A list document: its PDF laid out on `format` (the document's own margins already in it)
// with the shop settings and the two PDF faces; `a4` tells it which sizes to use. Runs on a
// worker thread; throws an Erreur when it cannot be made.
using DocumentListe = std::function<QByteArray(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                               const MiseEnPage::FormatPage& format, bool a4)>;

// What a list screen hands to the printing of its list.
struct ImpressionListe {
    QString titreChoix = QStringLiteral("Impression");
    QString contenuChoix;  // "<n> vente(s) — <du> → <au>"; empty: no text
    QString prefixe;       // first part of the job and file names, e.g. "HistoriqueVentes"
    QString titreApercu;   // shown after "Aperçu — "
    QDate du;              // the screen's period; both left null for a list without one
    QDate au;
    // When given, the job of the print dialog and the saved file take this name as it stands,
    // in place of the one made from the prefix and the period; the preview's own print is
    // then given no file name and goes under "Document".
    std::optional<QString> nomTravail;
    bool paysage = false;
    // When given, the orientation follows the page the shop's format chose (true: landscape),
    // in place of `paysage`.
    std::function<bool(bool a4)> paysageSelonFormat;
    qreal margePt = 20;    // the document's own page margin, on the four sides
    // When given, the margin follows the page the shop's format chose, in place of `margePt`.
    std::function<qreal(bool a4)> margeSelonFormat;
    QSize tailleApercu = QSize(960, 720);
    QPixmap marque;        // the list's mark in the preview's band
    bool titreApercuSeul = false; // the preview's title without "Aperçu — " before it
    int margeApercu = 16;         // between the preview and the window's edges
    // Reads the shop settings (on a worker thread); not called when `config` is given or
    // when the user cancels. A failure counts as the empty settings (A4).
    std::function<ConfigCave()> lireConfig;
    std::optional<ConfigCave> config; // already read by the screen
    DocumentListe document;
};

// Prints the list a screen shows: a choice dialog ("Annuler", "Aperçu", "Imprimer"), then
// the shop settings and the PDF faces read off the GUI thread, then either the system
// print dialog (job "<prefixe>_<du>_<au>", dates dd-MM-yyyy, or "<prefixe>" alone for a
// list without period, or the caller's `nomTravail`) or the preview
// "Aperçu — <titre>" with its print and save ("<prefixe>_<du>_<au>.pdf") actions. The page
// is A4 unless the shop's format is exactly "A5", upright or landscape (`paysage`, or chosen
// per page by `paysageSelonFormat`). Each step goes on
// only while `ecran` is still shown; otherwise the printing ends quietly.
void imprimerListe(QWidget* ecran, ImpressionListe impression);

enum class ChoixImpression { aucun, apercu, imprimer };
// The choice dialog alone, window-modal; `suite` never runs once `parent` is gone.
void demanderChoixImpression(QWidget* parent, const QString& titre, const QString& contenu,
                             std::function<void(ChoixImpression)> suite);

// The buttons of a choice as the print choice draws them: `annuler` a plain text button in the
// brand colour, `apercu` outlined with a preview icon, `action` filled with `iconeAction`.
void styliserBoutonsChoix(QPushButton* annuler, QPushButton* apercu, QPushButton* action, const QIcon& iconeAction);

// True unless the shop's invoice format is exactly "A5".
bool formatListeA4(const ConfigCave& config);

// Builds a document off the GUI thread, then hands it to the system print dialog under the
// job `nom`; a failure shows "Le document n'a pas pu être préparé : …". Nothing is shown once
// `ecran` is gone or hidden.
void lancerImpression(QWidget* ecran, std::function<QByteArray()> construire, const QString& nom);
// A4 (595.28 × 841.89 pt) or A5 (419.53 × 595.28 pt), turned for landscape, `margePt` on
// every side.
MiseEnPage::FormatPage formatListe(bool a4, bool paysage, qreal margePt);
// "<prefixe>_<du dd-MM-yyyy>_<au dd-MM-yyyy>"; `prefixe` alone when `du` is null.
QString nomListe(const QString& prefixe, const QDate& du, const QDate& au);

// Asks where to save a PDF: a save dialog over the window of `contexte`, "PDF (*.pdf)", the
// name `<prefixe>yyyyMMdd_HHmm.pdf` proposed. `choisi` runs with the path chosen while
// `contexte` lives; cancelling runs nothing.
void choisirFichierPdf(QWidget* contexte, const QString& prefixe, std::function<void(const QString& chemin)> choisi);
// Writes `octets` to `chemin` whole or not at all: false when there is nothing to write or
// the file could not be written. Any thread.
bool ecrireFichierPdf(const QString& chemin, const QByteArray& octets);
// "PDF enregistré : <chemin>" in green when `ecrit`, else "Impossible d'enregistrer le PDF."
// in red.
void annoncerPdfEnregistre(QWidget* contexte, const QString& chemin, bool ecrit);
