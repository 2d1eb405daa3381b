#pragma once

#include <QByteArray>
#include <QString>

// The certificates of the servers this PC has logged in to, for installations without the
// shop's certificate authority: the first successful login to `hote`:`port` keeps the
// certificate's fingerprint, and a later connection that meets another certificate there is
// refused before the login leaves. One line per server, "hote port empreinte"; removing a
// line accepts the server's next certificate.
class ServeursConnus {
public:
    explicit ServeursConnus(QString fichier) : fichier_(std::move(fichier)) {}

    const QString& fichier() const { return fichier_; }
    // The fingerprint kept for the server; empty when none.
    QByteArray empreinte(const QString& hote, unsigned int port) const;
    // Keeps the fingerprint unless the server already has one. Throws Erreur when the file
    // cannot be written.
    void retenir(const QString& hote, unsigned int port, const QByteArray& empreinte) const;
    // The refusal of a server whose certificate is not the one kept, saying how to accept it.
    QString messageCertificatChange(const QString& hote, unsigned int port) const;

private:
    QString fichier_;
};
