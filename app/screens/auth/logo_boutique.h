#pragma once

#include <QLabel>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

// The shop's logo on the login screen, 72 high: the Base64 image of the settings when there
// is one, else the image at the stored address (fetched when it begins with "http", read as
// a local file otherwise), else the program's own logo, which also stands in for any image
// that cannot be loaded. Addresses and files are read within ImageBornee's bounds.
class LogoBoutique : public QLabel {
    Q_OBJECT

public:
    static constexpr int hauteur = 72;

    explicit LogoBoutique(QWidget* parent = nullptr);
    ~LogoBoutique() override;

    void definir(const QString& adresse, const QString& donnees);
    bool estLogoParDefaut() const { return parDefaut_; }

    static QPixmap logoParDefaut();

Q_SIGNALS:
    void charge(); // a definition has been applied (the image or the default logo)

private:
    void montrer(const QImage& image);
    void telecharger(const QString& adresse);

    QNetworkAccessManager* reseau_ = nullptr;
    QPointer<QNetworkReply> reponse_;
    int demande_ = 0; // only the answer to the newest definition is applied
    bool parDefaut_ = true;
};
