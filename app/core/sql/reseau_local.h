#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// The shop's private networks as this PC sees them, and the probing of their hosts.
namespace ReseauLocal {

// Whether a dotted IPv4 address is private: 10.x.x.x, 192.168.x.x, 172.16.x.x to 172.31.x.x.
bool estPrivee(const QString& adresse);

// The addresses to look for a server at: for each private /24 network of `adressesPc` (the
// PC's own IPv4 addresses, in the system's order; anything that is not four numbers or
// not private is left out), prefix.1 to prefix.254. The network of `hote` comes first when
// it is among them, then the others in order of first appearance, at most 4 networks.
QStringList candidats(const QStringList& adressesPc, const QString& hote);

// The IPv4 addresses of this PC's interfaces that are up, loopback and link-local left out.
QStringList adressesDuPc();

// The addresses among `adresses` where `port` accepts a TCP connection, in the given order.
// Probed 64 at a time, each with `delai` to answer; a batch ends before the next starts.
QStringList portOuvert(const QStringList& adresses, unsigned short port,
                       std::chrono::milliseconds delai = std::chrono::milliseconds(500));

} // namespace ReseauLocal
