#pragma once

#include "core/utils/erreur.h"
#include "core/secrets/coffre_windows.h"
#include "core/secrets/stockage_secrets.h"

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

#include <sys/stat.h>

// The permission bits of a file or folder (0600…), -1 when it is missing.
inline int droitsUnix(const QString& chemin)
{
    struct stat etat {};
    // The mask drops the file type and the setuid, setgid and sticky bits: a mode of 0100600 gives
    // 0600.
    return ::stat(QFile::encodeName(chemin).constData(), &etat) == 0 ? int(etat.st_mode & 0777) : -1;
}

// An installation root of its own for one test (no database server needed).
class RacineTemporaire {
public:
    // Both members are built before this body runs, so the old value is saved before it is
    // replaced.
    RacineTemporaire() : ancienne_(qgetenv("TARMELON_RACINE")) { qputenv("TARMELON_RACINE", dossier_.path().toUtf8()); }
    ~RacineTemporaire() { qputenv("TARMELON_RACINE", ancienne_); }
    QString chemin(const QString& relatif = {}) const
    {
        return relatif.isEmpty() ? dossier_.path() : dossier_.path() + QLatin1Char('/') + relatif;
    }

private:
    QTemporaryDir dossier_;
    QByteArray ancienne_;
};

// Collects every debug line of the process while it lives.
class CaptureJournal {
public:
    CaptureJournal()
    {
        // Set before the handler is installed, so that the first message already finds its
        // capture. There is a single slot, so captures must not overlap.
        active() = this;
        precedent_ = qInstallMessageHandler(&CaptureJournal::recevoir);
    }
    ~CaptureJournal()
    {
        qInstallMessageHandler(precedent_);
        active() = nullptr;
    }

    QStringList lignes() const
    {
        QMutexLocker garde(&verrou_);
        return lignes_;
    }
    // Lines that begin with `debut`.
    int compter(const QString& debut) const
    {
        int n = 0;
        // Walks a copy taken under the lock, which is free again during the loop.
        for (const QString& ligne : lignes())
            if (ligne.startsWith(debut)) ++n;
        return n;
    }
    bool contient(const QString& debut) const { return compter(debut) > 0; }

private:
    static CaptureJournal*& active()
    {
        static CaptureJournal* capture = nullptr;
        return capture;
    }
    static void recevoir(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Messages are stored but not passed on to the previous handler.
        if (CaptureJournal* capture = active()) {
            QMutexLocker garde(&capture->verrou_);
            capture->lignes_ << message;
        }
    }

    mutable QMutex verrou_;
    QStringList lignes_;
    QtMessageHandler precedent_ = nullptr;
};

// A secure store in memory whose reads and writes can be made to fail.
class StockageMemoire : public StockageSecrets {
public:
    std::map<QString, QString> entrees;
    bool lectureEnEchec = false;
    int ecrituresEnEchec = 0; // how many of the next writes fail; -1: all of them
    int suppressions = 0;

    std::optional<QString> lire(const QString& cle) override
    {
        // A failed read throws, whereas a missing key gives nullopt.
        if (lectureEnEchec) throw Erreur(QStringLiteral("trousseau verrouillé"));
        const auto it = entrees.find(cle);
        if (it == entrees.end()) return std::nullopt;
        return it->second;
    }
    void ecrire(const QString& cle, const QString& valeur) override
    {
        if (ecrituresEnEchec != 0) {
            // With 2, two writes throw (2, 1, 0) and the third is stored; -1 is never counted
            // down. A failed write leaves the old entry.
            if (ecrituresEnEchec > 0) --ecrituresEnEchec;
            throw Erreur(QStringLiteral("trousseau plein"));
        }
        entrees[cle] = valeur;
    }
    void supprimer(const QString& cle) override
    {
        // Counts calls, even for a key that is absent.
        ++suppressions;
        entrees.erase(cle);
    }
    QString description() const override { return QStringLiteral("mémoire"); }

    // Looks past lectureEnEchec, so a test can check the content while reads fail.
    std::optional<QString> valeur(const QString& cle) const
    {
        const auto it = entrees.find(cle);
        return it == entrees.end() ? std::nullopt : std::optional<QString>(it->second);
    }
};

// A back-up copy in memory that can be made unavailable.
class SecoursMemoire : public CopieSecours {
public:
    std::map<QString, QString> entrees;
    bool enEchec = false;

    bool ecrire(const QString& cle, const QString& valeur) override
    {
        if (enEchec) return false;
        entrees[cle] = valeur;
        return true;
    }
    std::optional<QString> lire(const QString& cle) override
    {
        // Unavailable looks the same as a missing entry here; valeur() still shows what is held.
        if (enEchec) return std::nullopt;
        const auto it = entrees.find(cle);
        return it == entrees.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    std::optional<QString> valeur(const QString& cle) const
    {
        const auto it = entrees.find(cle);
        return it == entrees.end() ? std::nullopt : std::optional<QString>(it->second);
    }
};
