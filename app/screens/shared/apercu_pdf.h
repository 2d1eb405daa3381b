#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QWidget>

#include <functional>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedWidget;
class QToolButton;

// A document builder: the PDF bytes for the page format the preview asks for (a document
// that lays out its own page ignores it). Runs on a worker thread; throws an Erreur when
// the document cannot be made.
using ConstructeurPdf = std::function<QByteArray(const QPageLayout& format)>;

struct OptionsApercu {
    QPageLayout formatInitial;  // invalid: A4 upright
    QString nomTravail;         // the job name of the print button
    QString nomEnregistrement;  // the file name of the save button; empty: no save button
    bool orientation = false;   // an upright / landscape switch
};

// Shows the pages of a document built on demand, with a print button (the system print
// dialog) and, as the options say, a save button and an orientation switch. The document
// is built again for each display, each print and each save, always off the GUI thread;
// printing and saving go through the process's document dialogs (`dialoguesDocument()`).
class ApercuPdf : public QWidget {
    Q_OBJECT
public:
    ApercuPdf(ConstructeurPdf constructeur, OptionsApercu options, QWidget* parent = nullptr);
    ~ApercuPdf() override;

    QPageLayout format() const { return format_; }
    void setFormat(const QPageLayout& format); // builds the document again
    QPdfDocument* document() const { return document_; }
    // What the preview says instead of the pages: the wait or the failure; empty when shown.
    QString message() const;

    QToolButton* boutonImprimer() const { return imprimer_; }
    QToolButton* boutonEnregistrer() const { return enregistrer_; }
    QToolButton* boutonOrientation() const { return orientation_; }

signals:
    void documentAffiche(int pages);
    void echec(const QString& message);
    void impressionTerminee();    // the print dialog answered (printed, cancelled or failed)
    void enregistrementTermine(); // the save dialog answered

private:
    void construire();
    void imprimer();
    void enregistrer();
    void preparer(QToolButton* bouton, std::function<void(const QByteArray&)> suite);
    void montrerMessage(const QString& texte, bool erreur);

    ConstructeurPdf constructeur_;
    OptionsApercu options_;
    QPageLayout format_;
    int generation_ = 0;
    QBuffer* tampon_;
    QPdfDocument* document_;
    QPdfView* vue_;
    QLabel* message_;
    QLabel* pages_;
    QStackedWidget* pile_;
    QToolButton* imprimer_;
    QToolButton* enregistrer_ = nullptr;
    QToolButton* orientation_ = nullptr;
};
