#pragma once

#include "screens/shared/apercu_pdf.h"
#include "screens/shared/dialogue_voile.h"

#include <QPixmap>
#include <QSize>

class QFrame;
class QLabel;
class QToolButton;

// The window of a document preview: a veil over the calling window with a box in its
// middle holding a header (mark, title cut with an ellipsis, close button) and the preview.
// `Visionneuse` is the general viewer's plain header with a rule under it; `Bandeau` a
// coloured band with the title in white. Window-modal; deleted once closed. A click on the
// veil closes it only when `fermeParClicExterieur`.
class DialogueApercu : public DialogueVoile {
    Q_OBJECT
public:
    enum class Entete { Visionneuse, Bandeau };
    struct Forme {
        Entete entete = Entete::Bandeau;
        QSize boite;                      // invalid: as tall as the window, at most `largeurMax` wide
        int largeurMax = 720;
        int margeExterieure = 32;         // between the box and the window's edges
        bool fermeParClicExterieur = false;
        QPixmap marque;                   // the document's mark, left of the title
    };

    DialogueApercu(QWidget* parent, const QString& titre, ConstructeurPdf constructeur, OptionsApercu options,
                   Forme forme);

    ApercuPdf* apercu() const { return apercu_; }
    QString titre() const { return titre_; }
    QLabel* libelleTitre() const { return libelleTitre_; }
    QToolButton* boutonFermer() const { return fermer_; }

protected:
    QRect cadreBoite(const QRect& zone) const override;

private:
    QString titre_;
    Forme forme_;
    QLabel* libelleTitre_;
    QToolButton* fermer_;
    ApercuPdf* apercu_;
};

// The general viewer of any document: `nomFichier` names its print job and its saved file,
// `titre` is shown in its header. Closed by its close button or a click outside its box;
// upright / landscape switch shown, the format handed to the builder.
DialogueApercu* ouvrirApercuPdf(QWidget* contexte, ConstructeurPdf constructeur, const QString& nomFichier,
                                const QString& titre);
// The same for a document that lays out its own page.
DialogueApercu* ouvrirApercuPdf(QWidget* contexte, std::function<QByteArray()> constructeur,
                                const QString& nomFichier, const QString& titre);
