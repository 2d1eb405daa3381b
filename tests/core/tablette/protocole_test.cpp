#include "core/tablette/protocole.h"

#include "core/utils/erreur.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonObject json(const char* texte)
{
    return QJsonDocument::fromJson(texte).object();
}

TEST(Protocole, ParametresVersJson)
{
    EXPECT_TRUE(protocole::parametresVersJson({}).isNull());

    const ParametresSql parametres{
        {QStringLiteral("texte"), QStringLiteral("Bière")},
        {QStringLiteral("entier"), 42},
        {QStringLiteral("grand"), qlonglong(9007199254740993LL)},
        {QStringLiteral("reel"), 12.5},
        {QStringLiteral("vrai"), true},
        {QStringLiteral("nul"), QVariant()},
        {QStringLiteral("quand"), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45))},
        {QStringLiteral("jour"), QDate(2024, 3, 5)},
    };
    const QJsonValue p = protocole::parametresVersJson(parametres);
    ASSERT_TRUE(p.isObject());
    // Written as the link sends it: names in the map's order, each value in its JSON type.
    EXPECT_EQ(ObjetJson().ajouter(QStringLiteral("p"), p).texte(),
              QByteArray(R"({"p":{"entier":42,"grand":9007199254740993,"jour":"2024-03-05","nul":null,)"
                         R"("quand":"2024-03-05 07:08:09.045","reel":12.5,"texte":"Bière","vrai":true}})"));
}

TEST(Protocole, ResultatDepuisJson)
{
    const struct {
        const char* nom;
        const char* reponse;
        int lignes;
        quint64 aff, id;
    } cas[] = {
        {"ecriture", R"({"lignes":[],"aff":3,"id":41})", 0, 3, 41},
        {"avec une ligne, aff et id ignores", R"({"lignes":[{"x":1}],"aff":3,"id":41})", 1, 0, 0},
        {"aff reel", R"({"lignes":[],"aff":3.0,"id":41.9})", 0, 3, 41},
        {"absents ou nuls", R"({"lignes":[],"aff":null})", 0, 0, 0},
        {"pas des nombres", R"({"lignes":[],"aff":"3","id":-2})", 0, 0, 0},
        {"grand id", R"({"lignes":[],"id":9007199254740993})", 0, 0, 9007199254740993ULL},
    };
    for (const auto& c : cas) {
        const ResultatSql r = protocole::resultatDepuisJson(json(c.reponse));
        EXPECT_EQ(r.rows.size(), c.lignes) << c.nom;
        EXPECT_EQ(r.affectedRows, c.aff) << c.nom;
        EXPECT_EQ(r.lastInsertID, c.id) << c.nom;
    }
    for (const char* mauvais : {R"({"aff":1})", R"({"lignes":{}})", R"({"lignes":[1]})", R"({"lignes":[{"a":1},"b"]})"})
        EXPECT_THROW(protocole::resultatDepuisJson(json(mauvais)), Erreur) << mauvais;
}

// Values of a row come out as the server's text: what the readers of result rows expect.
TEST(Protocole, ValeursDesLignesEnTexte)
{
    const ResultatSql r = protocole::resultatDepuisJson(json(
        R"({"lignes":[{"id":7,"prix":1500.0,"taux":1.5,"nom":"Bière","note":null,"actif":1,"vrai":true,)"
        R"("liste":[1,"a"],"dette":-0.1234567}, {"id":8}]})"));
    ASSERT_EQ(r.rows.size(), 2);
    const LigneSql& l = r.rows.first();
    EXPECT_EQ(l.valeur(QStringLiteral("id")), QStringLiteral("7"));
    EXPECT_EQ(l.valeur(QStringLiteral("prix")), QStringLiteral("1500"));
    EXPECT_EQ(l.valeur(QStringLiteral("taux")), QStringLiteral("1.5"));
    EXPECT_EQ(l.valeur(QStringLiteral("nom")), QStringLiteral("Bière"));
    EXPECT_TRUE(l.contient(QStringLiteral("note")));
    EXPECT_EQ(l.valeur(QStringLiteral("note")), std::nullopt);
    EXPECT_EQ(l.valeur(QStringLiteral("actif")), QStringLiteral("1"));
    EXPECT_EQ(l.valeur(QStringLiteral("vrai")), QStringLiteral("true"));
    EXPECT_EQ(l.valeur(QStringLiteral("liste")), QStringLiteral(R"([1,"a"])"));
    EXPECT_EQ(l.valeur(QStringLiteral("dette")), QStringLiteral("-0.123457"));
    EXPECT_EQ(r.rows[1].colonnes(), QStringList{QStringLiteral("id")});
}

// The payload and the envelope keep the link's order of keys, whatever their names.
TEST(Protocole, OrdreDesClesDeLaChargeEtDeLEnveloppe)
{
    const ObjetJson champs = ObjetJson()
                                 .ajouter(QStringLiteral("tx"), QStringLiteral("t1"))
                                 .ajouter(QStringLiteral("sql"), QStringLiteral("SELECT 1"))
                                 .ajouter(QStringLiteral("p"), protocole::parametresVersJson({}));
    const ObjetJson charge = protocole::charge(QStringLiteral("exec"), champs, 1700000000123, QStringLiteral("ab12"));
    EXPECT_EQ(charge.texte(),
              QByteArray(R"({"op":"exec","tx":"t1","sql":"SELECT 1","p":null,"t":1700000000123,"n":"ab12"})"));

    const QByteArray cle(16, 'k');
    const QByteArray texte = protocole::enveloppe(QStringLiteral("f00d"), ChiffrementTablette::chiffrer(cle, charge));
    const QJsonObject lu = QJsonDocument::fromJson(texte).object();
    const QByteArray attendu = "{\"a\":\"f00d\",\"iv\":\"" + lu.value("iv").toString().toLatin1() + "\",\"d\":\""
        + lu.value("d").toString().toLatin1() + "\"}";
    EXPECT_EQ(texte, attendu);
    // The sealed text itself is the payload's, in its order.
    const QByteArray ouvert = ChiffrementTablette::ouvrirGcm(cle, QByteArray::fromBase64(lu.value("iv").toString().toLatin1()),
                                                            QByteArray::fromBase64(lu.value("d").toString().toLatin1()));
    EXPECT_EQ(ouvert, charge.texte());
}

} // namespace
