#pragma once

#include <QByteArray>
#include <QString>

// The certificates of the servers this PC has logged in to, for installations without the
// shop's certificate authority: the first successful login to `hote`:`port` keeps the
// certificate's fingerprint, and a later connection that meets another certificate there is
// refused before the login leaves. One line per server, "hote port empreinte"; removing a
// line accepts the server's next certificate. The file fails closed: what cannot be trusted
// in it refuses the servers it may concern instead of reading as "never met".
class ServeursConnus {
public:
    explicit ServeursConnus(QString fichier) : fichier_(std::move(fichier)) {}

    const QString& fichier() const { return fichier_; }
    // The fingerprint kept for the server; empty when none (no line for it, or no file).
    // Throws ErreurBd of nature Inaccessible, a French message naming the file and what to
    // mend, when the file is something else than a plain file (a folder, a link: it is
    // opened without following links), cannot be read whole, has a line that may name this
    // server and cannot be read as "hote port empreinte" (a line whose port cannot be read
    // may name any), or gives this server different fingerprints.
    QByteArray empreinte(const QString& hote, unsigned int port) const;
    // Keeps the fingerprint unless the server already has one (or a line that may name it
    // cannot be read): the whole file written anew beside it (0600, its folder 0700), then
    // renamed over it. Throws Erreur when the file cannot be read or written.
    void retenir(const QString& hote, unsigned int port, const QByteArray& empreinte) const;
    // The refusal of a server whose certificate is not the one kept, saying how to accept it.
    QString messageCertificatChange(const QString& hote, unsigned int port) const;

private:
    QString fichier_;
};
