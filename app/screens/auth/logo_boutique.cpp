/*
 * Shows a picture in a label from Base64 text, a web address or a local file, with a default
 * picture to fall back on. definir() picks the source, a download hands its bytes to preparer(),
 * which reads, decodes and scales on a worker, and montrer() then sets the pixmap and emits
 * charge(). Each new request raises demande_, and the callbacks compare it with the number they
 * captured, so a late answer is dropped.
 */
#include "screens/auth/logo_boutique.h"

#include "screens/shared/app_theme.h"
#include "core/utils/image_bornee.h"
#include "core/utils/tache.h"
#include "screens/shared/glyphe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTimer>

LogoBoutique::LogoBoutique(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("logoBoutique"));
    setAlignment(Qt::AlignCenter);
    setFixedHeight(hauteur);
    setPixmap(logoParDefaut());
}

LogoBoutique::LogoBoutique(const QSize& cadre, const QPixmap& parDefaut, QWidget* parent)
    : QLabel(parent), cadre_(cadre), imageParDefaut_(parDefaut)
{
    setObjectName(QStringLiteral("logoBoutique"));
    setAlignment(Qt::AlignCenter);
    setFixedSize(cadre);
    setPixmap(imageParDefaut_);
}

LogoBoutique::~LogoBoutique()
{
    if (reponse_) reponse_->abort();
}

// The plate keeps a 4-pixel margin; the glyph has 18 pixels on either side but 16 above and 20
// below, so it sits slightly high. Theme colours are read at each call, so a pixmap already made
// keeps its old ones.
QPixmap LogoBoutique::logoParDefaut()
{
    const AppTheme& t = AppTheme::courant();
    QPixmap pixmap(QSize(hauteur, hauteur));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.primaire);
    p.drawRoundedRect(QRectF(4, 4, hauteur - 8, hauteur - 8), 16, 16);
    peindreGlyphe(p, Glyphe::panier, QRectF(18, 16, 36, 36), t.secondaire);
    return pixmap;
}

QImage (*LogoBoutique::decodeur)(const QByteArray&) = &ImageBornee::decoder;

void LogoBoutique::montrer(const QImage& image)
{
    parDefaut_ = image.isNull();
    if (parDefaut_)
        setPixmap(imageParDefaut_.isNull() ? logoParDefaut() : imageParDefaut_);
    else
        setPixmap(QPixmap::fromImage(image));
    Q_EMIT charge();
}

// The label changes only while the default picture is showing; a loaded logo stays, and the new
// default waits until one is needed.
void LogoBoutique::setImageParDefaut(const QPixmap& image)
{
    imageParDefaut_ = image;
    if (parDefaut_) setPixmap(imageParDefaut_.isNull() ? logoParDefaut() : imageParDefaut_);
}

void LogoBoutique::montrerImage(const QImage& image)
{
    ++demande_;
    if (reponse_) reponse_->abort();
    montrer(image);
}

void LogoBoutique::definir(const QString& adresse, const QString& donnees)
{
    // The number must rise before the abort: abort() emits finished() at once, and that handler
    // would otherwise take the cancelled reply for a failed current one and show the default.
    ++demande_;
    if (reponse_) reponse_->abort();
    if (!donnees.isEmpty()) {
        preparer([donnees] { return ImageBornee::depuisBase64(donnees); });
        return;
    }
    if (adresse.isEmpty()) {
        montrer({});
        return;
    }
    if (adresse.startsWith(QLatin1String("http"))) {
        telecharger(adresse);
        return;
    }
    preparer([adresse] { return ImageBornee::lireFichier(adresse); });
}

void LogoBoutique::preparer(std::function<std::optional<QByteArray>()> lire)
{
    const int demande = demande_;
    // As large as it is shown: the GUI thread gets a picture ready to paint.
    const QSize cadre = cadre_.isValid() ? cadre_ : QSize(width() > 0 ? qMax(width(), hauteur) * 3 : 420, hauteur);
    lancerTache(
        this,
        [lire = std::move(lire), cadre] {
            const std::optional<QByteArray> octets = lire();
            const QImage image = octets ? decodeur(*octets) : QImage();
            // Without a box, a label 100 wide gives 300 by 72, so a 600 by 200 picture is scaled
            // by 0.36 to 216 by 72.
            return image.isNull() ? image : image.scaled(cadre, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        },
        [this, demande](const QImage& image) {
            if (demande == demande_) montrer(image);
        },
        // Fallback: a logo that cannot be read or decoded shows the default one.
        [this, demande](const QString&) {
            if (demande == demande_) montrer({});
        });
}

void LogoBoutique::telecharger(const QString& adresse)
{
    if (!reseau_) reseau_ = new QNetworkAccessManager(this);
    QNetworkRequest requete{QUrl(adresse)};
    // This timeout restarts whenever data moves, so the timer below is what ends a slow but steady
    // download.
    requete.setTransferTimeout(ImageBornee::delaiTelechargementMs);
    QNetworkReply* reponse = reseau_->get(requete);
    reponse_ = reponse;
    const int demande = demande_;
    QTimer::singleShot(ImageBornee::delaiTelechargementMs, reponse, &QNetworkReply::abort); // 5 s in all
    // A body announced or received over the bound stops the fetch.
    connect(reponse, &QNetworkReply::downloadProgress, reponse, [reponse](qint64 recu, qint64 total) {
        if (recu > ImageBornee::tailleMax || total > ImageBornee::tailleMax) reponse->abort();
    });
    connect(reponse, &QNetworkReply::finished, this, [this, reponse, demande] {
        reponse->deleteLater();
        if (demande != demande_) return;
        if (reponse->error() != QNetworkReply::NoError) {
            montrer({});
            return;
        }
        // Asking for one byte more than the bound keeps an oversized body distinguishable from one
        // of exactly tailleMax.
        const QByteArray octets = reponse->read(ImageBornee::tailleMax + 1);
        preparer([octets] { return std::optional<QByteArray>(octets); });
    });
}
