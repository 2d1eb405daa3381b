#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// A device paired with this station while it shares its local base.
struct AppareilJumele {
    QString identifiant; // the device identifier it was given at pairing
    QString nom;
    QString plateforme;
};

// Sharing of this station's local base with paired devices (the tablet's role). Sharing
// only starts on a station that works on its own local base and whose preference
// "tarmelon_partage_tablette" is set; this version never opens a local base, so the service
// stays idle: not running, no addresses, no paired device. Listeners are still told when
// `init` has run, as they would be after a start.
class PartageTabletteService : public QObject {
    Q_OBJECT
public:
    static PartageTabletteService& instance();

    // Called once at start, after the database is opened. Returns without effect here: no
    // local base is ever open on this platform.
    void init();

    bool actif() const { return actif_; }
    // The addresses that the sharing would listen on.
    const QStringList& adresses() const { return adresses_; }
    const QList<AppareilJumele>& appareils() const { return appareils_; }

Q_SIGNALS:
    void change();

private:
    PartageTabletteService() = default;

    bool actif_ = false;
    QStringList adresses_;
    QList<AppareilJumele> appareils_;
};
