#pragma once

#include <QLabel>
#include <QPointer>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The shop's logo on the login screen, 72 high: the Base64 image of the settings when there
// is one, else the image at the stored address (fetched when it begins with "http", read as
// a local file otherwise), else the program's own logo, which also stands in for any image
// that cannot be loaded. Addresses and files are read within ImageBornee's bounds; the
// Base64 text, the file and the fetched bytes are decoded and scaled off the GUI thread, which
// only shows the image ready. The settings' preview uses it in a box of its own size, with its
// own picture for a missing or unreadable logo.
class LogoBoutique : public QLabel {
    Q_OBJECT

public:
    static constexpr int hauteur = 72;

    explicit LogoBoutique(QWidget* parent = nullptr);
    // A logo fitted inside `cadre`, `parDefaut` standing for a missing or unreadable one.
    LogoBoutique(const QSize& cadre, const QPixmap& parDefaut, QWidget* parent = nullptr);
    ~LogoBoutique() override;

    void definir(const QString& adresse, const QString& donnees);
    bool estLogoParDefaut() const { return parDefaut_; }
    // Replaces the picture that stands for a missing logo (a change of theme).
    void setImageParDefaut(const QPixmap& image);
    // Shows a picture decoded and fitted to the box on a worker (a logo just chosen).
    void montrerImage(const QImage& image);

    static QPixmap logoParDefaut();

    // The decoding of the bytes read (`ImageBornee::decoder`), called on the worker; tests
    // wrap it to see where it runs.
    static QImage (*decodeur)(const QByteArray& octets);

Q_SIGNALS:
    void charge(); // a definition has been applied (the image or the default logo)

private:
    void montrer(const QImage& image);
    // Reads the bytes with `lire`, then decodes and scales them, on the worker; the newest
    // definition only is shown.
    void preparer(std::function<std::optional<QByteArray>()> lire);
    void telecharger(const QString& adresse);

    QNetworkAccessManager* reseau_ = nullptr;
    QPointer<QNetworkReply> reponse_;
    int demande_ = 0; // only the answer to the newest definition is applied
    bool parDefaut_ = true;
    QSize cadre_;          // empty: 72 high, as wide as the label
    QPixmap imageParDefaut_; // null: the program's logo
};
