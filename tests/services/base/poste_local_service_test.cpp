/*
 * Checks that the station number assigned to this machine goes through the preferences and back,
 * under a temporary root set in TARMELON_RACINE.
 */
#include "support/base_test.h"

#include "core/utils/preferences.h"
#include "services/base/poste_local_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Preferences of a throwaway installation root.
class PosteLocalServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dossier.isValid());
        // Read before the overwrite below, so that TearDown can put the old root back for later
        // tests in the process.
        ancienneRacine = qgetenv("TARMELON_RACINE");
        qputenv("TARMELON_RACINE", dossier.path().toUtf8());
    }
    void TearDown() override { qputenv("TARMELON_RACINE", ancienneRacine); }

    QTemporaryDir dossier;
    QByteArray ancienneRacine;
};

TEST_F(PosteLocalServiceTest, AssignationDuPoste)
{
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), std::nullopt);
    PosteLocalService::assigner(5);
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), 5);
    EXPECT_EQ(Preferences::valeur(QStringLiteral("poste_travail_id_local")).toInt(), 5);
    PosteLocalService::assigner(12);
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), 12);
    // Zero reads back as no station, not as station 0.
    PosteLocalService::assigner(0);
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), std::nullopt);
    // Assigned again first: after the zero above, the getter already gives nullopt and the removal
    // would prove nothing.
    PosteLocalService::assigner(7);
    PosteLocalService::retirerAssignation();
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), std::nullopt);
    // The getter also gives nullopt for a stored non-number, so only this shows that the key
    // itself is gone.
    EXPECT_FALSE(Preferences::contient(QStringLiteral("poste_travail_id_local")));

    // A value that is not a number counts as no station.
    Preferences::ecrire(QStringLiteral("poste_travail_id_local"), QStringLiteral("poste 3"));
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), std::nullopt);
}

} // namespace
