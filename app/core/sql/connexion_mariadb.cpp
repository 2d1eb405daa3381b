#include "core/sql/connexion_mariadb.h"

#include "core/sql/identite_serveur.h"
#include "core/sql/refus_connexion.h"
#include "core/sql/requete_nommee.h"
#include "core/sql/serveurs_connus.h"
#include "core/sql/valeur_hors_colonne.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>

#include <mysql.h>
#include <errmsg.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// How long a statement may wait for another connection's lock: less than the wait for its
// answer, so that the server ends it first (none for a connection without time limits).
int attenteVerrousSecondes(int delaiRequeteSecondes)
{
    return delaiRequeteSecondes > 0 ? std::max(1, delaiRequeteSecondes - 2) : 0;
}

void initialiserBibliotheque()
{
    static std::once_flag fait;
    std::call_once(fait, [] { mysql_library_init(0, nullptr, nullptr); });
}

bool estCodeConnexionPerdue(unsigned int code)
{
    switch (code) {
    case CR_SERVER_GONE_ERROR:     // 2006
    case CR_SERVER_LOST:           // 2013
    case CR_SERVER_LOST_EXTENDED:  // 2055
    case CR_CONNECTION_ERROR:      // 2002
    case CR_CONN_HOST_ERROR:       // 2003
    case CR_SSL_CONNECTION_ERROR:  // 2026: the TLS stream ended
    case 1053:                     // server shutdown in progress
    case 1927:                     // connection was killed
    case 4031:                     // disconnected by the server for inactivity
        return true;
    default:
        return false;
    }
}

// The server's refusals of a statement that the user is told in French: a server made
// read-only for a restore refuses every write of the shop's account (1290, "--read-only"),
// and the write can be made again once it is over; a statement that waited too long for
// another station's lock (1205) or crossed another station's write (1213) was undone whole
// and can be made again; a value that its column cannot hold names the field. None for the
// others, which keep the server's text.
std::optional<QString> texteRefus(unsigned int code, const QString& brut)
{
    if (code == 1290 && brut.contains(QLatin1String("read-only")))
        return QStringLiteral("Écriture refusée : une restauration des données est en cours sur le serveur. Rien n'a été "
                              "enregistré ; réessayez une fois la restauration terminée.");
    if (code == 1205)
        return QStringLiteral("Écriture refusée : un autre poste tient ces données depuis trop longtemps. Rien n'a été "
                              "enregistré ; réessayez dans un instant.");
    if (code == 1213)
        return QStringLiteral("Écriture interrompue : elle croisait celle d'un autre poste. Rien n'a été enregistré ; "
                              "réessayez.");
    return messageValeurHorsColonne(code, brut);
}

// The error of a refused statement, worded for the user when this layer knows how.
ErreurBd erreurRefus(unsigned int code, const QString& brut)
{
    const std::optional<QString> refus = texteRefus(code, brut);
    ErreurBd erreur(refus.value_or(brut), ErreurBd::Nature::Serveur, code,
                    estRefusDeValeur(code) ? colonneRefusee(brut) : QString());
    if (refus) erreur.expliquee();
    return erreur;
}

// Classifies a failure of a statement. `avantEnvoi`: it happened before the statement
// could run on the server (while preparing, or while sending the execute request).
ErreurBd erreurInstruction(MYSQL_STMT* st, bool avantEnvoi)
{
    const unsigned int code = mysql_stmt_errno(st);
    const QString brut = QString::fromUtf8(mysql_stmt_error(st));
    if (estCodeConnexionPerdue(code)) {
        const bool pasParti = avantEnvoi || code == CR_SERVER_GONE_ERROR;
        return ErreurBd(brut, pasParti ? ErreurBd::Nature::ConnexionAvant
                                       : ErreurBd::Nature::ConnexionPendant, code);
    }
    if (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR)
        return ErreurBd(brut, ErreurBd::Nature::Client, code);
    return erreurRefus(code, brut);
}

QByteArray texteParametre(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    default:
        return v.toString().toUtf8();
    }
}

// The memory behind the bound parameters; it must outlive mysql_stmt_execute.
struct Liaisons {
    std::vector<MYSQL_BIND> binds;
    std::vector<QByteArray> textes;
    std::vector<long long> entiers;
    std::vector<double> reels;
    std::vector<unsigned long> longueurs;

    explicit Liaisons(qsizetype n)
        : binds(size_t(n)), textes(size_t(n)), entiers(size_t(n)), reels(size_t(n)), longueurs(size_t(n))
    {
    }

    void lier(size_t i, const QVariant& v)
    {
        MYSQL_BIND& b = binds[i];
        b = MYSQL_BIND{};
        if (!v.isValid() || v.isNull()) {
            b.buffer_type = MYSQL_TYPE_NULL;
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            entiers[i] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &entiers[i];
            return;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            entiers[i] = static_cast<long long>(v.toULongLong());
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.is_unsigned = 1;
            b.buffer = &entiers[i];
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            reels[i] = v.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &reels[i];
            return;
        default:
            textes[i] = texteParametre(v);
            longueurs[i] = static_cast<unsigned long>(textes[i].size());
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = textes[i].data();
            b.buffer_length = longueurs[i];
            b.length = &longueurs[i];
            return;
        }
    }
};

struct FermetureInstruction {
    void operator()(MYSQL_STMT* st) const { mysql_stmt_close(st); }
};

} // namespace

std::unique_ptr<ConnexionMariaDb> ConnexionMariaDb::ouvrir(const ParametresConnexion& p)
{
    initialiserBibliotheque();
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw ErreurBd(QStringLiteral("Mémoire insuffisante pour ouvrir une connexion."),
                       ErreurBd::Nature::Inaccessible);

    // One limit for the whole connection: the identity check and the login share it.
    const QDeadlineTimer limite = p.delaiConnexionSecondes > 0
                                      ? QDeadlineTimer(std::chrono::seconds(p.delaiConnexionSecondes))
                                      : QDeadlineTimer(QDeadlineTimer::Forever);
    const unsigned int delaiRequete = static_cast<unsigned int>(p.delaiRequeteSecondes);
    mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &delaiRequete);
    mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &delaiRequete);
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_optionsv(mysql, MYSQL_INIT_COMMAND, "SET NAMES utf8mb4 COLLATE utf8mb4_general_ci");
    // Every statement of a transaction reads the rows as last committed (see ARCHITECTURE.md).
    mysql_optionsv(mysql, MYSQL_INIT_COMMAND, "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
    // A statement held by another station's lock ends on the server, with a clean error,
    // before this side gives up on the answer: a connection cut under a lock wait would keep
    // its transaction, and its locks, until the server noticed.
    const QByteArray attenteVerrous = attenteVerrousSecondes(p.delaiRequeteSecondes) > 0
                                          ? QByteArrayLiteral("SET SESSION innodb_lock_wait_timeout = ")
                                                + QByteArray::number(attenteVerrousSecondes(p.delaiRequeteSecondes))
                                          : QByteArray();
    if (!attenteVerrous.isEmpty()) mysql_optionsv(mysql, MYSQL_INIT_COMMAND, attenteVerrous.constData());
    const my_bool oui = 1;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &oui);
    // The password never leaves in a readable form, whatever login method a server asks for.
    mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password,client_ed25519");
    // The server's identity is checked first: with the shop's authority, its chain and
    // server name (not the address); without, that it speaks TLS and shows the certificate
    // this PC knows for it. The connector then pins the very certificate that was checked,
    // so it refuses, before the login leaves, a server without TLS or showing another one.
    // (Asking for TLS alone would not do: the connector then only uses it when offered.)
    QByteArray empreinte;
    QByteArray connue;
    try {
        // The certificate known for the server is read before anything is sent to it: a file
        // of known servers that cannot be trusted refuses the connection here.
        const bool avecConnus = p.fichierAutorite.isEmpty() && !p.fichierServeursConnus.isEmpty();
        if (avecConnus) connue = ServeursConnus(p.fichierServeursConnus).empreinte(p.hote, p.port);
        empreinte = verifierIdentiteServeur(p.hote, p.port, p.fichierAutorite, p.nomServeur,
                                            limite.isForever() ? QDeadlineTimer(std::chrono::seconds(30)) : limite);
        if (p.fichierAutorite.isEmpty()) {
            if (!p.empreinteExigee.isEmpty() && empreinte != p.empreinteExigee.toLower())
                throw ErreurBd(QStringLiteral("Le serveur %1:%2 ne présente pas le certificat du serveur de la boutique.")
                                   .arg(p.hote)
                                   .arg(p.port),
                               ErreurBd::Nature::Inaccessible);
            if (avecConnus && !connue.isEmpty() && connue != empreinte)
                throw ErreurBd(ServeursConnus(p.fichierServeursConnus).messageCertificatChange(p.hote, p.port),
                               ErreurBd::Nature::Inaccessible);
        }
    } catch (...) {
        mysql_close(mysql);
        // The limit reached while the server's identity was awaited (a peer that accepts and
        // never speaks): the message names the limit, as when it is reached before the login.
        if (!limite.isForever() && limite.hasExpired())
            throw ErreurBd(QStringLiteral("Connexion impossible à %1:%2 (délai de %3 s dépassé)")
                               .arg(p.hote)
                               .arg(p.port)
                               .arg(p.delaiConnexionSecondes),
                           ErreurBd::Nature::Inaccessible);
        throw;
    }
    mysql_optionsv(mysql, MARIADB_OPT_TLS_PEER_FP, empreinte.constData());
    if (!limite.isForever()) {
        // The connector counts in whole seconds: what is left, rounded up.
        const qint64 resteMs = limite.remainingTime();
        if (resteMs <= 0) {
            mysql_close(mysql);
            throw ErreurBd(QStringLiteral("Connexion impossible à %1:%2 (délai de %3 s dépassé)")
                               .arg(p.hote)
                               .arg(p.port)
                               .arg(p.delaiConnexionSecondes),
                           ErreurBd::Nature::Inaccessible);
        }
        const unsigned int delaiConnexion = static_cast<unsigned int>((resteMs + 999) / 1000);
        mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &delaiConnexion);
    }
    const my_bool non = 0;
    mysql_optionsv(mysql, MYSQL_OPT_RECONNECT, &non);

    const QByteArray hote = p.hote.toUtf8();
    const QByteArray utilisateur = p.utilisateur.toUtf8();
    const QByteArray motDePasse = p.motDePasse.toUtf8();
    const QByteArray base = p.base.toUtf8();
    if (!mysql_real_connect(mysql, hote.constData(), utilisateur.constData(), motDePasse.constData(),
                            base.constData(), p.port, nullptr, CLIENT_FOUND_ROWS)) {
        // The connector's own text goes to the log; the user reads what failed, in French.
        const unsigned int code = mysql_errno(mysql);
        const QString texte = QString::fromUtf8(mysql_error(mysql));
        mysql_close(mysql);
        qInfo().noquote() << QStringLiteral("[DB] Connexion à %1:%2 refusée : %3 (code %4)")
                                 .arg(p.hote)
                                 .arg(p.port)
                                 .arg(texte)
                                 .arg(code);
        throw ErreurBd(messageConnexionImpossible(code, texte, p.hote, p.port), ErreurBd::Nature::Inaccessible, code);
    }
    auto connexion = std::unique_ptr<ConnexionMariaDb>(new ConnexionMariaDb(mysql));
    // First login to this server: its certificate is the one to meet from now on.
    // Not keeping it costs this check on a later connection, not this one.
    if (p.fichierAutorite.isEmpty() && !p.fichierServeursConnus.isEmpty() && connue.isEmpty()) {
        try {
            ServeursConnus(p.fichierServeursConnus).retenir(p.hote, p.port, empreinte);
        } catch (const Erreur& e) {
            qWarning().noquote() << e.message();
        }
    }
    return connexion;
}

ConnexionMariaDb::~ConnexionMariaDb() { close(); }

void ConnexionMariaDb::limiterAttente(const QDeadlineTimer& limite)
{
    if (!mysql_) return;
    const qint64 resteMs = limite.remainingTime();
    if (resteMs == 0)
        throw ErreurBd(QStringLiteral("Délai dépassé : le serveur n'a pas répondu à temps."), ErreurBd::Nature::Inaccessible);
    if (resteMs < 0) return; // no deadline
    const int ms = static_cast<int>(std::min<qint64>(resteMs, std::numeric_limits<int>::max()));
    // The connector's reads and writes (through TLS, on a blocking socket) wait as long as
    // the socket's own limits allow, which the connection set from its options.
    const timeval attente{ms / 1000, (ms % 1000) * 1000};
    const my_socket socket = mysql_get_socket(mysql_);
    if (socket < 0
        || ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &attente, sizeof attente) != 0
        || ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &attente, sizeof attente) != 0)
        throw ErreurBd(QStringLiteral("Délai impossible à appliquer à la connexion."), ErreurBd::Nature::Client);
}

void ConnexionMariaDb::close()
{
    viderCache();
    enTexte_.clear();
    if (mysql_) {
        mysql_close(mysql_);
        mysql_ = nullptr;
    }
}

void ConnexionMariaDb::viderCache()
{
    for (Instruction& i : cache_) mysql_stmt_close(i.st);
    cache_.clear();
    index_.clear();
}

void ConnexionMariaDb::oublier(Instruction* instruction)
{
    const auto trouve = index_.find(instruction->cle);
    if (trouve == index_.end()) return;
    mysql_stmt_close(trouve->second->st);
    cache_.erase(trouve->second);
    index_.erase(trouve);
}

ConnexionMariaDb::Instruction* ConnexionMariaDb::instruction(const QString& sql)
{
    std::string cle = sql.toStdString();
    if (const auto trouve = index_.find(cle); trouve != index_.end()) {
        cache_.splice(cache_.begin(), cache_, trouve->second);
        return &cache_.front();
    }
    if (enTexte_.count(cle)) return nullptr;

    const RequeteNommee requete = RequeteNommee::analyser(sql);
    const QByteArray texte = requete.sql.toUtf8();
    std::unique_ptr<MYSQL_STMT, FermetureInstruction> st(mysql_stmt_init(mysql_));
    if (!st)
        throw ErreurBd(QString::fromUtf8(mysql_error(mysql_)), ErreurBd::Nature::ConnexionAvant,
                       mysql_errno(mysql_));
    if (mysql_stmt_prepare(st.get(), texte.constData(), static_cast<unsigned long>(texte.size())) != 0) {
        // A few statements cannot be prepared (1295); without parameters they run as text.
        if (mysql_stmt_errno(st.get()) == 1295 && requete.noms.isEmpty()) {
            if (enTexte_.size() >= tailleCache) enTexte_.clear();
            enTexte_.insert(std::move(cle));
            return nullptr;
        }
        const ErreurBd erreur = erreurInstruction(st.get(), true);
        if (erreur.connexionPerdue()) viderCache();
        throw erreur;
    }

    Instruction nouvelle;
    nouvelle.cle = std::move(cle);
    nouvelle.noms = requete.noms;
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(st.get())) {
        const unsigned int n = mysql_num_fields(meta);
        MYSQL_FIELD* champs = mysql_fetch_fields(meta);
        auto colonnes = std::make_shared<QStringList>();
        for (unsigned int i = 0; i < n; ++i) colonnes->append(QString::fromUtf8(champs[i].name));
        mysql_free_result(meta);
        nouvelle.colonnes = std::move(colonnes);
    }
    nouvelle.st = st.release();
    if (cache_.size() >= tailleCache) oublier(&cache_.back());
    cache_.push_front(std::move(nouvelle));
    index_.emplace(cache_.front().cle, cache_.begin());
    return &cache_.front();
}

ResultatSql ConnexionMariaDb::executerTexte(const QByteArray& sql)
{
    if (mysql_real_query(mysql_, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
        const unsigned int code = mysql_errno(mysql_);
        const QString brut = QString::fromUtf8(mysql_error(mysql_));
        if (estCodeConnexionPerdue(code))
            throw ErreurBd(brut, code == CR_SERVER_GONE_ERROR ? ErreurBd::Nature::ConnexionAvant
                                                              : ErreurBd::Nature::ConnexionPendant,
                           code);
        throw erreurRefus(code, brut);
    }
    ResultatSql resultat;
    if (MYSQL_RES* res = mysql_store_result(mysql_)) {
        const unsigned int n = mysql_num_fields(res);
        MYSQL_FIELD* champs = mysql_fetch_fields(res);
        auto noms = std::make_shared<QStringList>();
        for (unsigned int i = 0; i < n; ++i) noms->append(QString::fromUtf8(champs[i].name));
        while (MYSQL_ROW ligne = mysql_fetch_row(res)) {
            unsigned long* longueurs = mysql_fetch_lengths(res);
            QList<ValeurTexte> valeurs;
            valeurs.reserve(n);
            for (unsigned int i = 0; i < n; ++i) {
                if (ligne[i]) valeurs.append(QString::fromUtf8(ligne[i], qsizetype(longueurs[i])));
                else valeurs.append(std::nullopt);
            }
            resultat.rows.append(LigneSql(noms, std::move(valeurs)));
        }
        mysql_free_result(res);
    }
    resultat.affectedRows = mysql_affected_rows(mysql_) == static_cast<my_ulonglong>(-1)
                                ? 0 : mysql_affected_rows(mysql_);
    resultat.lastInsertID = mysql_insert_id(mysql_);
    return resultat;
}

ResultatSql ConnexionMariaDb::execute(const QString& sql, const ParametresSql& params)
{
    if (!mysql_)
        throw ErreurBd(QStringLiteral("Connexion fermée."), ErreurBd::Nature::ConnexionAvant,
                       CR_SERVER_GONE_ERROR);

    Instruction* ins = instruction(sql);
    if (!ins) return executerTexte(sql.toUtf8());
    for (const QString& nom : ins->noms) {
        if (!params.contains(nom))
            throw ErreurBd(QStringLiteral("Paramètre manquant : :%1").arg(nom), ErreurBd::Nature::Client);
    }
    MYSQL_STMT* st = ins->st;
    MYSQL_STMT* resultatALiberer = nullptr;

    // A failure leaves the statement in a state not worth reusing: it is dropped (and all
    // of them with a lost connection).
    const auto echec = [&](bool avantEnvoi) {
        ErreurBd erreur = erreurInstruction(st, avantEnvoi);
        resultatALiberer = nullptr;
        if (erreur.connexionPerdue()) viderCache();
        else oublier(ins);
        return erreur;
    };

    Liaisons liaisons(ins->noms.size());
    for (qsizetype i = 0; i < ins->noms.size(); ++i) liaisons.lier(size_t(i), params.value(ins->noms[i]));
    if (!ins->noms.isEmpty() && mysql_stmt_bind_param(st, liaisons.binds.data())) throw echec(true);

    if (mysql_stmt_execute(st) != 0) throw echec(false);

    ResultatSql resultat;
    if (mysql_stmt_field_count(st) > 0) {
        const unsigned int n = mysql_stmt_field_count(st);
        std::shared_ptr<const QStringList> noms = ins->colonnes;
        if (!noms || noms->size() != qsizetype(n)) {
            // The server changed the result's shape since the statement was prepared.
            auto lus = std::make_shared<QStringList>();
            if (MYSQL_RES* meta = mysql_stmt_result_metadata(st)) {
                MYSQL_FIELD* champs = mysql_fetch_fields(meta);
                for (unsigned int i = 0; i < mysql_num_fields(meta); ++i) lus->append(QString::fromUtf8(champs[i].name));
                mysql_free_result(meta);
            }
            ins->colonnes = lus;
            noms = std::move(lus);
        }

        if (mysql_stmt_store_result(st) != 0) throw echec(false);
        resultatALiberer = st;
        struct Liberation {
            MYSQL_STMT*& st;
            ~Liberation()
            {
                if (st) mysql_stmt_free_result(st);
            }
        } liberation{resultatALiberer};

        // Every column is fetched as text; a value longer than its buffer is fetched again.
        constexpr unsigned long tailleInitiale = 256;
        std::vector<MYSQL_BIND> binds(n);
        std::vector<QByteArray> tampons(n, QByteArray(tailleInitiale, Qt::Uninitialized));
        std::vector<unsigned long> longueurs(n);
        std::vector<my_bool> nuls(n), erreurs(n);
        for (unsigned int i = 0; i < n; ++i) {
            binds[i] = MYSQL_BIND{};
            binds[i].buffer_type = MYSQL_TYPE_STRING;
            binds[i].buffer = tampons[i].data();
            binds[i].buffer_length = tailleInitiale;
            binds[i].length = &longueurs[i];
            binds[i].is_null = &nuls[i];
            binds[i].error = &erreurs[i];
        }
        if (mysql_stmt_bind_result(st, binds.data())) throw echec(false);

        resultat.rows.reserve(qsizetype(mysql_stmt_num_rows(st)));
        for (;;) {
            const int etat = mysql_stmt_fetch(st);
            if (etat == MYSQL_NO_DATA) break;
            if (etat == 1) throw echec(false);
            QList<ValeurTexte> valeurs;
            valeurs.reserve(n);
            for (unsigned int i = 0; i < n; ++i) {
                if (nuls[i]) {
                    valeurs.append(std::nullopt);
                } else if (longueurs[i] > tailleInitiale) {
                    QByteArray complet(qsizetype(longueurs[i]), Qt::Uninitialized);
                    MYSQL_BIND b{};
                    unsigned long longueur = 0;
                    b.buffer_type = MYSQL_TYPE_STRING;
                    b.buffer = complet.data();
                    b.buffer_length = longueurs[i];
                    b.length = &longueur;
                    if (mysql_stmt_fetch_column(st, &b, i, 0) != 0) throw echec(false);
                    valeurs.append(QString::fromUtf8(complet.constData(), qsizetype(longueur)));
                } else {
                    valeurs.append(QString::fromUtf8(tampons[i].constData(), qsizetype(longueurs[i])));
                }
            }
            resultat.rows.append(LigneSql(noms, std::move(valeurs)));
        }
    } else {
        const my_ulonglong touchees = mysql_stmt_affected_rows(st);
        resultat.affectedRows = touchees == static_cast<my_ulonglong>(-1) ? 0 : touchees;
        resultat.lastInsertID = mysql_stmt_insert_id(st);
    }
    return resultat;
}
