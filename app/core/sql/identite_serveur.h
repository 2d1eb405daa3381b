#pragma once

#include "core/sql/connexion_sql.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// The identity of the shop's server, checked before the connector logs in: the server at
// `hote`:`port` must present, in its TLS handshake, a certificate that chains to the shop's
// certificate authority (`fichierAutorite`) and names the shop's server (`nomServeur`),
// whatever address it is reached at, so that a server that moved keeps its identity and a
// host that merely answers on the port never gets the account's password. Without an
// authority (`fichierAutorite` empty) the chain is not checked: the server must still speak
// TLS, and the certificate it showed is returned for the connector to pin, so that the login
// never leaves in clear and goes to the same server that was checked.
//
// Speaks the start of the MySQL protocol (the server's greeting, then the request to
// switch to TLS), completes the TLS handshake and hangs up. Returns the certificate's
// SHA-1 fingerprint in hexadecimal, for the connector to pin the same certificate. Throws
// ErreurBd (nature Inaccessible) with the reason otherwise.
QByteArray verifierIdentiteServeur(const QString& hote, unsigned int port, const QString& fichierAutorite,
                                   const QString& nomServeur, int delaiSecondes);
// The same within a deadline shared with the rest of the connection.
QByteArray verifierIdentiteServeur(const QString& hote, unsigned int port, const QString& fichierAutorite,
                                   const QString& nomServeur, const QDeadlineTimer& limite);
