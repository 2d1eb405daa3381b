#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class AnneauProgression;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QVBoxLayout;

// The about page: the product and its installed version, and a check of the version that the
// maker publishes (a small JSON document at an HTTPS address, within 6 seconds). When a newer
// version is published with an https download address, "Télécharger" opens it in the browser.
class AProposScreen : public QWidget {
    Q_OBJECT

public:
    enum class EtatVerif { inactif, enCours, ajour, disponible, erreur };

    // The published version: {"tarmelon": {"version": "1.4.2", "url": "https://…" or null}}.
    struct DocumentVersion {
        QString version;
        std::optional<QString> url;
    };

    static constexpr int delaiVerificationMs = 6000;
    static constexpr qint64 tailleMaxDocument = 64 * 1024;

    // `adresseVersion`: where the version document is read (the build setting by default).
    explicit AProposScreen(QWidget* parent = nullptr, const QUrl& adresseVersion = {});

    // Is `publiee` newer than `installee`? Dotted numbers compared from the left, a missing
    // or non-numeric part counting 0 ("1.2" is "1.2.0"; "1.3.beta" is "1.3.0").
    static bool _versionPlusRecente(const QString& publiee, const QString& installee);
    // The document read from an answer's body; none when it is not such a document.
    static std::optional<DocumentVersion> lireDocumentVersion(const QByteArray& corps);
    // Is `url` an address that "Télécharger" may open (https with a host)?
    static bool adresseTelechargementSure(const QString& url);

    void _verifier();

    EtatVerif etat() const { return etat_; }
    QString versionInstallee() const { return versionInstallee_; }
    QString versionPubliee() const { return versionPubliee_; }

Q_SIGNALS:
    void verificationTerminee();

private:
    void _chargerVersion();
    void terminer(EtatVerif etat, const QString& message = {});
    void majAffichage();

    QUrl adresseVersion_;
    QString versionInstallee_ = QStringLiteral("…");
    EtatVerif etat_ = EtatVerif::inactif;
    QString versionPubliee_;
    std::optional<QString> urlTelechargement_;
    QString messageErreur_;

    QNetworkAccessManager* reseau_;
    QPointer<QNetworkReply> reponse_;
    QLabel* version_;
    QPushButton* bouton_;
    AnneauProgression* anneau_;
    QWidget* bandeau_ = nullptr;
    QVBoxLayout* carte_;
};
