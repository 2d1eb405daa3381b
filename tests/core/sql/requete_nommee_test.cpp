#include "core/sql/requete_nommee.h"

#include <gtest/gtest.h>

namespace {

struct CasAnalyse {
    const char* sql;
    const char* attendu;
    QStringList noms;
};

TEST(RequeteNommee, RemplaceLesNomsEtLaisseLeResteIntact)
{
    const CasAnalyse cas[] = {
        {"SELECT * FROM t WHERE id = :id", "SELECT * FROM t WHERE id = ?", {"id"}},
        {"UPDATE t SET a = :v, b = :v WHERE c = :c_2", "UPDATE t SET a = ?, b = ? WHERE c = ?", {"v", "v", "c_2"}},
        {"SELECT ':pas_un' , \"x:y\", `co:l` FROM t WHERE a=:a", "SELECT ':pas_un' , \"x:y\", `co:l` FROM t WHERE a=?", {"a"}},
        {"SELECT 'l''apostrophe :x', 'anti\\':y' , :z", "SELECT 'l''apostrophe :x', 'anti\\':y' , ?", {"z"}},
        {"SELECT @n := 1, '12:30:00', :heure", "SELECT @n := 1, '12:30:00', ?", {"heure"}},
        {"SELECT 1 -- :commentaire\n, :apres", "SELECT 1 -- :commentaire\n, ?", {"apres"}},
        {"SELECT /* :bloc */ :b # :fin", "SELECT /* :bloc */ ? # :fin", {"b"}},
        {"SELECT a::b, :1 FROM t", "SELECT a::b, :1 FROM t", {}},
        {"INSERT INTO t (nom) VALUES (:nom_été)", "INSERT INTO t (nom) VALUES (?)", {"nom_été"}},
    };
    for (const auto& c : cas) {
        const RequeteNommee r = RequeteNommee::analyser(QString::fromUtf8(c.sql));
        EXPECT_EQ(r.sql, QString::fromUtf8(c.attendu)) << c.sql;
        EXPECT_EQ(r.noms, c.noms) << c.sql;
    }
}

TEST(RequeteNommee, ReconnaitLesLectures)
{
    const std::pair<const char*, bool> cas[] = {
        {"SELECT 1", true},
        {"  select * from t", true},
        {"/* note */ SELECT 1", true},
        {"-- note\nSHOW TABLES", true},
        {"(SELECT 1) UNION (SELECT 2)", true},
        {"WITH x AS (SELECT 1) SELECT * FROM x", true},
        {"SELECT * FROM t FOR UPDATE", true},
        {"SELECT 1 INTO OUTFILE '/tmp/x'", false},
        {"INSERT INTO t VALUES (1)", false},
        {"UPDATE t SET a = 1", false},
        {"DELETE FROM t", false},
        {"START TRANSACTION", false},
        {"", false},
    };
    for (const auto& [sql, lecture] : cas) EXPECT_EQ(estLectureSeule(QString::fromUtf8(sql)), lecture) << sql;
}

} // namespace
