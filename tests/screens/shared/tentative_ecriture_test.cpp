#include "screens/shared/tentative_ecriture.h"

#include <gtest/gtest.h>

namespace {

using Etat = TentativeEcriture::Etat;

// The token of a screen's write across attempts: kept for an unchanged input, kept and the
// input locked after an unknown outcome whatever follows, until recorded or given up.
TEST(TentativeEcriture, JetonSelonLaSaisieEtLIssue)
{
    TentativeEcriture t;
    const QString premier = t.commencer("500|especes");
    EXPECT_EQ(t.etat(), Etat::Enregistrement);
    EXPECT_TRUE(t.saisieVerrouillee());
    t.echouer(); // refused: nothing recorded
    EXPECT_FALSE(t.saisieVerrouillee());
    EXPECT_EQ(t.commencer("500|especes"), premier); // pressed again, input unchanged
    t.echouer();
    const QString autre = t.commencer("600|especes"); // input changed
    EXPECT_NE(autre, premier);

    t.issueInconnue();
    EXPECT_EQ(t.etat(), Etat::IssueInconnue);
    EXPECT_TRUE(t.saisieVerrouillee());
    EXPECT_EQ(t.commencer("600|especes"), autre); // "Réessayer"
    t.echouer();                                  // the server restarting: still unknown
    EXPECT_EQ(t.etat(), Etat::IssueInconnue);
    EXPECT_EQ(t.commencer("autre chose"), autre); // the input cannot have changed meanwhile
    t.reussir();
    EXPECT_EQ(t.etat(), Etat::Saisie);
    EXPECT_TRUE(t.jeton().isEmpty());
    EXPECT_NE(t.commencer("600|especes"), autre); // the next payment of the same amount

    t.issueInconnue();
    t.abandonner();
    EXPECT_FALSE(t.saisieVerrouillee());
    EXPECT_TRUE(t.jeton().isEmpty());
}

} // namespace
