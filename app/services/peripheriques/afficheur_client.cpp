/*
 * Builds the byte frames of the customer display and hands them to one process-wide sender. A call
 * puts its frame in the port's single waiting slot; if no loop is active for that port, it also
 * queues one on the sender's thread, which takes frames from the slot until it is empty. The slots
 * and the thread pointer are shared between threads and need the mutex, while the open ports are
 * touched on the sender's thread alone and need none. Refused port names and frame-building errors
 * come back as futures already finished, without reaching the sender.
 */
#include "services/peripheriques/afficheur_client.h"

#include "core/utils/erreur.h"
#include "services/peripheriques/port_serie.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QPromise>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace {

using Reponse = std::optional<QString>;

// The result is stored and finished before the return, so waiting on this future never blocks; the
// future keeps the shared state alive after the local promise is gone.
template <class T>
QFuture<T> pret(T valeur)
{
    QPromise<T> promesse;
    promesse.start();
    promesse.addResult(std::move(valeur));
    promesse.finish();
    return promesse.future();
}

QFuture<std::optional<QString>> repondre(std::optional<QString> reponse)
{
    return pret(std::move(reponse));
}

// Covers C0, DEL and C1: 0x1F and 0x9F count as control bytes, 0x20 and 0xA0 do not.
bool octetDeControle(unsigned octet)
{
    return octet < 0x20 || octet == 0x7F || (octet >= 0x80 && octet <= 0x9F);
}

// A thread that runs its tasks one after the other. It is a QThread, so that the serial
// ports made on it have an event dispatcher for their waits.
class FilTaches : public QThread {
public:
    void poster(std::function<void()> tache)
    {
        std::lock_guard garde(verrou_);
        taches_.push_back(std::move(tache));
        signal_.notify_one();
    }

    // Runs what is queued, then ends.
    void arreter()
    {
        std::lock_guard garde(verrou_);
        arret_ = true;
        signal_.notify_one();
    }

protected:
    void run() override
    {
        for (;;) {
            std::function<void()> tache;
            {
                std::unique_lock verrou(verrou_);
                // The predicate covers spurious wake-ups and a notification sent while a task was
                // running, when nobody was waiting.
                signal_.wait(verrou, [this] { return arret_ || !taches_.empty(); });
                // An empty queue here means that a stop was asked for, so tasks queued before the
                // stop still run.
                if (taches_.empty()) return;
                tache = std::move(taches_.front());
                taches_.pop_front();
            }
            // Runs with the queue unlocked, so that posting does not wait for a slow serial write.
            tache();
        }
    }

private:
    std::mutex verrou_;
    std::condition_variable signal_;
    std::deque<std::function<void()>> taches_;
    bool arret_ = false;
};

// The process-wide sender of display frames (see the header).
class EmetteurAfficheur {
public:
    static EmetteurAfficheur& instance()
    {
        static EmetteurAfficheur emetteur;
        return emetteur;
    }

    QFuture<Reponse> envoyer(const QString& port, int baud, const QByteArray& trame)
    {
        std::lock_guard garde(verrou_);
        EtatPort& etat = etats_[port];
        // Overwrites a frame not yet taken: with A being written and B waiting, a call with C
        // leaves only C in the slot and B is never sent.
        etat.attente = trame;
        // The active loop will pick the frame up, since it clears `enCours` under this same mutex
        // and only after seeing the slot empty.
        if (etat.enCours) return pret<Reponse>(std::nullopt);
        etat.enCours = true;
        auto promesse = std::make_shared<QPromise<Reponse>>();
        promesse->start();
        QFuture<Reponse> futur = promesse->future();
        // The queue's own mutex is taken here while verrou_ is held; tasks run without the queue's
        // mutex, so the loop can take verrou_ without a deadlock.
        fil().poster([this, port, baud, promesse] { boucle(port, baud, *promesse); });
        return futur;
    }

    QFuture<void> fermerTout()
    {
        auto promesse = std::make_shared<QPromise<void>>();
        promesse->start();
        QFuture<void> futur = promesse->future();
        {
            std::lock_guard garde(verrou_);
            // Closing goes through the queue because the held ports belong to the sender's thread;
            // the future finishes after the tasks queued earlier.
            fil().poster([this, promesse] {
                lacherTout();
                promesse->finish();
            });
        }
        return futur;
    }

    // Called when the application ends: closes the ports and stops the thread.
    void arreter()
    {
        // The pointer is detached under the lock, so a second call finds null and returns: both
        // the application's post routine and the destructor come here.
        FilTaches* fil = nullptr;
        {
            std::lock_guard garde(verrou_);
            fil = fil_;
            fil_ = nullptr;
            if (!fil) return;
            // Must be queued before the stop, so that the ports are closed on the thread that uses
            // them.
            fil->poster([this] { lacherTout(); });
            fil->arreter();
        }
        // A one-shot under way ends within its own limit.
        if (fil->wait(QDeadlineTimer(2 * PortsSerie::delaiEnvoiMs))) delete fil;
    }

    ~EmetteurAfficheur() { arreter(); }

private:
    struct EtatPort {
        std::optional<QByteArray> attente;
        // True from the moment a loop is queued, not only while it runs.
        bool enCours = false;
    };
    struct PortTenu {
        std::unique_ptr<PortSerie> port;
        int baud = 0;
    };

    // Under verrou_.
    FilTaches& fil()
    {
        if (!fil_) {
            fil_ = new FilTaches;
            fil_->setObjectName(QStringLiteral("afficheur"));
            fil_->start();
            // The post routine runs when the application object is destroyed, before static
            // destructors, so the thread stops while Qt is still in place. Without an application
            // object, the destructor does it.
            if (QCoreApplication::instance()) qAddPostRoutine([] { EmetteurAfficheur::instance().arreter(); });
        }
        return *fil_;
    }

    // On the sender's thread.
    void boucle(const QString& port, int baud, QPromise<Reponse>& promesse)
    {
        // Holds the result of the latest frame only: if A fails and B, which arrived meanwhile,
        // succeeds, the future reports no error.
        Reponse dernier;
        try {
            for (;;) {
                QByteArray trame;
                {
                    std::lock_guard garde(verrou_);
                    EtatPort& etat = etats_[port];
                    if (!etat.attente) {
                        // Cleared in the same locked section that saw the slot empty: a frame
                        // stored afterwards starts a new loop.
                        etat.enCours = false;
                        break;
                    }
                    trame = std::move(*etat.attente);
                    etat.attente.reset();
                }
                // Sent outside the lock, so callers can replace the waiting frame during the
                // write.
                dernier = envoyerTrame(port, baud, trame);
            }
        } catch (...) {
            {
                std::lock_guard garde(verrou_);
                // Resets the flag as well as the slot; left true, it would make later frames for
                // this port wait for a loop that no longer exists.
                etats_[port] = {};
            }
            dernier = QStringLiteral("Erreur afficheur : ") + messageErreur(std::current_exception());
        }
        promesse.addResult(dernier);
        promesse.finish();
    }

    Reponse envoyerTrame(const QString& nom, int baud, const QByteArray& trame)
    {
        if (PortSerie* port = obtenirPort(nom, baud)) {
            // Only a negative write result counts as a failure; the drain's limit grows with the
            // frame's size and the baud rate, plus a fixed second.
            if (port->ecrire(trame, AfficheurClient::limiteEcritureMs) >= 0 &&
                port->vider(PortsSerie::_dureeTransmission(trame.size(), baud) + 1000))
                return std::nullopt;
            qDebug().noquote() << "[AFFICHEUR]" << nom << ":" << port->erreur() << "- port fermé, envoi direct";
            // The held port is given up before the one-shot sender uses the same name; the next
            // frame will try to open and hold it again.
            lacher(nom);
        }
        // Also reached when the port could not be opened; what the one-shot sender returns then
        // becomes the frame's result.
        return PortsSerie::envoyer(nom, baud, trame);
    }

    // Returns the held port, or opens one and keeps it; null sends the caller to the one-shot
    // sender. A port that fails to open is not recorded, so the next frame tries again.
    PortSerie* obtenirPort(const QString& nom, int baud)
    {
        if (auto it = tenus_.find(nom); it != tenus_.end()) {
            if (it->second.baud == baud) return it->second.port.get();
            lacher(nom);
        }
        std::unique_ptr<PortSerie> port;
        try {
            port = PortsSerie::pilote()->creer();
        } catch (const std::exception& e) {
            qDebug().noquote() << "[AFFICHEUR]" << nom << ":" << messageErreur(e);
            return nullptr;
        }
        if (!port->ouvrir(nom, baud)) {
            qDebug().noquote() << "[AFFICHEUR]" << nom << ":" << port->erreur();
            return nullptr;
        }
        // Taken before the move; it stays valid until `lacher` erases the entry, because the map
        // then owns the object.
        PortSerie* ouvert = port.get();
        tenus_[nom] = PortTenu{std::move(port), baud};
        return ouvert;
    }

    void lacher(const QString& nom)
    {
        auto it = tenus_.find(nom);
        if (it == tenus_.end()) return;
        // A failure to close is swallowed so that the entry still goes; `lacherTout` relies on
        // each call removing one.
        try {
            it->second.port->fermer();
        } catch (...) {
        }
        // `nom` may refer to this entry's own key, as it does from `lacherTout`, so it must not be
        // read after the erase.
        tenus_.erase(it);
    }

    void lacherTout()
    {
        while (!tenus_.empty()) lacher(tenus_.begin()->first);
    }

    std::mutex verrou_;
    std::map<QString, EtatPort> etats_; // under verrou_
    FilTaches* fil_ = nullptr;          // under verrou_
    std::map<QString, PortTenu> tenus_; // on the sender's thread only
};

} // namespace

// Returns exactly `largeur` characters, none for a negative width. When centring, the odd space
// goes to the right: "ABC" in 8 leaves 5 spaces, 2 before and 3 after.
QString AfficheurClient::_padAfficheur(const QString& texte, int largeur, bool centrer)
{
    largeur = std::max(0, largeur);
    if (texte.size() >= largeur) return texte.left(largeur);
    const qsizetype reste = largeur - texte.size();
    if (!centrer) return texte + QString(reste, QLatin1Char(' '));
    const qsizetype gauche = reste / 2;
    return QString(gauche, QLatin1Char(' ')) + texte + QString(reste - gauche, QLatin1Char(' '));
}

QString AfficheurClient::_sansControles(const QString& texte)
{
    QString sortie;
    sortie.reserve(texte.size());
    for (const QChar c : texte)
        if (!(c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))) sortie.append(c);
    return sortie;
}

QByteArray AfficheurClient::_textBytes(const QString& texte)
{
    QByteArray octets;
    octets.reserve(texte.size());
    for (const QChar c : texte) {
        // One byte per UTF-16 unit keeps the padded width. U+0141 has the low byte 0x41 and goes
        // out as "A"; U+010C has 0x0C, the byte that opens each frame, and goes out as "?".
        const unsigned bas = c.unicode() & 0xFF;
        octets.append(octetDeControle(bas) ? '?' : char(bas));
    }
    return octets;
}

QByteArray AfficheurClient::_hexToBytes(const QString& hex)
{
    QByteArray chiffres;
    // Separators are skipped, and digits outside ASCII are refused because the cast to char would
    // garble them.
    for (const QChar c : hex)
        if (c.isDigit() ? c.unicode() < 0x80 : QStringLiteral("abcdefABCDEF").contains(c))
            chiffres.append(char(c.unicode()));
    // `fromHex` pairs digits from the end, so 1B405 would become 01 B4 05; dropping the last digit
    // gives 1B 40.
    if (chiffres.size() % 2) chiffres.chop(1);
    return QByteArray::fromHex(chiffres);
}

// Empty unless the protocol is "personnalise" and a command is set, so `trameTexte` can append it
// without a test.
QByteArray AfficheurClient::_cmdTailleL1(const TicketPrinterConfig& r)
{
    if (r.afficheurProtocole != QStringLiteral("personnalise") || r.afficheurCmdTailleL1.trimmed().isEmpty())
        return {};
    return _hexToBytes(r.afficheurCmdTailleL1);
}

QByteArray AfficheurClient::_cmdTailleReset(const TicketPrinterConfig& r)
{
    if (r.afficheurProtocole != QStringLiteral("personnalise") || r.afficheurCmdTailleReset.trimmed().isEmpty())
        return {};
    return _hexToBytes(r.afficheurCmdTailleReset);
}

QByteArray AfficheurClient::trameTexte(const TicketPrinterConfig& r, const QString& ligne1, const QString& ligne2,
                                       bool centrer1, bool centrer2)
{
    // The parts must keep this order, each size command before the text it governs. At width 20,
    // without size commands, the frame takes 1 + 20 + 1 + 20 = 42 bytes, or 41 without the line
    // feed.
    QByteArray trame(1, '\x0C');
    trame += _cmdTailleL1(r);
    // Control characters go before the padding; removed after it, they would leave the line too
    // short.
    trame += _textBytes(_padAfficheur(_sansControles(ligne1), r.afficheurLargeur, centrer1));
    trame += _cmdTailleReset(r);
    if (!r.afficheurSautAuto) trame += '\n';
    trame += _textBytes(_padAfficheur(_sansControles(ligne2), r.afficheurLargeur, centrer2));
    return trame;
}

std::optional<QByteArray> AfficheurClient::trameChiffres(const TicketPrinterConfig& r, std::optional<double> montant)
{
    if (!montant) return std::nullopt;
    // Checked before rounding, because `llround` has no defined result for NaN, infinity or a
    // value outside its range.
    if (!std::isfinite(*montant) || std::abs(*montant) >= 1e15) throw Erreur(QStringLiteral("montant invalide"));
    const QString chiffres = QString::number(qint64(std::llround(*montant)));
    // 1250.5 rounds to 1251 and, on 8 digits, goes out as four spaces and 1251. A number longer
    // than the display is not cut.
    return QByteArray(1, '\x0C') + chiffres.rightJustified(r.afficheurNombreChiffres, QLatin1Char(' ')).toLatin1();
}

AfficheurClient::Resultat AfficheurClient::_envoyerAfficheurSerialise(const QString& port, int baud,
                                                                      const QByteArray& trame)
{
    // A refused name stops here, so it gets neither a slot nor a loop.
    if (auto refus = PortsSerie::refusNom(port)) return repondre(refus);
    return EmetteurAfficheur::instance().envoyer(port, baud, trame);
}

AfficheurClient::Resultat AfficheurClient::envoyerAfficheur(const TicketPrinterConfig& r, const QString& ligne1,
                                                            const QString& ligne2, bool centrer1, bool centrer2,
                                                            std::optional<double> montant)
{
    if (!r.afficheurActif || r.afficheurPort.isEmpty()) return repondre(std::nullopt);
    QByteArray trame;
    try {
        if (r.afficheurNumeriqueSeul) {
            const std::optional<QByteArray> chiffres = trameChiffres(r, montant);
            // A digits-only display without an amount is no error: nothing is sent.
            if (!chiffres) return repondre(std::nullopt);
            trame = *chiffres;
        } else {
            trame = trameTexte(r, ligne1, ligne2, centrer1, centrer2);
        }
    } catch (const std::exception& e) {
        return repondre(QStringLiteral("Erreur afficheur : ") + messageErreur(e));
    }
    return _envoyerAfficheurSerialise(r.afficheurPort, r.afficheurBaud, trame);
}

AfficheurClient::Resultat AfficheurClient::testerAfficheur(const TicketPrinterConfig& r, const QString& nomBoutique)
{
    if (!r.afficheurActif) return repondre(QStringLiteral("Afficheur désactivé"));
    if (r.afficheurPort.isEmpty()) return repondre(QStringLiteral("Port COM non configuré"));
    // The digits are padded on the left but not cut: a setting of 10 gives two spaces first, a
    // setting of 6 still sends all eight.
    const QByteArray trame =
        r.afficheurNumeriqueSeul
            ? QByteArray(1, '\x0C') + QByteArray("12345678").rightJustified(r.afficheurNombreChiffres, ' ')
            : trameTexte(r, nomBoutique, QStringLiteral("BIENVENUE !"), true, true);
    return _envoyerAfficheurSerialise(r.afficheurPort, r.afficheurBaud, trame);
}

std::optional<QString> AfficheurClient::detecterAfficheur(const QString& port, int baud)
{
    if (PortsSerie::refusNom(port)) return std::nullopt;
    // Runs on the calling thread, without passing through the sender or its held ports.
    const ReceptionSerie recu = PortsSerie::echanger(port, baud, {}, ecouteDetectionMs, 256, delaiDetectionMs);
    if (recu.erreur || recu.octets.isEmpty()) return std::nullopt;
    const QString texte = QString::fromLatin1(recu.octets).trimmed();
    if (texte.isEmpty()) return std::nullopt;
    return texte;
}

QFuture<void> AfficheurClient::fermerPortAfficheur()
{
    return EmetteurAfficheur::instance().fermerTout();
}
