#pragma once

#include <QString>

// A connection that could not be opened, in the user's words: what went wrong with the
// server `hote`:`port` and what to check, from the code of the failure and the connector's own
// (English) text, which goes to the log and never to the user. The connector's refusals
// (no TLS on the server, no answer in time, the connection cut while opening, no server at
// that address, another certificate, a login method that would send the password readable)
// and the server's refusals of a login (account or password, too many connections, this PC or
// the database not allowed) each have their sentence; any other failure is named by its code.
QString messageConnexionImpossible(unsigned int code, const QString& texteConnecteur, const QString& hote,
                                   unsigned int port);
