#include "core/tablette/chiffrement_tablette.h"

#include "core/utils/erreur.h"
#include "support/surveillance_gui.h"

#include <gtest/gtest.h>

#include <QFutureWatcher>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// A test key made with `openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048`, and
// texts encrypted for it by `openssl pkeyutl -encrypt -pkeyopt rsa_padding_mode:oaep`, with
// `-pkeyopt rsa_oaep_md:sha256 -pkeyopt rsa_mgf1_md:sha256` (and without: OAEP with SHA-1).
const char* const clePem =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIEvgIBADANBgkqhkiG9w0BAQEFAASCBKgwggSkAgEAAoIBAQCg7dWJKqjXbI1U\n"
    "zuQr/54FPeHEKjhc9ctP4zLjFfFQkWW29y/sff9yet7Vv0gbMGaE26BPNvSdbHWB\n"
    "i8e8mOFo3tAGzRr1mTBKL04igEtqoFUGxR9cBCIX5huj6RKg6dXrDozuvIzLSLef\n"
    "kSl2U2BQtAgCvn0OG91rDUnpjZISXUzcMs+9o30gZJ7NvF8PQZMv5BIg/7YN5Coj\n"
    "7hd9kCF990X1Z3I15AIbRvneGAHvCHKoMVv/pok7bf8uI6gbmz/rfegCNQ4iky42\n"
    "kiTIyeCRxj35JkzBx2H9lQrGnaLZOxCn8/lepppoUIgkB6+fFO08W/bh4bSInCbn\n"
    "6oIVaPinAgMBAAECggEAPa7rykevr+LLyVYD31l7GEc/4hDMydTsuRI8zw36EQeq\n"
    "FRdqJxukbhzqjMNkwActRH9qUvKdkDmiUKVjScbPn4LH+dNkIf81ozm+mTrTrWsH\n"
    "LDEidAKhjseEkK8llMgMVqydGGTtEn4s49ygJ9qNcGGRMHwTMvU7SW0uh3bcJm1A\n"
    "nNZtr7Qa15y1fRgMQ+8mZ6dgoGipEeqS9/3ahYF6lZq3YK2RgRFtCV+5CXGu5xyf\n"
    "gcmLn2whbHbSG7qwEpRBBfgwp43aYNvv197EcHtF5AK7rQ36tVsse5z4OETF6A+K\n"
    "OTN6mNr/8Pe2tfzyRE80LoFcVU7fbdSWs0wE5Ji+AQKBgQDa9C56NErpxMzm6RZ7\n"
    "YKB2Bc4bsAwgz9Nkx05QxpTTe8VYbU8PeNJbTxKbDmawjnI9pCdv5U0yKC2IysKg\n"
    "H9VhREVcQxsniqGBgEn5Bg+GekrSquGHqQanzsYdcgJuxsymfomX04le5NqFrdXx\n"
    "rehkNY65ZHE88b6qUPooD6btbwKBgQC8KFpSNn6foXegJmKdSEasv6HIDbfOsaLS\n"
    "DdvrNJOZbpL6TAotbsWF6cA/vKszHz8RKMwmYtSaVI3EI/t9P+MFMZAKSBWkPgj8\n"
    "FQhKQpFcDkNUpJcyoyDpkDhi12ismodW1PmrchwAXWP+vBvO4yLUDmivuagFe5f6\n"
    "Y7YOhUr8SQKBgQC1MCYZ+JYZl0McvrxdAtwmbq1d2jRfHrxHhGr5iytzStRHVcV7\n"
    "/zbMWsYBzEwMRQSin+oGvdFA9WCg93FRgqZYZF+ldt7MvPrjqJ8OVQaZ+S9b4A7b\n"
    "7XLVgNYPXd5Hf3mxObtxCZt/DJEM2IrYAVrzOiLOpiDTFxX56SLp7fHsPwKBgCnR\n"
    "tjFrlz0XgCUCIwzeEYc3mFeEZQP1i0Cwf96I8v05DEXBPMnYQuJ+j5Ia9toH6daA\n"
    "gM9PS/15KYEcljrCRkzTNTZzywuUFh8g9ZS7st8I9IINiuVgSGJhAYdGZSdnuQjd\n"
    "kRg/5mVWXHEzkeKrrQQAp9fWpbeCPscR/la/3WixAoGBANSImt92Cl75ThA3aHQv\n"
    "pvJs0JPvBFeftbvW9d7FCjROmyWiWgWHTiiihhD3j1QTr6W3AZOCnjIGUa03FUp2\n"
    "q2x/vw4xNqh2w+t6X+aioGvwmhDdQj6fQ8rdyl0u6io/ZEb2hapeviF1YO9EksI8\n"
    "md6l30j9K581OVDgafANik9Z\n"
    "-----END PRIVATE KEY-----\n";
const char* const chiffreOaepSha256 =
    "SRY3bpKzSfTBar8mJOUI//zjFa62Y5/oyJVFklTCJozpaUzW6JhP6QhmN+Rsv4r0Md7/vKtDngXrHePcuri1QKeDvrrtVEmF"
    "jtyHMdQtQOYgDrzhFxvwpN0UTAbcEoVyTbD4vYdPdteX6ls7ndfi/wzFJOcYbZ2+JXsK27Ai/EQPEoOqhDABGkbcWO41UVZx"
    "5AVr4U4vGhGlbcLyV0CSuGEERmRbGIMVAapsH2KXRn/paW1k9dMfbAb9RMJYsYC290PQKCqcve1+zjEU4kq0PhxDO9pnXP+x"
    "los9oLThU/w4mXXXJVAtqwrxWfgiuOj0Z7yaJD6Guske/MfEef3G0Q==";
const char* const chiffreOaepSha1 =
    "RhYIkEbmZxL63J/WwOprSa4dA/SSM5fRup3w28zWp3XppDRes5HRlsFYv6I/Pz6kIRm2N4JmUYQDZX8uaJr7wiUbFhaERl21"
    "S6AwKrYLso2rCgNRubk+sd/ahHQ5CTQQ5pcbU5Q7Vx/Tr704kb/nS5BtKOXbQOvhW1q/WSQiiU2rGOYo4nFM/KFPz0LjEJgD"
    "JB7MoMvoy+ouGwtdL7utOCzGUH2zT8fl7gRJ3FQmbqiqT7cJT5Fg4C6Xbgpc1XIeroCSU/QIVmb3UIMh4YhjDSLX176D3z4d"
    "cNGvwycZT7ZcSJRJBLrSirxRsH6surmTXTlpaxAHGhayflVscPd8lg==";
const QByteArray clairOpenssl = QByteArrayLiteral("mot de passe: Bi\xc3\xa8re#42");
// `openssl rsa -noout -modulus`, lower-cased.
const char* const moduleOpenssl =
    "a0edd5892aa8d76c8d54cee42bff9e053de1c42a385cf5cb4fe332e315f1509165b6f72fec7dff727aded5bf481b3066"
    "84dba04f36f49d6c75818bc7bc98e168ded006cd1af599304a2f4e22804b6aa05506c51f5c042217e61ba3e912a0e9d5"
    "eb0e8ceebc8ccb48b79f912976536050b40802be7d0e1bdd6b0d49e98d92125d4cdc32cfbda37d20649ecdbc5f0f4193"
    "2fe41220ffb60de42a23ee177d90217df745f5677235e4021b46f9de1801ef0872a8315bffa6893b6dff2e23a81b9b3f"
    "eb7de802350e22932e369224c8c9e091c63df9264cc1c761fd950ac69da2d93b10a7f3f95ea69a6850882407af9f14ed"
    "3c5bf6e1e1b4889c26e7ea821568f8a7";

CleRsaPrivee cleDeTest()
{
    BIO* bio = BIO_new_mem_buf(clePem, -1);
    EVP_PKEY* cle = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return CleRsaPrivee(cle);
}

QByteArray hexa(const char* texte)
{
    return QByteArray::fromHex(texte);
}

ObjetJson chargeExemple()
{
    return ObjetJson().ajouter(QStringLiteral("op"), QStringLiteral("ping")).ajouter(QStringLiteral("n"), QStringLiteral("été"));
}

QJsonObject commeObjet(const MessageScelle& m)
{
    return QJsonObject{{QStringLiteral("iv"), m.iv}, {QStringLiteral("d"), m.d}};
}

TEST(ChiffrementTablette, AleatoiresDeLaBonneForme)
{
    EXPECT_EQ(ChiffrementTablette::octetsAleatoires().size(), 12);
    EXPECT_NE(ChiffrementTablette::octetsAleatoires(), ChiffrementTablette::octetsAleatoires());
    static const QRegularExpression forme(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> vus;
    QSet<QChar> chiffres;
    for (int i = 0; i < 200; ++i) {
        const QString id = ChiffrementTablette::identifiantAleatoire();
        EXPECT_TRUE(forme.match(id).hasMatch()) << id.toStdString();
        vus.insert(id);
        for (QChar c : id) chiffres.insert(c);
    }
    EXPECT_EQ(vus.size(), 200);
    EXPECT_EQ(chiffres.size(), 16); // every digit turns up in 6 400 draws
}

// Vectors computed outside this code: the GCM reference case of a zero key, IV and block, and
// a JSON reply sealed by another AES-GCM implementation under a 128- and a 256-bit key.
TEST(ChiffrementTablette, GcmVecteursConnus)
{
    const struct {
        QByteArray cle, iv, clair, scelle;
    } cas[] = {
        {QByteArray(16, 0), QByteArray(12, 0), QByteArray(16, 0),
         hexa("0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf")},
        {hexa("000102030405060708090a0b0c0d0e0f"), hexa("cafebabefacedbaddecaf888"), chargeExemple().texte(),
         hexa("f25ba8c6a7cda371c37eaeaa71d8cec5bc29fb8d2f2819874cb0ff84a8ed34fd00b229306463a4d96d")},
        {hexa("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), hexa("cafebabefacedbaddecaf888"),
         chargeExemple().texte(),
         hexa("f181cf5688406d6b2f653aff573fe71d370203f8abdac35633996ecac65ff726813590164d703863e4")},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(ChiffrementTablette::scellerGcm(c.cle, c.iv, c.clair).toHex(), c.scelle.toHex());
        EXPECT_EQ(ChiffrementTablette::ouvrirGcm(c.cle, c.iv, c.scelle), c.clair);
    }
    // The sealed reply as the tablet sends it: base64 texts, opened into the JSON it held.
    const QJsonObject reponse{{QStringLiteral("iv"), QString::fromLatin1(hexa("cafebabefacedbaddecaf888").toBase64())},
                              {QStringLiteral("d"), QString::fromLatin1(cas[1].scelle.toBase64())}};
    EXPECT_EQ(ChiffrementTablette::dechiffrer(cas[1].cle, reponse),
              QJsonObject({{QStringLiteral("op"), QStringLiteral("ping")}, {QStringLiteral("n"), QStringLiteral("été")}}));
}

TEST(ChiffrementTablette, AllerRetourEtCopiesDifferentes)
{
    for (const int taille : {16, 24, 32}) {
        const QByteArray cle(taille, char(taille));
        const MessageScelle a = ChiffrementTablette::chiffrer(cle, chargeExemple());
        const MessageScelle b = ChiffrementTablette::chiffrer(cle, chargeExemple());
        EXPECT_NE(a.iv, b.iv);
        EXPECT_NE(a.d, b.d);
        EXPECT_EQ(QByteArray::fromBase64(a.iv.toLatin1()).size(), 12);
        EXPECT_EQ(QByteArray::fromBase64(a.d.toLatin1()).size(), chargeExemple().texte().size() + 16);
        EXPECT_EQ(ChiffrementTablette::dechiffrer(cle, commeObjet(a)).toObject().value(QStringLiteral("n")).toString(),
                  QStringLiteral("été"));
    }
    EXPECT_THROW(ChiffrementTablette::chiffrer(QByteArray(20, 'k'), chargeExemple()), Erreur);
}

TEST(ChiffrementTablette, ScelleAltereRefuse)
{
    const QByteArray cle(32, 'k');
    const MessageScelle bon = ChiffrementTablette::chiffrer(cle, chargeExemple());
    const QByteArray iv = QByteArray::fromBase64(bon.iv.toLatin1());
    const QByteArray d = QByteArray::fromBase64(bon.d.toLatin1());
    const auto inverser = [](QByteArray octets, qsizetype i) {
        octets[i] = char(octets[i] ^ 0x01);
        return QString::fromLatin1(octets.toBase64());
    };
    const struct {
        const char* nom;
        QJsonObject scelle;
        QByteArray cle;
    } cas[] = {
        {"tag", {{"iv", bon.iv}, {"d", inverser(d, d.size() - 1)}}, cle},
        {"chiffre", {{"iv", bon.iv}, {"d", inverser(d, 0)}}, cle},
        {"iv", {{"iv", inverser(iv, 5)}, {"d", bon.d}}, cle},
        {"tag coupe", {{"iv", bon.iv}, {"d", QString::fromLatin1(d.left(d.size() - 1).toBase64())}}, cle},
        {"autre cle", commeObjet(bon), QByteArray(32, 'j')},
        {"iv absent", {{"d", bon.d}}, cle},
        {"d pas un texte", {{"iv", bon.iv}, {"d", 12}}, cle},
        {"base64 invalide", {{"iv", bon.iv}, {"d", QStringLiteral("@@@@")}}, cle},
    };
    for (const auto& c : cas) EXPECT_THROW(ChiffrementTablette::dechiffrer(c.cle, c.scelle), Erreur) << c.nom;

    // Sealed correctly, but not JSON.
    const QByteArray ivPropre = ChiffrementTablette::octetsAleatoires();
    const QJsonObject html{{"iv", QString::fromLatin1(ivPropre.toBase64())},
                           {"d", QString::fromLatin1(ChiffrementTablette::scellerGcm(cle, ivPropre, "<html>").toBase64())}};
    EXPECT_THROW(ChiffrementTablette::dechiffrer(cle, html), Erreur);
}

TEST(ChiffrementTablette, OaepCommeLOutilOpenssl)
{
    const CleRsaPrivee cle = cleDeTest();
    ASSERT_TRUE(cle.estValide());
    const PaireRsa paire(cle);
    EXPECT_EQ(paire.clePublique(), QString::fromLatin1(moduleOpenssl) + QStringLiteral(":10001"));

    EXPECT_EQ(ChiffrementTablette::dechiffrerRsa(cle, QString::fromLatin1(chiffreOaepSha256)), clairOpenssl);
    // Same key, OAEP over SHA-1: not this scheme.
    EXPECT_THROW(ChiffrementTablette::dechiffrerRsa(cle, QString::fromLatin1(chiffreOaepSha1)), Erreur);
    QByteArray altere = QByteArray::fromBase64(chiffreOaepSha256);
    altere[100] = char(altere[100] ^ 0x40);
    EXPECT_THROW(ChiffrementTablette::dechiffrerRsa(cle, QString::fromLatin1(altere.toBase64())), Erreur);
    EXPECT_THROW(ChiffrementTablette::dechiffrerRsa(cle, QStringLiteral("pas du base64 !")), Erreur);

    // Encrypting for a key given as its text: OAEP pads at random, so two encryptions differ;
    // a 2048-bit key gives 256 bytes of output and takes at most 256 - 2 * 32 - 2 bytes in.
    const QString a = ChiffrementTablette::chiffrerRsa(paire.clePublique(), clairOpenssl);
    const QString b = ChiffrementTablette::chiffrerRsa(paire.clePublique(), clairOpenssl);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 344);
    EXPECT_EQ(ChiffrementTablette::dechiffrerRsa(cle, a), clairOpenssl);
    EXPECT_EQ(ChiffrementTablette::dechiffrerRsa(cle, ChiffrementTablette::chiffrerRsa(paire.clePublique(), QByteArray(190, 'x'))),
              QByteArray(190, 'x'));
    EXPECT_THROW(ChiffrementTablette::chiffrerRsa(paire.clePublique(), QByteArray(191, 'x')), Erreur);
    for (const char* texte : {"", "abc", "ABCD:10001", "abcd:", "abcd:10001:1", " abcd:10001"})
        EXPECT_THROW(ChiffrementTablette::chiffrerRsa(QString::fromLatin1(texte), "x"), Erreur) << texte;
}

// The pair is made on a worker: the GUI thread is never held meanwhile.
TEST(ChiffrementTablette, PaireFaiteHorsDuFilPrincipal)
{
    // Several pairs one after the other, none of them made on the GUI thread (however little
    // one costs there) nor holding it.
    const ChiffrementTablette::ComptePaires avant = ChiffrementTablette::comptePaires();
    SurveillanceGui surveillance;
    QList<PaireRsa> paires;
    while (paires.size() < 4) {
        QFuture<PaireRsa> futur = ChiffrementTablette::genererPaire();
        QFutureWatcher<PaireRsa> veilleur;
        veilleur.setFuture(futur);
        ASSERT_TRUE(QTest::qWaitFor([&] { return veilleur.isFinished(); }, 30000));
        paires.append(futur.result());
    }
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_GE(ChiffrementTablette::comptePaires().faites, avant.faites + 4);
    EXPECT_EQ(ChiffrementTablette::comptePaires().surFilPrincipal, avant.surFilPrincipal);

    static const QRegularExpression forme(QStringLiteral("^[1-9a-f][0-9a-f]{511}:10001$"));
    for (const PaireRsa& p : paires) {
        EXPECT_TRUE(forme.match(p.clePublique()).hasMatch()) << p.clePublique().toStdString();
        EXPECT_EQ(ChiffrementTablette::dechiffrerRsa(p.clePrivee(), ChiffrementTablette::chiffrerRsa(p.clePublique(), "cle")),
                  QByteArray("cle"));
    }
    EXPECT_NE(paires[0].clePublique(), paires[1].clePublique());
}

} // namespace
