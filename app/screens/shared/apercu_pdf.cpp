/*
 * Shows a PDF made on demand by a builder function, with buttons to print it, save it and turn the
 * page. Each change of format goes through construire(), which shows a waiting message, runs the
 * builder as a task and then displays either the pages or an error. Printing and saving do not
 * reuse the displayed bytes: preparer() runs the builder again with the current format and hands
 * the result to the document dialogs. The outcome reaches the owner through signals, one for each
 * kind of end.
 */
#include "screens/shared/apercu_pdf.h"

#include "core/utils/tache.h"
#include "screens/shared/snack_bar.h"
#include "services/peripheriques/transports_impression.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* bouton(QWidget* parent, const QString& texte, QStyle::StandardPixmap icone)
{
    auto* b = new QToolButton(parent);
    b->setText(texte);
    b->setIcon(parent->style()->standardIcon(icone));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

// Used when the options carry no valid layout. On A4, 210 x 297 mm, the 20 mm margins leave 170 x
// 257 mm for the content.
QPageLayout formatParDefaut()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}
} // namespace

// format_ is read from the member options_, because the parameter has already been moved from;
// options_ must therefore stay declared before format_ in the class.
ApercuPdf::ApercuPdf(ConstructeurPdf constructeur, OptionsApercu options, QWidget* parent)
    : QWidget(parent), constructeur_(std::move(constructeur)), options_(std::move(options)),
      format_(options_.formatInitial.isValid() ? options_.formatInitial : formatParDefaut()),
      tampon_(new QBuffer(this)), document_(new QPdfDocument(this))
{
    auto* barre = new QHBoxLayout;
    barre->setContentsMargins(8, 4, 8, 4);
    imprimer_ = bouton(this, QStringLiteral("Imprimer"), QStyle::SP_FileDialogDetailedView);
    imprimer_->setToolTip(QStringLiteral("Imprimer le document"));
    connect(imprimer_, &QToolButton::clicked, this, &ApercuPdf::imprimer);
    barre->addWidget(imprimer_);
    if (!options_.nomEnregistrement.isEmpty()) {
        enregistrer_ = bouton(this, QStringLiteral("Enregistrer"), QStyle::SP_DialogSaveButton);
        enregistrer_->setToolTip(QStringLiteral("Enregistrer en PDF"));
        connect(enregistrer_, &QToolButton::clicked, this, &ApercuPdf::enregistrer);
        barre->addWidget(enregistrer_);
    }
    if (options_.orientation) {
        orientation_ = bouton(this, QStringLiteral("Paysage"), QStyle::SP_BrowserReload);
        orientation_->setCheckable(true);
        // Set before the signal is connected: a toggle here would reach construire() while the
        // message label and the stack do not exist yet.
        orientation_->setChecked(format_.orientation() == QPageLayout::Landscape);
        orientation_->setToolTip(QStringLiteral("Page en largeur"));
        connect(orientation_, &QToolButton::toggled, this, [this](bool paysage) {
            // Works on a copy of the current layout, so the page size is kept and only the
            // orientation changes.
            QPageLayout f = format_;
            f.setOrientation(paysage ? QPageLayout::Landscape : QPageLayout::Portrait);
            setFormat(f);
        });
        barre->addWidget(orientation_);
    }
    barre->addStretch();
    pages_ = new QLabel(this);
    pages_->setProperty("role", QStringLiteral("secondaire"));
    barre->addWidget(pages_);

    vue_ = new QPdfView(this);
    vue_->setDocument(document_);
    vue_->setPageMode(QPdfView::PageMode::MultiPage);
    vue_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    vue_->setPageSpacing(12);
    // Fitted to the width, the pages' height follows the room the vertical bar leaves: with
    // that bar shown only when needed, a page a little taller than the view would fit once
    // with the bar and once without it, on and on. Its room is always kept; the width never
    // needs a bar.
    vue_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vue_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setMargin(24);

    pile_ = new QStackedWidget(this);
    pile_->addWidget(message_);
    pile_->addWidget(vue_);

    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(0);
    disposition->addLayout(barre);
    disposition->addWidget(pile_, 1);

    // Comes last because construire() uses the buttons, the page label and the stack at once.
    construire();
}

ApercuPdf::~ApercuPdf()
{
    // The view lets go of the document before the document and its bytes go.
    vue_->setDocument(nullptr);
    document_->close();
}

void ApercuPdf::setFormat(const QPageLayout& format)
{
    format_ = format;
    construire();
}

// The label keeps its last text while the pages are shown, so the visible widget of the stack
// decides whether there is a message.
QString ApercuPdf::message() const { return pile_->currentWidget() == message_ ? message_->text() : QString(); }

void ApercuPdf::montrerMessage(const QString& texte, bool erreur)
{
    message_->setText(texte);
    message_->setProperty("role", erreur ? QStringLiteral("erreurChamp") : QStringLiteral("secondaire"));
    // A style sheet rule that depends on a property is not evaluated again when the property
    // changes; removing and reapplying the style makes the new role visible.
    message_->style()->unpolish(message_);
    message_->style()->polish(message_);
    pile_->setCurrentWidget(message_);
}

void ApercuPdf::construire()
{
    // Numbers this run so that a late answer can be recognised. If run 1 is still going when the
    // format changes, run 2 raises generation_ to 2; the answer of run 1 then finds 1 != 2 and is
    // dropped, whether it succeeded or failed.
    const int numero = ++generation_;
    montrerMessage(QStringLiteral("Préparation du document…"), false);
    pages_->clear();
    imprimer_->setEnabled(false);
    if (enregistrer_)
        enregistrer_->setEnabled(false);
    // The task gets its own copies of the builder and the format, so a later setFormat() does not
    // alter a run already started.
    lancerTache(
        this, [c = constructeur_, f = format_] { return c(f); },
        [this, numero](const QByteArray& pdf) {
            if (numero != generation_)
                return;
            // The order matters: the document reads from the buffer, so it lets go first, and
            // QBuffer refuses setData() while it is open. The buffer is a member because the
            // document still needs the bytes after load().
            document_->close();
            tampon_->close();
            tampon_->setData(pdf);
            tampon_->open(QIODevice::ReadOnly);
            document_->load(tampon_);
            // The bytes are all in memory, so the status can be read straight after load(). A
            // builder that returns empty or unreadable data ends here as an error, with the
            // buttons still disabled.
            if (document_->status() != QPdfDocument::Status::Ready || document_->pageCount() < 1) {
                const QString texte = QStringLiteral("Le document n'a pas pu être affiché.");
                montrerMessage(texte, true);
                emit echec(texte);
                return;
            }
            const int n = document_->pageCount();
            pages_->setText(n > 1 ? QStringLiteral("%1 pages").arg(n) : QStringLiteral("1 page"));
            pile_->setCurrentWidget(vue_);
            imprimer_->setEnabled(true);
            if (enregistrer_)
                enregistrer_->setEnabled(true);
            emit documentAffiche(n);
        },
        [this, numero](const QString& erreur) {
            if (numero != generation_)
                return;
            const QString texte = QStringLiteral("Le document n'a pas pu être préparé : %1").arg(erreur);
            montrerMessage(texte, true);
            emit echec(texte);
        });
}

// Builds the document with the format held at the time of the click, then passes it to `suite`. On
// success, enabling the button again is left to `suite`, once its dialog has answered; on failure
// it is done here.
void ApercuPdf::preparer(QToolButton* bouton, std::function<void(const QByteArray&)> suite)
{
    bouton->setEnabled(false);
    // Becomes null if the button is destroyed before the task ends.
    QPointer<QToolButton> garde(bouton);
    lancerTache(
        this, [c = constructeur_, f = format_] { return c(f); },
        [suite = std::move(suite)](const QByteArray& pdf) { suite(pdf); },
        [this, garde](const QString& erreur) {
            if (garde)
                garde->setEnabled(true);
            SnackBar::afficher(this, QStringLiteral("Le document n'a pas pu être préparé : %1").arg(erreur),
                               SnackBar::Type::erreur);
            // Sends the bare error, whereas construire() sends the whole sentence it displays.
            emit echec(erreur);
        });
}

void ApercuPdf::imprimer()
{
    preparer(imprimer_, [this](const QByteArray& pdf) {
        // An empty optional means that there is no error to show. impressionTerminee is emitted in
        // both cases, but not when the preparation itself fails: echec is emitted then.
        dialoguesDocument()->imprimer(this, pdf, options_.nomTravail, [this](std::optional<QString> erreur) {
            imprimer_->setEnabled(true);
            if (erreur)
                SnackBar::afficher(this, *erreur, SnackBar::Type::erreur);
            emit impressionTerminee();
        });
    });
}

// Needs the save button, which exists only when the options give a file name. The end is handled
// as in imprimer(), with enregistrementTermine as its signal.
void ApercuPdf::enregistrer()
{
    preparer(enregistrer_, [this](const QByteArray& pdf) {
        dialoguesDocument()->enregistrer(this, pdf, options_.nomEnregistrement,
                                         [this](std::optional<QString> erreur) {
                                             enregistrer_->setEnabled(true);
                                             if (erreur)
                                                 SnackBar::afficher(this, *erreur, SnackBar::Type::erreur);
                                             emit enregistrementTermine();
                                         });
    });
}
