/*
 * Checks the helpers that number SQL marks and bind values, then proteger(), which runs a piece of
 * work and turns an exception into a failure value and a log line. The log is read through a
 * message handler installed for the length of a test. The later tests settle which failures a
 * caller may ask to receive as exceptions instead.
 */
#include "services/base/aides_donnees.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using AidesDonnees::IssueInconnue;
using AidesDonnees::proteger;

// Collects the debug lines written while it lives.
class Journal {
public:
    // Empties the shared list, then takes the place of the current message handler, which is kept
    // to be put back. Messages of every type are collected and the earlier handler does not see
    // them. Two of these must not overlap, since the second would erase the lines of the first.
    Journal()
    {
        lignes().clear();
        ancien_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lignes() << m; });
    }
    ~Journal() { qInstallMessageHandler(ancien_); }
    // Static because Qt takes the handler as a plain function pointer: the lambda cannot capture
    // anything and has to reach the list this way.
    static QStringList& lignes()
    {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler ancien_;
};

} // namespace

TEST(AidesDonnees, MarquesNommentChaqueValeurDeLaTranche)
{
    struct Cas {
        QList<int> ids;
        const char* prefixe;
        qsizetype debut, fin;
        QString marques;
        ParametresSql valeurs;
    };
    // An end of -1 means the whole list. An empty list gives an empty string and binds nothing.
    const QList<Cas> cas{
        {{4, 7, 9}, "i", 0, -1, QStringLiteral(":i0, :i1, :i2"),
         {{QStringLiteral("i0"), 4}, {QStringLiteral("i1"), 7}, {QStringLiteral("i2"), 9}}},
        // A slice starts again at 0; an end past the list stops at its end.
        {{4, 7, 9}, "a", 1, 10, QStringLiteral(":a0, :a1"), {{QStringLiteral("a0"), 7}, {QStringLiteral("a1"), 9}}},
        {{}, "i", 0, -1, QString(), {}},
    };
    for (const Cas& c : cas) {
        ParametresSql p;
        EXPECT_EQ(AidesDonnees::marques(c.ids, p, c.prefixe, c.debut, c.fin), c.marques);
        EXPECT_EQ(p, c.valeurs) << c.marques.toStdString();
    }
    // Parameters already bound stay in place, so several lists can feed one query if each has its
    // own prefix.
    ParametresSql p{{QStringLiteral("autre"), 1}};
    EXPECT_EQ(AidesDonnees::marques(QStringList{QStringLiteral("x"), QStringLiteral("y")}, p, "t"),
              QStringLiteral(":t0, :t1"));
    EXPECT_EQ(p, (ParametresSql{{QStringLiteral("autre"), 1}, {QStringLiteral("t0"), QStringLiteral("x")},
                                {QStringLiteral("t1"), QStringLiteral("y")}}));
}

TEST(AidesDonnees, ValeursLiees)
{
    // Only a missing number or, with texteOuNul(), an empty text becomes null. The number 0 is a
    // value and stays one, and texte() turns even a null QString into an empty text that is not
    // null.
    EXPECT_TRUE(AidesDonnees::entierOuNul(std::nullopt).isNull());
    EXPECT_EQ(AidesDonnees::entierOuNul(0), QVariant(0));
    EXPECT_TRUE(AidesDonnees::texteOuNul(QStringLiteral("")).isNull());
    EXPECT_EQ(AidesDonnees::texteOuNul(QStringLiteral("a")), QVariant(QStringLiteral("a")));
    const QVariant vide = AidesDonnees::texte(QString());
    EXPECT_FALSE(vide.isNull());
    EXPECT_EQ(vide.toString(), QString());
}

TEST(AidesDonnees, ProtegerDonneLEchecEtLeJournalise)
{
    Journal journal;
    constexpr IssueInconnue absorber = IssueInconnue::absorber;
    EXPECT_EQ(proteger("Service", "lire", -1, [] { return 3; }, absorber), 3);
    EXPECT_TRUE(Journal::lignes().isEmpty());

    EXPECT_EQ(proteger("Service", "lire", -1, []() -> int { throw Erreur(QStringLiteral("refusé")); }, absorber), -1);
    EXPECT_EQ(proteger("", "lire", -1, []() -> int { throw std::runtime_error("panne"); }, absorber), -1);
    EXPECT_EQ(proteger("Service", "lire", -1, []() -> int { throw 1; }, absorber), -1);
    // The form without a return value has nothing to answer, so the flag shows that the work did
    // start before it threw.
    bool fait = false;
    proteger(
        "Service", "ecrire",
        [&] {
            fait = true;
            throw Erreur(QStringLiteral("perdu"));
        },
        absorber);
    EXPECT_TRUE(fait);
    // One line for each failure, none for the success. Without a service name the dot goes too,
    // and something thrown that is not an exception object gets a fixed wording.
    EXPECT_EQ(Journal::lignes(), (QStringList{QStringLiteral("Service.lire error: refusé"),
                                              QStringLiteral("lire error: panne"),
                                              QStringLiteral("Service.lire error: erreur inattendue"),
                                              QStringLiteral("Service.ecrire error: perdu")}));
}

TEST(AidesDonnees, CommitSansReponseTransmisSeulementSurDemande)
{
    Journal journal;
    const auto inconnue = []() -> bool {
        throw ErreurBd(QStringLiteral("sans réponse"), ErreurBd::Nature::IssueInconnue);
    };
    EXPECT_FALSE(proteger("Service", "ecrire", false, inconnue, IssueInconnue::absorber));
    EXPECT_THROW(proteger("Service", "ecrire", false, inconnue, IssueInconnue::transmettre), ErreurBd);
    // The same for work that answers nothing.
    EXPECT_NO_THROW(proteger("Service", "ecrire", [&] { inconnue(); }, IssueInconnue::absorber));
    EXPECT_THROW(proteger("Service", "ecrire", [&] { inconnue(); }, IssueInconnue::transmettre), ErreurBd);
    // Any other failure of a transmitting caller is still answered with the failure value.
    EXPECT_FALSE(proteger(
        "Service", "ecrire", false,
        []() -> bool { throw ErreurBd(QStringLiteral("refusé"), ErreurBd::Nature::Serveur, 1205); },
        IssueInconnue::transmettre));
    // Every caller logs what happened, the passed-on ones too.
    EXPECT_EQ(Journal::lignes().size(), 5);
    // Index 1 is the first failure that was passed on, which shows that it was logged before it
    // left.
    EXPECT_EQ(Journal::lignes().value(1), QStringLiteral("Service.ecrire error: sans réponse"));
}

// A failure worded for the user (a restore in progress, a lost connection) goes on to a
// transmitting caller, which shows it; an absorbing one still answers with its failure value.
TEST(AidesDonnees, RefusExpliqueTransmisCommeLIssueInconnue)
{
    Journal journal;
    // Two ways to be worded for the user: a server refusal marked with expliquee(), and a
    // connection lost during the work, which needs no mark.
    const std::function<bool()> echecs[]{
        []() -> bool {
            throw ErreurBd(QStringLiteral("Écriture refusée : restauration"), ErreurBd::Nature::Serveur, 1290).expliquee();
        },
        []() -> bool { throw ErreurBd(QStringLiteral("Connexion perdue"), ErreurBd::Nature::ConnexionPendant, 2013); },
    };
    for (const auto& echec : echecs) {
        EXPECT_FALSE(proteger("Service", "ecrire", false, echec, IssueInconnue::absorber));
        try {
            proteger("Service", "ecrire", false, echec, IssueInconnue::transmettre);
            // Reached only if proteger() returned. A try block is used instead of EXPECT_THROW so
            // that the exception itself can be examined.
            ADD_FAILURE() << "refus absorbé";
        } catch (const ErreurBd& e) {
            EXPECT_TRUE(e.messagePourUtilisateur());
        }
    }
    // The server's own text of a refusal stays behind the failure value.
    EXPECT_FALSE(proteger(
        "Service", "ecrire", false,
        []() -> bool { throw ErreurBd(QStringLiteral("Duplicate entry"), ErreurBd::Nature::Serveur, 1062); },
        IssueInconnue::transmettre));
}
