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

// One network interface of this PC as the address resolution sees it: its names (the
// system's and the readable one, e.g. "VirtualBox Host-Only Network") and its addresses.
struct InterfaceReseau {
    QString nom;
    QStringList adresses;
};

// The address that a new station should use to reach the database server at `hote`, the
// server address that this station uses. A host other than "127.0.0.1" or "localhost"
// (blanks and case aside) is that address: `hote` is returned as given. Otherwise this
// station is the server and its own address is looked for among `interfaces`, in order:
// interfaces whose lower-cased name holds one of the virtual or tunnel markers
// ("virtualbox", "vboxnet", "vmware", "vethernet", "hyper-v", "docker", "wsl", "tap",
// "tailscale", "vpn", "bluetooth", "npcap", "loopback") are skipped; of the others, every
// address that is not a loopback and not in 192.168.56/99/137.x or 172.17.x is a candidate.
// The first private candidate (estPrivee) wins, else the first other one, else `hote`.
QString adresseServeurPourReseau(const QString& hote, const QList<InterfaceReseau>& interfaces);
// The same over this PC's interfaces (interfacesDuPc): it asks the system, so off the GUI thread.
QString adresseServeurPourReseau(const QString& hote);

// This PC's interfaces that are up, loopback ones left out, each with its IPv4 and IPv6
// addresses less loopback and link-local ones.
QList<InterfaceReseau> interfacesDuPc();

// The IPv4 addresses of this PC's interfaces that are up, loopback and link-local left out.
QStringList adressesDuPc();

// The addresses among `adresses` where `port` accepts a TCP connection, in the given order.
// Probed 64 at a time, each with `delai` to answer; a batch ends before the next starts.
QStringList portOuvert(const QStringList& adresses, unsigned short port,
                       std::chrono::milliseconds delai = std::chrono::milliseconds(500));

} // namespace ReseauLocal
