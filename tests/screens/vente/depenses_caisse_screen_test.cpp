/*
 * Drives the expense list and its entry dialog through their widgets, against a database whose
 * rows are read back with SQL. A test logs a user in with chosen rights and desk, inserts
 * expenses, opens the screen and then acts on it by object name. Loading, recording and dialogs
 * finish later than the call that starts them, so results are polled for before they are checked.
 * The sample dates are set around the screen's default period, 1 to 15 March 2026. Shop settings
 * changed for one test are put back in that test, because they live in the database.
 */
#include "historique_ecrans_support.h"

#include "screens/shared/champ_date.h"
#include "screens/vente/depense_dialogue.h"
#include "screens/vente/depenses_caisse_screen.h"
#include "support/pdf_outils.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>

namespace {

// The capture once the layouts and the widgets shown late have settled.
void capturerStable(QWidget* widget, const QString& nom)
{
    // qWait keeps the event loop running, so posted layout and show events are delivered; a plain
    // sleep would hold them back.
    QTest::qWait(60);
    capturer(widget, nom);
}

class EcranDepensesBd : public EcranApresVenteBd {
protected:
    // A user of that role and own codes ("[106]"), with the cash desk "Principale" or none,
    // logged in; answers the user's id.
    int connecterAvec(const char* role, const char* permissions, bool avecCaisse)
    {
        // The clear text is needed twice: hashed for the stored row, then as typed for the real
        // login below.
        const QString mdp = QStringLiteral("Depense-Essai 7");
        // The desk is created even when avecCaisse is false. Only the user's link to it is NULL
        // then, so those tests exercise a user without a desk, not a database without one.
        caisseId = caisse(QStringLiteral("Principale"));
        const int id = inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id, "
                               "permissions) VALUES ('essai_vente_depenses', 'Zongo', 'Ali', :mdp, :role, 1, :caisse, :p)",
                               {{"mdp", MotDePasse::hacher(mdp)},
                                {"role", QString::fromLatin1(role)},
                                {"caisse", avecCaisse ? QVariant(caisseId) : QVariant()},
                                {"p", QString::fromLatin1(permissions)}});
        // EXPECT rather than ASSERT, because a fatal assertion needs a void function and this one
        // returns the id.
        EXPECT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_depenses"), mdp).success);
        return id;
    }
    // A null type and an absent creePar are both stored as SQL NULL, which is how the tests get
    // rows without type or author.
    int depense(const char* jour, const char* type, double montant, std::optional<int> creePar = std::nullopt,
                const char* description = "Dépense")
    {
        return inserer("INSERT INTO depenses (date, description, categorie, beneficiaire, type, montant, cree_par) "
                       "VALUES (:j, :d, 'Motif', 'Kaba', :t, :m, :c)",
                       {{"j", jour}, {"d", description}, {"t", type ? QVariant(QString::fromLatin1(type)) : QVariant()},
                        {"m", montant}, {"c", creePar ? QVariant(*creePar) : QVariant()}});
    }
    // The reference points into the fixture's ecran, so it must not be used once ecran is reset.
    // The first load has ended when this returns, and rows can be checked at once.
    DepensesCaisseScreen& depenses(int largeur = 1200)
    {
        auto& e = ouvrir<DepensesCaisseScreen>(largeur);
        attendreListe(e);
        return e;
    }
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    static void attendreListe(DepensesCaisseScreen& e) { ASSERT_TRUE(attendre([&] { return !e.chargement(); })); }
    // Answers null when no dialog appears in time, so callers assert the pointer before using it.
    DialogueDepense* dialogue()
    {
        DialogueDepense* d = nullptr;
        // The assignment is also the condition, so d keeps the pointer from the poll that first
        // found the dialog.
        attendre([&] { return (d = dialogueOuvert<DialogueDepense>()); });
        return d;
    }
    // Labels come in display order, so comparing the whole list also checks the order and the
    // absence of extra choices.
    static QStringList items(QComboBox* c)
    {
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    }
    // Set by connecterAvec, and 0 before that call.
    int caisseId = 0;
};

// The list of the month, its totals per type with an unknown type counted as accounting and a
// NULL type as cash, the type filter, and a date picked without "Filtrer".
TEST_F(EcranDepensesBd, ListeTotauxEtFiltres)
{
    connecterAvec("caissier", "[106]", true);
    depense("2026-03-02", "caisse", 15000);
    depense("2026-03-05", "comptable", 4000);
    depense("2026-03-06", nullptr, 1000);
    depense("2026-03-07", "divers", 500);
    // Outside the default period: it is missing from the four rows and the totals until "Du" moves
    // back to 1 February.
    depense("2026-02-28", "caisse", 9999);
    // 700 is the narrowest width still laid out as wide; the end of the test goes one pixel below.
    DepensesCaisseScreen& e = depenses(700);
    EXPECT_FALSE(e.etroit());
    ASSERT_EQ(e.depenses().size(), 4);
    // The newest expense comes first, so "divers" of 7 March is row 0 and the NULL type of 6 March
    // is row 1.
    EXPECT_EQ(e.depenses()[0].date.date(), QDate(2026, 3, 7));
    EXPECT_EQ(texte("nombreDepenses"), "4 depense(s)");
    EXPECT_EQ(texte("periode"), "Periode : 01/03/2026 -> 15/03/2026");
    // 15 000 stored as cash plus 1 000 with a NULL type; the accounting total is likewise 4 000
    // plus 500 from "divers".
    EXPECT_EQ(texte("totalCaisse"), "16 000 FCFA");
    EXPECT_EQ(texte("totalComptable"), "4 500 FCFA");
    EXPECT_EQ(texte("total"), "20 500 FCFA");
    auto* table = e.findChild<QTableView*>("tableDepenses");
    EXPECT_EQ(table->model()->index(0, 4).data().toString(), "Comptable"); // "divers"
    EXPECT_EQ(table->model()->index(1, 4).data().toString(), "Caisse");    // NULL
    capturerStable(&e, QStringLiteral("depenses_700"));

    auto* type = e.findChild<QComboBox*>("type");
    // Looks the entry up by its data, not its label. The change of index starts a reload by
    // itself, without "Filtrer".
    type->setCurrentIndex(type->findData(QStringLiteral("caisse")));
    attendreListe(e);
    EXPECT_EQ(e.depenses().size(), 1); // the NULL type counts as cash, yet the filter compares the stored text
    EXPECT_EQ(texte("totalComptable"), "0 FCFA");
    // Only the 15 000 row is left, so both figures are the same.
    EXPECT_EQ(texte("total"), texte("totalCaisse"));
    type->setCurrentIndex(type->findData(QStringLiteral("comptable")));
    attendreListe(e);
    EXPECT_EQ(e.depenses().size(), 1); // "divers" is not listed under "comptable"

    // A new "Du" shows in the footer at once; the rows wait for "Filtrer".
    type->setCurrentIndex(0);
    attendreListe(e);
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 2, 1));
    EXPECT_EQ(texte("periode"), "Periode : 01/02/2026 -> 15/03/2026");
    EXPECT_EQ(e.depenses().size(), 4);
    bouton("filtrer")->click();
    attendreListe(e);
    // The four March rows plus the one of 28 February.
    EXPECT_EQ(e.depenses().size(), 5);

    // "Du" after "Au": nothing, and nothing to print.
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 3, 15));
    e.findChild<ChampDate*>("au")->setDate(QDate(2026, 3, 10));
    bouton("filtrer")->click();
    attendreListe(e);
    EXPECT_TRUE(e.depenses().isEmpty());
    EXPECT_TRUE(e.findChild<QLabel*>("aucuneDepense")->isVisible());
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    // One pixel under the limit switches the open screen to its narrow layout, without opening it
    // again.
    largeur(699);
    EXPECT_TRUE(e.etroit());
    capturerStable(&e, QStringLiteral("depenses_vide_699"));
}

// The delete icon follows the rights module: administrators on every row, anyone else on
// their own rows and on rows without a creator; a deletion asks first and reloads.
TEST_F(EcranDepensesBd, IconeDeSuppressionEtSuppression)
{
    struct Cas {
        const char* role;
        bool surAutrui;
    };
    // The administrator roles are accepted in any of these letter cases, while "super_admin" is
    // treated as an ordinary role. "gerant" must stay last: the steps after the loop go on with
    // its user, rows and open screen.
    for (const Cas& c : {Cas{"Admin", true}, Cas{"ADMINISTRATEUR", true}, Cas{"super_admin", false}, Cas{"gerant", false}}) {
        SCOPED_TRACE(c.role);
        // The previous pass's screen goes before the rows it shows, and expenses go before the
        // users they name as authors.
        ecran.reset();
        sql("DELETE FROM depenses");
        // A bare underscore in LIKE matches any single character; the backslash makes it literal.
        // Without this cleanup connecterAvec would insert the same login again on the next pass.
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_vente\\_%'");
        const int autre = utilisateur("autre", "Autre");
        const int moi = connecterAvec(c.role, "[106,107]", true);
        // Dates fall from one insert to the next, so with the newest first, rows 0, 1 and 2 are
        // another's, the user's own and the one without author.
        depense("2026-03-10", "caisse", 100, autre, "D'un autre");
        depense("2026-03-09", "caisse", 200, moi, "La mienne");
        depense("2026-03-08", "comptable", 300, std::nullopt, "Sans auteur");
        DepensesCaisseScreen& e = depenses();
        ASSERT_EQ(e.depenses().size(), 3);
        EXPECT_EQ(e.iconeSuppression(0), c.surAutrui);
        EXPECT_TRUE(e.iconeSuppression(1));
        EXPECT_TRUE(e.iconeSuppression(2));
        EXPECT_EQ(e.findChild<QTableView*>("tableDepenses")->model()->index(1, 6).data(Qt::ToolTipRole).toString(),
                  "Supprimer");
    }
    capturerStable(ecran.get(), QStringLiteral("depenses_icones_gerant"));

    // "Annuler" deletes nothing; "Supprimer" deletes and reloads.
    auto& e = static_cast<DepensesCaisseScreen&>(*ecran);
    // Waits for the confirmation box, checks its wording and clicks the button with that label.
    // The default text fits the user's own 200 FCFA row.
    const auto repondre = [](const QString& libelle, const char* attendu = "Supprimer \"La mienne\" (200 FCFA) ?") {
        QMessageBox* boite = nullptr;
        ASSERT_TRUE(attendre([&] { return (boite = dialogueOuvert<QMessageBox>()); }));
        EXPECT_EQ(boite->windowTitle(), "Confirmer la suppression");
        // The amount may hold non-breaking spaces, which would not equal the plain ones in the
        // expected text.
        EXPECT_EQ(boite->text().replace(QChar(0xA0), QLatin1Char(' ')), QString::fromUtf8(attendu));
        for (QAbstractButton* b : boite->buttons())
            if (b->text() == libelle) b->click();
    };
    // supprimer returns while its box is still open, which is what lets repondre answer it on the
    // next line.
    e.supprimer(e.depenses()[1]);
    repondre(QStringLiteral("Annuler"));
    // Something that must not happen cannot be polled for, so a wrongly started deletion is given
    // time to reach the table.
    QTest::qWait(100);
    EXPECT_EQ(compter("depenses"), 3);
    e.supprimer(e.depenses()[1]);
    repondre(QStringLiteral("Supprimer"));
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Depense supprimee"); }));
    // The size is polled along with the loading flag, because the flag alone may also be false
    // before the reload has begun.
    ASSERT_TRUE(attendre([&] { return !e.chargement() && e.depenses().size() == 2; }));
    EXPECT_EQ(compter("depenses"), 2);

    // The service refuses what the icon would not offer: its text after "Erreur : ", list kept.
    e.supprimer(e.depenses()[0]);
    // Row 0 belongs to the other user and has no icon for "gerant"; calling supprimer directly
    // goes past the icon, so the refusal has to come from the service.
    repondre(QStringLiteral("Supprimer"), "Supprimer \"D'un autre\" (100 FCFA) ?");
    ASSERT_TRUE(attendre([&] { return snack().startsWith(QStringLiteral("Erreur : ")); }));
    EXPECT_EQ(snack(), QStringLiteral("Erreur : ") + DepensesService::messageSuppressionRefusee());
    EXPECT_EQ(e.depenses().size(), 2);
}

// 106 without a cash desk and without 107: the button is on, the alert answers it.
TEST_F(EcranDepensesBd, CaisseSansCaisseAlerte)
{
    connecterAvec("caissier", "[106]", false);
    DepensesCaisseScreen& e = depenses();
    ASSERT_TRUE(bouton("nouvelleDepense")->isEnabled());
    bouton("nouvelleDepense")->click();
    QDialog* alerte = nullptr;
    // The alert is sought by object name, since its type is the plain QDialog.
    ASSERT_TRUE(attendre([&] { return (alerte = dialogueOuvert<QDialog>("alerteCaisseRequise")); }));
    bool message = false;
    for (QLabel* l : alerte->findChildren<QLabel*>())
        message |= l->text() == QStringLiteral("Vous devez être rattaché à une caisse pour ajouter une dépense caisse.");
    EXPECT_TRUE(message);
    capturerStable(alerte, QStringLiteral("depenses_alerte_caisse"));
    // Leaves time for an entry dialog to open behind the alert before its absence is checked.
    QTest::qWait(200);
    EXPECT_FALSE(dialogueOuvert<DialogueDepense>());
    (void)e;
}

// 107 only, no cash desk: only the accounting type; the amount's checks on press; the
// expense is stored with caisse_id NULL; mobile money and card off leave two modes.
TEST_F(EcranDepensesBd, ComptableSeulEtControlesDuDialogue)
{
    // Must come before the dialog opens, as its list of modes is built from these settings.
    sql("UPDATE boutiques SET mobile_money_actif = 0, carte_actif = 0");
    const int moi = connecterAvec("comptable", "[107]", false);
    DepensesCaisseScreen& e = depenses();
    bouton("nouvelleDepense")->click();
    DialogueDepense* d = dialogue();
    // Restored before the pointer is asserted, so that a missing dialog cannot leave the settings
    // off for later tests.
    sql("UPDATE boutiques SET mobile_money_actif = 1, carte_actif = 1");
    ASSERT_TRUE(d);
    EXPECT_EQ(items(d->findChild<QComboBox*>("type")), (QStringList{"Comptable (hors caisse)"}));
    EXPECT_EQ(d->type(), "comptable");
    EXPECT_EQ(items(d->findChild<QComboBox*>("mode")), (QStringList{"Especes", "Virement"}));

    auto* enregistrer = d->findChild<QPushButton*>("enregistrer");
    auto* montant = d->findChild<QLineEdit*>("montant");
    auto* erreurMontant = d->findChild<QLabel*>("erreurMontant");
    auto* erreurDescription = d->findChild<QLabel*>("erreurDescription");
    // No check while typing.
    d->findChild<QLineEdit*>("description")->setText(QStringLiteral("   "));
    EXPECT_FALSE(erreurDescription->isVisible());
    // A description of spaces only counts as empty, and both fields are checked on the same press.
    enregistrer->click();
    EXPECT_EQ(erreurDescription->text(), "Champ requis");
    EXPECT_EQ(erreurMontant->text(), "Requis");
    capturerStable(d, QStringLiteral("depenses_dialogue_erreurs"));
    // Real key events, unlike setText, go through the field's handling of typed input, which also
    // groups the digits further down.
    QTest::keyClicks(montant, QStringLiteral("0"));
    enregistrer->click();
    EXPECT_EQ(erreurMontant->text(), "Invalide");
    EXPECT_EQ(compter("depenses"), 0);

    montant->clear();
    QTest::keyClicks(montant, QStringLiteral("15000"));
    EXPECT_EQ(montant->text(), "15 000");
    d->findChild<QLineEdit*>("description")->setText(QStringLiteral("  Loyer mars  "));
    d->findChild<QLineEdit*>("beneficiaire")->setText(QStringLiteral("SCI Kaba"));
    d->findChild<ChampDate*>("date")->setDate(QDate(2026, 3, 2));
    auto* mode = d->findChild<QComboBox*>("mode");
    mode->setCurrentIndex(mode->findData(QStringLiteral("virement")));
    enregistrer->click();
    EXPECT_FALSE(erreurMontant->isVisible());
    ASSERT_TRUE(attendre([&] { return !dialogueOuvert<DialogueDepense>(); }));
    ASSERT_TRUE(attendre([&] { return !e.chargement() && e.depenses().size() == 1; }));
    // IFNULL gives a NULL desk a visible word. In the expected row the two empty places are the
    // category and the document reference, left blank, and "Loyer mars" has lost its outer spaces.
    EXPECT_EQ(lignes("SELECT date, description, categorie, beneficiaire, type, montant, mode_reglement, piece_ref, "
                     "cree_par, IFNULL(caisse_id, 'nul') FROM depenses"),
              QStringList{QStringLiteral("2026-03-02|Loyer mars||SCI Kaba|comptable|15000.00|virement||%1|nul").arg(moi)});
    EXPECT_TRUE(snack().isEmpty());
}

// Both rights with a cash desk: both types, cash first; a till being closed refuses the
// expense with its own text and the dialog keeps everything typed.
TEST_F(EcranDepensesBd, VerrouDeCaisseGardeLaSaisie)
{
    const int moi = connecterAvec("caissier", "[106,107]", true);
    depenses();
    bouton("nouvelleDepense")->click();
    DialogueDepense* d = dialogue();
    ASSERT_TRUE(d);
    EXPECT_EQ(items(d->findChild<QComboBox*>("type")),
              (QStringList{"Caisse (deduit a l'arret)", "Comptable (hors caisse)"}));
    EXPECT_EQ(d->type(), "caisse");
    EXPECT_EQ(items(d->findChild<QComboBox*>("mode")), (QStringList{"Especes", "Mobile", "Carte", "Virement"}));
    // Locked after the dialog is open, so the refusal meets the save and not the opening. The
    // holder is the very user who saves: holding the lock does not exempt them.
    verrouillerCaisse(caisseId, moi);
    d->findChild<QLineEdit*>("description")->setText(QStringLiteral("Taxi"));
    QTest::keyClicks(d->findChild<QLineEdit*>("montant"), QStringLiteral("2500"));
    d->findChild<QPushButton*>("enregistrer")->click();
    // The click returns with the recording still under way, and no event is processed before this
    // check, so the locked state can be seen.
    EXPECT_FALSE(d->findChild<QPushButton*>("annuler")->isEnabled());
    d->reject(); // not while it records
    // The refusal is shown in a bar that is a child of the dialog, hence the search there instead
    // of the screen's snack().
    const auto snackDialogue = [&] {
        const QList<SnackBar*> b = d->findChildren<SnackBar*>();
        return b.isEmpty() ? QString() : b.last()->texte();
    };
    ASSERT_TRUE(attendre([&] { return !d->enregistrement(); }));
    EXPECT_EQ(snackDialogue(), "Cette caisse est en cours de clôture par Zongo, veuillez patienter.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->findChild<QLineEdit*>("description")->text(), "Taxi");
    EXPECT_EQ(d->findChild<QLineEdit*>("montant")->text(), "2 500");
    EXPECT_TRUE(d->findChild<QPushButton*>("annuler")->isEnabled());
    EXPECT_EQ(compter("depenses"), 0);
    capturerStable(d, QStringLiteral("depenses_dialogue_verrou"));

    // Once the till is free, the same input goes in on the user's own desk.
    sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
    d->findChild<QPushButton*>("enregistrer")->click();
    ASSERT_TRUE(attendre([&] { return !dialogueOuvert<DialogueDepense>(); }));
    // The mode was never chosen: "especes" is the dialog's first entry.
    EXPECT_EQ(lignes("SELECT type, montant, mode_reglement, caisse_id FROM depenses"),
              QStringList{QStringLiteral("caisse|2500.00|especes|%1").arg(caisseId)});
}

// The recording's answer is lost after the expense went in: the dialog locks its input and
// stays open, and "Réessayer" passes the same token: one expense, then the dialog closes.
TEST_F(EcranDepensesBd, DepenseSansReponseReessayeeAvecLeMemeJeton)
{
    connecterAvec("caissier", "[106,107]", true);
    depenses();
    bouton("nouvelleDepense")->click();
    DialogueDepense* d = dialogue();
    ASSERT_TRUE(d);
    QStringList jetons;
    // Stands around the real write. The expense is recorded first and the exception thrown
    // afterwards, on the first call only, which imitates an answer lost after the commit; the
    // second call returns normally.
    d->definirEcriture([&](const QString& jeton, const std::function<void()>& enregistrer) {
        jetons << jeton;
        enregistrer();
        if (jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
    });
    d->findChild<QLineEdit*>("description")->setText(QStringLiteral("Taxi"));
    QTest::keyClicks(d->findChild<QLineEdit*>("montant"), QStringLiteral("2500"));
    d->findChild<QPushButton*>("enregistrer")->click();

    QDialog* inconnue = nullptr;
    ASSERT_TRUE(attendre([&] { return (inconnue = dialogueOuvert<QDialog>("dialogueIssueInconnue")); }));
    for (const char* nom : {"description", "montant", "type", "enregistrer", "annuler"}) {
        SCOPED_TRACE(nom);
        EXPECT_FALSE(d->findChild<QWidget*>(QString::fromLatin1(nom))->isEnabled());
    }
    d->reject(); // closed only by the choice
    // Called directly, past the disabled button; the single token below shows that no second write
    // was started.
    d->sauvegarder();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(jetons.size(), 1);
    EXPECT_EQ(compter("depenses"), 1);
    capturerStable(d, QStringLiteral("depenses_dialogue_issue_inconnue"));

    inconnue->findChild<QPushButton*>("boutonReessayer")->click();
    ASSERT_TRUE(attendre([&] { return !dialogueOuvert<DialogueDepense>(); }));
    ASSERT_EQ(jetons.size(), 2);
    // The write ran twice, yet one row exists: the repeated token is what ties the second attempt
    // to the first.
    EXPECT_EQ(jetons[1], jetons[0]);
    EXPECT_EQ(lignes("SELECT description, montant FROM depenses"), QStringList{"Taxi|2500.00"});
}

// The dialog's content follows the window: type and amount side by side at 500, stacked at 440.
TEST_F(EcranDepensesBd, LargeurDuDialogue)
{
    connecterAvec("caissier", "[107]", false);
    for (const int fenetre : {500, 440}) {
        SCOPED_TRACE(fenetre);
        DepensesCaisseScreen& e = depenses(fenetre);
        e.ouvrirDialog();
        DialogueDepense* d = dialogue();
        ASSERT_TRUE(d);
        // The content takes the window's width less 48: 452 at 500 and 392 at 440.
        EXPECT_EQ(d->findChild<QWidget*>("contenuDepense")->width(), fenetre - 48);
        // Pending layout events must be handled before positions are read.
        QApplication::processEvents();
        const QWidget* type = d->findChild<QComboBox*>("type");
        const QWidget* montant = d->findChild<QLineEdit*>("montant");
        // Both corners are mapped to the dialog, because positions relative to different parents
        // could not be compared.
        const QPoint pt = type->mapTo(d, QPoint()), pm = montant->mapTo(d, QPoint());
        if (fenetre == 500) EXPECT_GT(pm.x(), pt.x() + type->width());
        else EXPECT_GT(pm.y(), pt.y() + type->height());
        capturerStable(d, QStringLiteral("depenses_dialogue_%1").arg(fenetre));
        // Closed and awaited before the next width, or dialogue() could find this one again.
        d->reject();
        ASSERT_TRUE(attendre([&] { return !dialogueOuvert<DialogueDepense>(); }));
    }
}

// The printed list: job and file names, the A5 setting, the rows as loaded.
TEST_F(EcranDepensesBd, ListeImprimeeA5)
{
    connecterAvec("caissier", "[106]", true);
    sql("UPDATE boutiques SET format_facture = 'A5'");
    depense("2026-03-02", "caisse", 15000, std::nullopt, "Taxi");
    depense("2026-03-03", "comptable", 2000, std::nullopt, "Papeterie");
    // Records the print jobs in memory in place of the system dialogs, so the PDF can be examined.
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    DepensesCaisseScreen& e = depenses();
    e.imprimerListe();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    bool contenu = false;
    for (QLabel* l : choix->findChildren<QLabel*>()) contenu |= l->text() == QStringLiteral("2 dépense(s) — 01/03/2026 → 15/03/2026");
    EXPECT_TRUE(contenu);
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Imprimer")) b->click();
    // Composing the PDF gets up to 30 seconds, given explicitly instead of the default limit.
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30'000));
    sql("UPDATE boutiques SET format_facture = 'A4'");
    EXPECT_EQ(faux->impressions[0].nom, "Depenses_01-03-2026_15-03-2026");
    const QString chemin = pdf_outils::sauver(faux->impressions[0].pdf, QStringLiteral("depenses_ecran_a5"));
    // A5 is 148 mm wide: 148 / 25.4 * 72 = 419.53 points. An A4 page would give about 595.
    EXPECT_NEAR(pdf_outils::infos(chemin).largeur, 419.53, 0.5);
    const QString texte = pdf_outils::texte(chemin);
    EXPECT_TRUE(texte.contains(QStringLiteral("Taxi")));
    // 15 000 of cash plus 2 000 of accounting: the printed total covers both types.
    EXPECT_TRUE(texte.contains(QStringLiteral("Total : 17 000 FCFA")));
    // Takes the fake out again, since the setting is not tied to this test's objects.
    composerDialoguesDocument(nullptr);
}

} // namespace
