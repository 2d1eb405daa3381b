/*
 * Checks how the cash desk and work station tabs name, create, rename, switch, assign and delete
 * their rows, first alone and then against a real database. In the first half the tabs get fake
 * operations that record what would be written and hold back the continuation, so a test can look
 * at the waiting state before it answers true or false. In the second half the settings screen
 * runs over the test server, and SQL run beside it plays the part of another station changing the
 * same tables. There the screen's messages, its tab badges and the rows in the database are
 * compared after an action. Widgets are found by object name and by the id property on their row,
 * so those names and properties are part of what the tests rely on.
 */
#include "screens/parametres/parametres_support.h"

#include "screens/parametres/onglets/caisses_tab.h"
#include "screens/parametres/onglets/postes_travail_tab.h"
#include "core/utils/erreur.h"
#include "screens/shared/snack_bar.h"
#include "services/base/poste_local_service.h"
#include "support/attente.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStyleHints>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// --- the tabs alone, over fake writes that answer when the test says ---------------------------

// Each write is kept with its answer, which the test gives later.
struct ReponsesEnAttente {
    QList<SuiteSauvegarde> suites;
    // Answers the oldest write still waiting, so answers follow the order of the sends. The
    // continuation leaves the list before it runs, which lets it start another write without
    // disturbing the queue. On an empty queue the assertion fails and returns from this method
    // alone; the calling test goes on.
    void repondre(bool reussi)
    {
        ASSERT_FALSE(suites.isEmpty());
        suites.takeFirst()(reussi);
    }
};

// Builds the permission check handed to the tabs. The list is captured by value because the
// returned function outlives the argument.
std::function<bool(int)> codes(QList<int> accordes)
{
    return [accordes](int code) { return accordes.contains(code); };
}

// Collects the text of the label `nom` inside each frame named `ligne`, searching at any depth. A
// frame without such a label is skipped, so the result can be shorter than the number of rows.
QStringList nomsLignes(QWidget* onglet, const char* ligne, const char* nom)
{
    QStringList noms;
    for (QFrame* f : onglet->findChildren<QFrame*>(QString::fromLatin1(ligne)))
        if (auto* l = f->findChild<QLabel*>(QString::fromLatin1(nom))) noms << l->text();
    return noms;
}

// The id is read from the switch's direct parent, so the row must hold the switch itself and not
// through an inner container. A missing property reads as 0, hence ids looked up here should be
// above 0. Returns null when no row matches.
QCheckBox* interrupteurDe(QWidget* onglet, const char* propriete, int id)
{
    for (QCheckBox* b : onglet->findChildren<QCheckBox*>(QStringLiteral("interrupteurActif")))
        if (b->parentWidget()->property(propriete).toInt() == id) return b;
    return nullptr;
}

// Null means the row is not shown, which the deletion tests use as their proof. The pointer is
// good until the list rebuilds its rows, so look it up again after a change.
QFrame* lignePoste(ListePostes* liste, int id)
{
    for (QFrame* f : liste->findChildren<QFrame*>(QStringLiteral("lignePoste")))
        if (f->property("posteId").toInt() == id) return f;
    return nullptr;
}

class OngletCaisses : public ::testing::Test {
protected:
    // Replaces any tab opened before, so references from an earlier call dangle after this one.
    // The recorded writes are not cleared: a test that opens several tabs must empty them or count
    // on from there. Both kinds of write share one answer queue. By default the user may add (917)
    // and edit or switch (918).
    CaissesTab& ouvrir(const QList<Caisse>& caisses, QList<int> droits = {917, 918})
    {
        OperationsCaisses ops;
        ops.sauvegarder = [this](const Caisse& c, SuiteSauvegarde suite) {
            envoyees << c;
            ecritures.suites << suite;
        };
        ops.toggleActif = [this](int id, bool actif, SuiteSauvegarde suite) {
            bascules << qMakePair(id, actif);
            ecritures.suites << suite;
        };
        ops.droit = codes(droits);
        onglet = std::make_unique<CaissesTab>(caisses, ops);
        onglet->resize(700, 500);
        onglet->show();
        return *onglet;
    }

    QList<Caisse> envoyees;
    QList<QPair<int, bool>> bascules;
    ReponsesEnAttente ecritures;
    // Declared last so that it is destroyed first: the tab's operations point back into this
    // fixture and write to the members above.
    std::unique_ptr<CaissesTab> onglet;
};

// The automatic name is the number of desks plus one, whatever they are called and whether or not
// they are active: three desks named A, B and C, two of them inactive, give "Caisse 4".
TEST_F(OngletCaisses, NomAutomatiqueCompteToutesLesCaisses)
{
    struct Cas {
        QList<Caisse> caisses;
        QString attendu;
    };
    const QList<Cas> cas{
        {{}, QStringLiteral("Caisse 1")},
        // Two desks, one of them "Caisse 3": a second "Caisse 3", no test that the name is free.
        {{{1, QStringLiteral("Caisse 1"), true}, {2, QStringLiteral("Caisse 3"), true}}, QStringLiteral("Caisse 3")},
        {{{1, QStringLiteral("A"), false}, {2, QStringLiteral("B"), false}, {3, QStringLiteral("C"), true}},
         QStringLiteral("Caisse 4")},
    };
    for (const Cas& c : cas) {
        envoyees.clear();
        // The write of the previous case was never answered. Dropping it, with a new tab opened
        // just below, keeps one case's waiting state out of the next.
        ecritures.suites.clear();
        CaissesTab& t = ouvrir(c.caisses);
        EXPECT_EQ(t.findChild<QLabel*>(QStringLiteral("aucuneCaisse")) != nullptr, c.caisses.isEmpty());
        QTest::mouseClick(t.boutonAjouter(), Qt::LeftButton);
        ASSERT_EQ(envoyees.size(), 1);
        // Id 0 marks a desk that does not exist yet; a new desk starts active.
        EXPECT_EQ(envoyees.first(), (Caisse{0, c.attendu, true}));
    }
}

// Two quick clicks made two desks of one name: "Ajouter" waits for the answer (and the list
// that follows it).
TEST_F(OngletCaisses, AjouterAttendSaReponse)
{
    CaissesTab& t = ouvrir({{1, QStringLiteral("Caisse 1"), true}, {2, QStringLiteral("Caisse 3"), true}});
    QTest::mouseClick(t.boutonAjouter(), Qt::LeftButton);
    QTest::mouseClick(t.boutonAjouter(), Qt::LeftButton);
    // The second click could be stopped by the disabled button alone. This direct call goes past
    // the button and shows that the method has its own guard while a write is waiting.
    t._creerCaisse();
    EXPECT_EQ(envoyees.size(), 1);
    EXPECT_FALSE(t.boutonAjouter()->isEnabled());
    // The new list arrives before the answer, as it does from the screen. The count is then 3, so
    // the next automatic name is "Caisse 4"; with the old list of two it would be "Caisse 3"
    // again.
    t.setCaisses({{1, QStringLiteral("Caisse 1"), true}, {2, QStringLiteral("Caisse 3"), true},
                  {3, QStringLiteral("Caisse 3"), true}});
    ecritures.repondre(true);
    // Back once the double-click interval of the first click is over.
    ATTENDRE(t.boutonAjouter()->isEnabled());
    EXPECT_EQ(nomsLignes(&t, "ligneCaisse", "nomCaisse"),
              (QStringList{QStringLiteral("Caisse 1"), QStringLiteral("Caisse 3"), QStringLiteral("Caisse 3")}));
    QTest::mouseClick(t.boutonAjouter(), Qt::LeftButton);
    ASSERT_EQ(envoyees.size(), 2);
    EXPECT_EQ(envoyees.last().nom, QStringLiteral("Caisse 4"));
    // A refusal must free the button as well, or one failed write would block adding until the tab
    // is reopened.
    ecritures.repondre(false);
    ATTENDRE(t.boutonAjouter()->isEnabled());
}

// A switch waits for its write; a refused one goes back, an accepted one stays.
TEST_F(OngletCaisses, InterrupteurAttendEtRevientSurUnRefus)
{
    CaissesTab& t = ouvrir({{7, QStringLiteral("Caisse 1"), true}});
    QCheckBox* b = interrupteurDe(&t, "caisseId", 7);
    ASSERT_NE(b, nullptr);
    b->click();
    // The switch moves at once and is locked, before anything is known of the write. The refusal
    // below has to undo that move, and the desk kept by the tab must still be active.
    EXPECT_FALSE(b->isChecked());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(bascules, (QList<QPair<int, bool>>{{7, false}}));
    ecritures.repondre(false);
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(t.caisses().first().actif);

    b->click();
    // The screen reads the list again before it answers: the row is rebuilt, still waiting.
    t.setCaisses({{7, QStringLiteral("Caisse 1"), false}});
    // The rebuilt row has a new switch, so the old pointer must not be used again. The waiting
    // state has to be kept by desk id and not in the widget, or the new switch would come up
    // enabled with its write still unanswered.
    b = interrupteurDe(&t, "caisseId", 7);
    EXPECT_FALSE(b->isEnabled());
    ecritures.repondre(true);
    EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(t.caisses().first().actif);
}

TEST_F(OngletCaisses, RenommerEtDroits)
{
    CaissesTab& t = ouvrir({{4, QStringLiteral("Caisse 1"), true}});
    QDialog* d = t._ouvrirFormulaire(t.caisses().first());
    auto* nom = d->findChild<QLineEdit*>(QStringLiteral("champNom"));
    EXPECT_EQ(nom->text(), QStringLiteral("Caisse 1"));
    // A name made of spaces counts as empty: the form stays open and nothing is sent.
    nom->setText(QStringLiteral("   "));
    d->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"))->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(envoyees.isEmpty());
    // Outer spaces are trimmed before sending, so "  Comptoir  " leaves as "Comptoir". Id 4 is
    // kept, which tells this write from a creation, where the id is 0.
    nom->setText(QStringLiteral("  Comptoir  "));
    d->findChild<QCheckBox*>(QStringLiteral("interrupteurActifFormulaire"))->setChecked(false);
    capturer(d->window(), QStringLiteral("parametres_caisse_formulaire"));
    d->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"))->click();
    ASSERT_EQ(envoyees.size(), 1);
    EXPECT_EQ(envoyees.first(), (Caisse{4, QStringLiteral("Comptoir"), false}));
    // Answered before the next opening, because that one destroys the tab this continuation
    // belongs to.
    ecritures.repondre(false);

    // Without 917 no "Ajouter"; without 918 the edit button and the switch are shown disabled.
    CaissesTab& lecture = ouvrir({{4, QStringLiteral("Caisse 1"), true}}, {});
    EXPECT_EQ(lecture.boutonAjouter(), nullptr);
    EXPECT_FALSE(lecture.findChild<QToolButton*>(QStringLiteral("boutonModifier"))->isEnabled());
    EXPECT_FALSE(interrupteurDe(&lecture, "caisseId", 4)->isEnabled());
}

// --- the work stations alone ------------------------------------------------------------------

PosteTravail poste(int id, const QString& nom, const QString& type = QStringLiteral("vente"))
{
    return PosteTravail{id, nom, type, true};
}

// The next name is the highest number found among the stations of the list's type, plus one. V1
// and V3 give V4, so a gap is not filled, and V2 with V10 gives V11, so numbers are compared as
// numbers and not as text. A name counts only when it matches the pattern exactly: a missing
// number, another case, an outer space, a line break or a non-ASCII digit rules it out. A number
// too large to convert is ignored, and C07 reads as 7, giving C8.
TEST(ListePostesSeule, ProchainNom)
{
    struct Cas {
        QString type;
        QStringList noms; // stations of the sale type, unless named "C:" for the cash type
        QString attendu;
    };
    const QList<Cas> cas{
        {"vente", {}, "Poste V1"},
        {"vente", {"Poste V1", "Poste V3", "Comptoir"}, "Poste V4"},
        {"vente", {"Poste V2", "Poste V10"}, "Poste V11"},
        {"vente",
         {"Poste V", "poste v5", "Poste V7 ", " Poste V8", "Poste V9\n", "Poste V٣", "C:Poste V12"},
         "Poste V1"},
        {"vente", {"Poste V99999999999999999999", "Poste V2"}, "Poste V3"},
        {"caisse", {"Poste V40", "C:Poste C2", "C:Poste C07"}, "Poste C8"},
        {"caisse", {}, "Poste C1"},
    };
    for (const Cas& c : cas) {
        QList<PosteTravail> postes;
        int id = 1;
        // The "C:" prefix is removed and turned into the cash type. "C:Poste V12" thus becomes a
        // cash station with a sale-style name, which must not raise the sale numbering.
        for (const QString& n : c.noms)
            postes << (n.startsWith("C:") ? poste(id++, n.mid(2), "caisse") : poste(id++, n));
        ListePostes liste(c.type, postes, OperationsPostes{});
        EXPECT_EQ(liste._prochainNom(), c.attendu) << c.noms.join('|').toStdString();
    }
}

TEST(ListePostesSeule, DroitsEtAjout)
{
    // These two are captured by reference in the operations, so they are declared before the lists
    // that use them.
    QList<PosteTravail> envoyes;
    ReponsesEnAttente reponses;
    OperationsPostes ops;
    ops.sauvegarder = [&](const PosteTravail& p, SuiteSauvegarde suite) {
        envoyes << p;
        reponses.suites << suite;
    };
    ops.droit = codes({919, 920, 921, 922});
    ops.posteAssigne = [] { return std::optional<int>(2); };
    const QList<PosteTravail> postes{poste(1, "Poste V1"), poste(2, "Poste C1", "caisse"),
                                     poste(3, "Autre", "tablette")};
    ListePostes caisses(QStringLiteral("caisse"), postes, ops);
    caisses.resize(699, 400);
    caisses.show();
    // The list is given stations of three types and keeps those of its own; "tablette" belongs to
    // neither the sale nor the cash list and is dropped here too.
    EXPECT_EQ(caisses.postes(), (QList<PosteTravail>{poste(2, "Poste C1", "caisse")}));
    // The assignment is not there as soon as the list is built, so it has to be waited for before
    // looking at the buttons that depend on it.
    ATTENDRE(caisses.posteAssigne() == 2);
    QFrame* ligne = lignePoste(&caisses, 2);
    ASSERT_NE(ligne, nullptr);
    // The row of this PC's station offers to take the assignment back in place of offering to
    // assign it.
    EXPECT_NE(ligne->findChild<QToolButton*>(QStringLiteral("boutonRetirerAssignation")), nullptr);
    EXPECT_EQ(ligne->findChild<QToolButton*>(QStringLiteral("boutonAssigner")), nullptr);

    QTest::mouseClick(caisses.boutonAjouter(), Qt::LeftButton);
    QTest::mouseClick(caisses.boutonAjouter(), Qt::LeftButton);
    ASSERT_EQ(envoyes.size(), 1);
    // "Poste C1" is the one cash station, so the next is "Poste C2", sent with id 0 as a new row.
    // The second click sent nothing.
    EXPECT_EQ(envoyes.first(), poste(0, "Poste C2", "caisse"));
    reponses.repondre(true);
    ATTENDRE(caisses.boutonAjouter()->isEnabled());

    // Read-only codes: the chip stays, without its cross; no assign, edit or delete button;
    // the switch shows its state, disabled.
    ops.droit = codes({});
    ListePostes lecture(QStringLiteral("caisse"), postes, ops);
    ATTENDRE(lecture.posteAssigne() == 2);
    ligne = lignePoste(&lecture, 2);
    EXPECT_NE(ligne->findChild<QFrame*>(QStringLiteral("puceCetOrdinateur")), nullptr);
    EXPECT_EQ(lecture.boutonAjouter(), nullptr);
    // Searched in the whole list and not in one row, so a button left anywhere would be found.
    for (const char* bouton : {"boutonRetirerAssignation", "boutonAssigner", "boutonModifier", "boutonSupprimer"})
        EXPECT_EQ(lecture.findChild<QToolButton*>(QString::fromLatin1(bouton)), nullptr) << bouton;
    EXPECT_TRUE(interrupteurDe(&lecture, "posteId", 2)->isChecked());
    EXPECT_FALSE(interrupteurDe(&lecture, "posteId", 2)->isEnabled());
}

// This PC's setting cannot be written (assigned or taken back): the list says why, and the
// station shown as this PC's stays as it was.
TEST(ListePostesSeule, AssignationNonEcriteLeDit)
{
    OperationsPostes ops;
    ops.droit = codes({919, 920, 921, 922});
    ops.posteAssigne = [] { return std::optional<int>(2); };
    ops.assigner = [](int) -> bool { throw Erreur(QStringLiteral("Réglage de ce PC illisible.")); };
    ops.retirerAssignation = []() -> bool { throw Erreur(QStringLiteral("Réglage de ce PC illisible.")); };
    const QList<PosteTravail> postes{poste(1, "Poste C1", "caisse"), poste(2, "Poste C2", "caisse")};
    // Station 2 is this PC's, so its row has the button that takes the assignment back and station
    // 1's row has the one that assigns. That covers both operations that throw.
    const struct {
        const char* bouton;
        int poste;
    } cas[] = {{"boutonAssigner", 1}, {"boutonRetirerAssignation", 2}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.bouton);
        // A new list for each case, so a message left by the first cannot pass for the second's.
        ListePostes liste(QStringLiteral("caisse"), postes, ops);
        liste.resize(699, 400);
        liste.show();
        ATTENDRE(liste.posteAssigne() == 2);
        QFrame* ligne = lignePoste(&liste, c.poste);
        ASSERT_NE(ligne, nullptr);
        auto* bouton = ligne->findChild<QToolButton*>(QString::fromLatin1(c.bouton));
        ASSERT_NE(bouton, nullptr);
        bouton->click();
        ATTENDRE(!liste.findChildren<SnackBar*>().isEmpty());
        EXPECT_EQ(liste.findChildren<SnackBar*>().last()->texte(), QStringLiteral("Réglage de ce PC illisible."));
        // The failed write must not move the assignment on screen: it stays on 2 in both cases,
        // neither moved to 1 nor emptied.
        EXPECT_EQ(liste.posteAssigne(), 2);
        capturer(&liste, QStringLiteral("postes_assignation_non_ecrite_") + QLatin1String(c.bouton));
    }
}

// --- over the test server, through the settings screen ---------------------------------------

class OngletsCaissesPostes : public EcranParametresTest {
protected:
    // The screen's own clean-up runs first, then the rows above the remembered ids go. Users
    // attached to such a desk are detached before the desk is deleted, so that none keeps a
    // reference to a missing row.
    void TearDown() override
    {
        EcranParametresTest::TearDown();
        // The automatic names the tests made.
        sql("UPDATE utilisateurs SET caisse_id = NULL WHERE caisse_id > :id", {{"id", caisseMax}});
        sql("DELETE FROM caisses WHERE id > :id", {{"id", caisseMax}});
        sql("DELETE FROM postes_travail WHERE id > :id", {{"id", posteMax}});
    }
    // Remembers the highest ids before a test adds rows, so that later ones can be told from those
    // already there. MAX is NULL on an empty table, which COALESCE turns into 0.
    void retenirLesIds()
    {
        caisseMax = valeur("SELECT COALESCE(MAX(id), 0) FROM caisses").toInt();
        posteMax = valeur("SELECT COALESCE(MAX(id), 0) FROM postes_travail").toInt();
    }
    int compter(const char* texte, const ParametresSql& p = {}) { return valeur(texte, p).toInt(); }
    // Returns an empty string when the tab has no widget on its right side or when that widget is
    // not a label, so a missing badge differs from one showing "0".
    QString badgeDe(int index)
    {
        auto* b = qobject_cast<QLabel*>(ecran->barreOnglets()->tabButton(index, QTabBar::RightSide));
        return b ? b->text() : QString();
    }

    int caisseMax = 0;
    int posteMax = 0;
};

TEST_F(OngletsCaissesPostes, CaissesCreeesUneFoisEtMisesAJour)
{
    retenirLesIds();
    connecter(QStringLiteral("admin"));
    ParametresScreen& e = ouvrir(5, 699);
    auto* onglet =
        dynamic_cast<CaissesTab*>(e.page(QStringLiteral("caisse"))->findChild<QWidget*>(QStringLiteral("caissesTab")));
    ASSERT_NE(onglet, nullptr);
    const int avant = int(e.caisses().size());
    const QString nom = QStringLiteral("Caisse %1").arg(avant + 1);
    // The automatic name follows from a count and may already be taken. Existing desks of that
    // name are therefore counted first, and the test expects exactly one more.
    const int homonymes = compter("SELECT COUNT(*) FROM caisses WHERE nom = :n", {{"n", nom}});

    // Two quick clicks make one desk.
    QTest::mouseClick(onglet->boutonAjouter(), Qt::LeftButton);
    QTest::mouseClick(onglet->boutonAjouter(), Qt::LeftButton);
    ATTENDRE(onglet->boutonAjouter()->isEnabled());
    EXPECT_EQ(dernierMessage(), QStringLiteral("Caisse créée"));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM caisses WHERE nom = :n", {{"n", nom}}), homonymes + 1);
    EXPECT_EQ(e.caisses().size(), avant + 1);
    // The tab, the screen and the badge must agree after the creation: a list refreshed in one
    // place and not in the others would show here.
    EXPECT_EQ(onglet->caisses(), e.caisses());
    EXPECT_EQ(badgeDe(5), QString::number(avant + 1));
    capturer(&e, QStringLiteral("parametres_caisses_699"));
    e.resize(700, 800);
    capturer(&e, QStringLiteral("parametres_caisses_700"));

    // The desk goes away on another station: its rename and its switch fail and say so.
    const int id = valeur("SELECT MAX(id) FROM caisses WHERE nom = :n", {{"n", nom}}).toInt();
    sql("DELETE FROM caisses WHERE id = :id", {{"id", id}});
    QDialog* d = onglet->_ouvrirFormulaire(Caisse{id, nom, true});
    d->findChild<QLineEdit*>(QStringLiteral("champNom"))->setText(QStringLiteral("ESSAI PARAM Comptoir"));
    d->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"))->click();
    ATTENDRE_EGAL(dernierMessage(), QStringLiteral("Erreur lors de l'enregistrement"));
    QCheckBox* b = interrupteurDe(onglet, "caisseId", id);
    ASSERT_NE(b, nullptr);
    b->click();
    EXPECT_FALSE(b->isEnabled());
    ATTENDRE(b->isEnabled());
    // The write found no desk, so the switch goes back to its earlier state. The count of 0 below
    // shows that neither the rename nor the switch put the desk back.
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(compter("SELECT COUNT(*) FROM caisses WHERE id = :id", {{"id", id}}), 0);
}

// A double click on "Ajouter", its clicks 15 ms or 80 ms apart, makes one desk whatever the
// server's speed; a click once the write has answered and the double-click interval is over
// makes another.
TEST_F(OngletsCaissesPostes, DoubleClicUneSeuleCaisse)
{
    // An interval that a busy machine does not stretch 80 ms past; the system's comes back after.
    QStyleHints* indices = QGuiApplication::styleHints();
    const int intervalleSysteme = indices->mouseDoubleClickInterval();
    indices->setMouseDoubleClickInterval(1000);
    // Restored on leaving the test by any path, including a failed ASSERT, since the interval
    // belongs to the whole application and would affect the tests that follow.
    const auto remettre = qScopeGuard([&] { indices->setMouseDoubleClickInterval(intervalleSysteme); });

    retenirLesIds();
    connecter(QStringLiteral("admin"));
    ParametresScreen& e = ouvrir(5, 700);
    auto* onglet =
        dynamic_cast<CaissesTab*>(e.page(QStringLiteral("caisse"))->findChild<QWidget*>(QStringLiteral("caissesTab")));
    ASSERT_NE(onglet, nullptr);
    QPushButton* ajouter = onglet->boutonAjouter();
    const auto nouvelles = [&] { return compter("SELECT COUNT(*) FROM caisses WHERE id > :id", {{"id", caisseMax}}); };

    int attendues = 0;
    for (const int ecartMs : {15, 80}) {
        SCOPED_TRACE(ecartMs);
        QTest::mouseClick(ajouter, Qt::LeftButton);
        QTest::qWait(ecartMs);
        QTest::mouseClick(ajouter, Qt::LeftButton);
        // One more desk for two clicks: 1 after the first gap and 2 after the second. The single
        // click after the loop brings the total to 3.
        ++attendues;
        ATTENDRE(ajouter->isEnabled());
        EXPECT_EQ(nouvelles(), attendues);
        EXPECT_EQ(int(onglet->caisses().size()), int(e.caisses().size()));
    }

    // Once answered and past the interval, a click is a new desk.
    QTest::mouseClick(ajouter, Qt::LeftButton);
    EXPECT_FALSE(ajouter->isEnabled());
    ATTENDRE(ajouter->isEnabled());
    EXPECT_EQ(nouvelles(), attendues + 1);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Caisse créée"));
}

TEST_F(OngletsCaissesPostes, PostesAjoutSuppressionEtAssignation)
{
    RacineTest racine; // this PC's preferences, in a folder of the test's own
    retenirLesIds();
    // Added before the screen opens so that it is in the list, and after the ids were remembered
    // so that the clean-up removes it. Its name has no number and does not affect the automatic
    // names.
    sql("INSERT INTO postes_travail (nom, type, actif) VALUES ('ESSAI PARAM Comptoir', 'vente', 1)");
    connecter(QStringLiteral("admin"));
    ParametresScreen& e = ouvrir(6, 700);
    auto* onglet = dynamic_cast<PostesTravailTab*>(e.page(QStringLiteral("postes")));
    ASSERT_NE(onglet, nullptr);
    EXPECT_EQ(onglet->sousOnglets()->tabText(0), QStringLiteral("Poste de vente"));
    ListePostes* ventes = onglet->liste(QStringLiteral("vente"));
    ListePostes* caisses = onglet->liste(QStringLiteral("caisse"));
    // Read before adding: once the stations exist, the same calls would give the following
    // numbers.
    const QString nomVente = ventes->_prochainNom();
    const QString nomCaisse = caisses->_prochainNom();

    QTest::mouseClick(ventes->boutonAjouter(), Qt::LeftButton);
    QTest::mouseClick(ventes->boutonAjouter(), Qt::LeftButton);
    ATTENDRE(ventes->boutonAjouter()->isEnabled());
    EXPECT_EQ(dernierMessage(), QLatin1Char('"') + nomVente + QStringLiteral("\" créé"));
    EXPECT_EQ(compter("SELECT COUNT(*) FROM postes_travail WHERE nom = :n AND type = 'vente'", {{"n", nomVente}}), 1);
    caisses->_ajouterAutomatique();
    ATTENDRE(caisses->boutonAjouter()->isEnabled());
    const int idVente = valeur("SELECT id FROM postes_travail WHERE nom = :n", {{"n", nomVente}}).toInt();
    const int idCaisse = valeur("SELECT id FROM postes_travail WHERE nom = :n", {{"n", nomCaisse}}).toInt();
    ASSERT_NE(lignePoste(caisses, idCaisse), nullptr);

    // Assigned to the sale station, then to the cash station: one assignment per PC.
    lignePoste(ventes, idVente)->findChild<QToolButton*>(QStringLiteral("boutonAssigner"))->click();
    ATTENDRE(ventes->posteAssigne() == idVente);
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), idVente);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Cet ordinateur est maintenant \"") + nomVente + QLatin1Char('"'));
    capturer(&e, QStringLiteral("parametres_postes_700"));
    e.resize(699, 800);
    capturer(&e, QStringLiteral("parametres_postes_699"));
    lignePoste(caisses, idCaisse)->findChild<QToolButton*>(QStringLiteral("boutonAssigner"))->click();
    ATTENDRE(caisses->posteAssigne() == idCaisse);
    // Both lists follow the same assignment, so the sale list reports an id that is not among its
    // own stations and its row loses the chip.
    EXPECT_EQ(ventes->posteAssigne(), idCaisse);
    EXPECT_EQ(lignePoste(ventes, idVente)->findChild<QFrame*>(QStringLiteral("puceCetOrdinateur")), nullptr);
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), idCaisse);

    // A station added elsewhere meanwhile is not read: a deletion lowers the badge without a read.
    sql("INSERT INTO postes_travail (nom, type, actif) VALUES ('ESSAI PARAM Ailleurs', 'vente', 1)");
    // The count comes from the screen, which has not seen the station just inserted. After the
    // deletion the badge must show avant - 1; a new read would also bring in the inserted station
    // and leave it at avant.
    const int avant = int(e.postes().size());
    EXPECT_EQ(badgeDe(6), QString::number(avant));
    onglet->sousOnglets()->setCurrentIndex(1);
    lignePoste(caisses, idCaisse)->findChild<QToolButton*>(QStringLiteral("boutonSupprimer"))->click();
    QMessageBox* confirmation = nullptr;
    ATTENDRE((confirmation = e.findChild<QMessageBox*>()) != nullptr && confirmation->isVisible());
    EXPECT_EQ(confirmation->windowTitle(), QStringLiteral("Supprimer \"") + nomCaisse + QStringLiteral("\" ?"));
    for (QAbstractButton* bouton : confirmation->buttons())
        if (bouton->text() == QStringLiteral("Supprimer")) bouton->click();
    ATTENDRE_EGAL(dernierMessage(), QStringLiteral("Poste supprimé"));
    EXPECT_EQ(badgeDe(6), QString::number(avant - 1));
    EXPECT_EQ(lignePoste(caisses, idCaisse), nullptr);
    // This PC keeps its assignment to the deleted station; the chip shows on no row.
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), idCaisse);
    EXPECT_TRUE(e.findChildren<QFrame*>(QStringLiteral("puceCetOrdinateur")).isEmpty());

    // The sale station goes away elsewhere: its switch fails and goes back.
    sql("DELETE FROM postes_travail WHERE id = :id", {{"id", idVente}});
    onglet->sousOnglets()->setCurrentIndex(0);
    QCheckBox* b = interrupteurDe(ventes, "posteId", idVente);
    b->click();
    ATTENDRE(b->isEnabled());
    EXPECT_TRUE(b->isChecked());

    // The assignment removed through the chip of an assigned row.
    PosteLocalService::assigner(
        valeur("SELECT id FROM postes_travail WHERE nom = 'ESSAI PARAM Comptoir'").toInt());
    // The assignment was written straight to this PC's preferences, so a new screen is opened to
    // read it. The pointers into the old screen are dead from here on, which is why `ventes` is
    // looked up again.
    ecran.reset();
    ParametresScreen& e2 = ouvrir(6, 700);
    ventes = dynamic_cast<PostesTravailTab*>(e2.page(QStringLiteral("postes")))->liste(QStringLiteral("vente"));
    ATTENDRE(ventes->posteAssigne().has_value());
    ventes->findChild<QToolButton*>(QStringLiteral("boutonRetirerAssignation"))->click();
    ATTENDRE_EGAL(dernierMessage(), QStringLiteral("Assignation retirée pour cet ordinateur"));
    EXPECT_EQ(PosteLocalService::getPosteAssigne(), std::nullopt);
    EXPECT_TRUE(e2.findChildren<QFrame*>(QStringLiteral("puceCetOrdinateur")).isEmpty());
}

// A station deleted from another PC meanwhile: its deletion says so, and the list and the
// badge are read again (a station added elsewhere shows up with them).
TEST_F(OngletsCaissesPostes, SuppressionDUnPosteDejaSupprime)
{
    RacineTest racine;
    sql("INSERT INTO postes_travail (nom, type, actif) VALUES ('ESSAI PARAM Parti', 'vente', 1)");
    const int parti = valeur("SELECT id FROM postes_travail WHERE nom = 'ESSAI PARAM Parti'").toInt();
    connecter(QStringLiteral("admin"));
    ParametresScreen& e = ouvrir(6, 700);
    auto* onglet = dynamic_cast<PostesTravailTab*>(e.page(QStringLiteral("postes")));
    ASSERT_NE(onglet, nullptr);
    ListePostes* ventes = onglet->liste(QStringLiteral("vente"));
    ASSERT_NE(lignePoste(ventes, parti), nullptr);
    const int avant = int(e.postes().size());

    sql("DELETE FROM postes_travail WHERE id = :id", {{"id", parti}});
    // One station gone and one added leaves the total unchanged, so the badge alone could not show
    // that the list was read again. The search for the new station's name below is what proves it.
    sql("INSERT INTO postes_travail (nom, type, actif) VALUES ('ESSAI PARAM Nouveau', 'vente', 1)");
    lignePoste(ventes, parti)->findChild<QToolButton*>(QStringLiteral("boutonSupprimer"))->click();
    QMessageBox* confirmation = nullptr;
    ATTENDRE((confirmation = e.findChild<QMessageBox*>()) != nullptr && confirmation->isVisible());
    for (QAbstractButton* bouton : confirmation->buttons())
        if (bouton->text() == QStringLiteral("Supprimer")) bouton->click();
    ATTENDRE_EGAL(dernierMessage(), QStringLiteral("Ce poste n'existe plus."));
    ATTENDRE(lignePoste(ventes, parti) == nullptr);
    EXPECT_EQ(badgeDe(6), QString::number(avant));
    EXPECT_TRUE(std::any_of(e.postes().cbegin(), e.postes().cend(),
                            [](const PosteTravail& p) { return p.nom == QStringLiteral("ESSAI PARAM Nouveau"); }));
    capturer(&e, QStringLiteral("parametres_poste_disparu"));
}

} // namespace
