/*
 * Checks how the printing settings travel between the record in memory, the preferences file and
 * the cache of TicketPrinterService. `sauvegarder` writes the record to the file and `charger`
 * reads it back, while `config` hands out one shared record until `viderCache` is called. Each
 * test works on a real file in a temporary folder, found through an environment variable. The
 * cache belongs to the process, not to the test, so it has to be emptied whenever the folder or
 * the file changes.
 */
#include "services/peripheriques/ticket_printer_service.h"

#include "core/utils/erreur.h"
#include "core/utils/preferences.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Each test has its own installation root, so its own preferences file.
class ReglagesImpression : public ::testing::Test {
protected:
    // The new root is set before the cache is emptied, so that the next load can only read this
    // test's folder.
    void SetUp() override
    {
        ASSERT_TRUE(dossier_.isValid());
        qputenv("TARMELON_RACINE", dossier_.path().toUtf8());
        TicketPrinterService::viderCache();
    }
    // Without this, the next user of the cache would get values from a folder that is about to be
    // deleted.
    void TearDown() override { TicketPrinterService::viderCache(); }

    QTemporaryDir dossier_;
};

// Every field away from its default.
TicketPrinterConfig tousModifies()
{
    // A new field must be added here, in the order of its declaration. Left at its default, it
    // would come back equal even if it were never saved or loaded.
    return TicketPrinterConfig{
        .actif = true, .typeConnexion = "bluetooth", .wifiIp = "192.168.1.50", .wifiPort = 9101,
        .bluetoothAdresse = "00:11:22:33:44:55", .bluetoothNom = "POS-58", .usbImprimante = "Caisse",
        .formatPapier = "58", .coupureAuto = false, .tailleTicketEscPos = "grande", .pdfPolice = "courier",
        .pdfTaille = 8.5, .pdfMargeMm = 3.25, .pdfMargeDroiteMm = 7.75, .piedTicket = "A bientôt",
        .boutiqueNom = "Cave", .hotelTelephone = "01", .hotelAdresse = "Rue 1", .devise = "XOF",
        .tiroirActif = true, .tiroirViaImprimante = false, .tiroirPort = "COM3", .afficheurActif = true,
        .afficheurPort = "COM4", .afficheurBaud = 2400, .afficheurLargeur = 16, .afficheurSautAuto = false,
        .afficheurProtocole = "personnalise", .afficheurCmdTailleL1 = "1B21", .afficheurCmdTailleReset = "1B20",
        .afficheurNumeriqueSeul = true, .afficheurNombreChiffres = 8, .factureSecondaireImprimante = "A4 Bureau",
        .factureSecondaireFormat = "A5", .codebarreActif = false, .codebarreMode = "direct", .balanceActive = true,
        .balancePort = "COM5", .balanceBaud = 4800, .balanceProtocole = "toledo", .balancePattern = "(\\d+)",
        .balanceUnite = "g", .etiquettePeseeActive = true, .etiquettePeseePrefixe = "21",
        .etiquettePeseeCodePos = 3, .etiquettePeseeCodeLongueur = 4, .etiquettePeseeValeurPos = 8,
        .etiquettePeseeValeurLongueur = 4, .etiquettePeseeType = "montant", .tpeActif = true, .tpeNom = "TPE",
        .tpeConfirmationAvantValidation = true, .tpePiloteActif = true, .tpeConnexion = "reseau",
        .tpePort = "COM6", .tpeBaud = 19200, .tpeIp = "10.0.0.9", .tpeIpPort = 5200,
        .tpeGabaritCommande = "PAY {montant}\\n", .tpeMotApprouve = "APPROUVE", .tpeMotRefuse = "REFUSE",
        .tpeTimeoutSecondes = 30, .tpeSdkLien = "https://exemple.test/sdk", .reporterTicketsSurPc = true,
        .reporterFacturesSurPc = true};
}
} // namespace

TEST_F(ReglagesImpression, UnMagasinSansCleDonneLesValeursParDefaut)
{
    const TicketPrinterConfig c = TicketPrinterConfig::charger();
    // Comparing with a default record would still pass if a default changed, so the values below
    // are also written out.
    EXPECT_EQ(c, TicketPrinterConfig{});
    EXPECT_FALSE(c.actif);
    EXPECT_EQ(c.typeConnexion, "wifi");
    EXPECT_EQ(c.wifiPort, 9100);
    EXPECT_FALSE(c.papier58());
    EXPECT_TRUE(c.coupureAuto);
    EXPECT_EQ(c.piedTicket, "Merci de votre visite");
    EXPECT_EQ(c.devise, "FCFA");
    EXPECT_TRUE(c.codebarreActif);
    EXPECT_EQ(c.codebarreMode, "preparation");
    // 17 characters for `MONTANT={montant}` and four for the line ending, kept as typed
    // backslashes and letters.
    EXPECT_EQ(c.tpeGabaritCommande.size(), 21);
    EXPECT_FALSE(c.reporterTicketsSurPc);
}

TEST_F(ReglagesImpression, LesSoixanteCinqChampsFontLAllerRetour)
{
    const TicketPrinterConfig ecrit = tousModifies();
    ASSERT_NO_THROW(ecrit.sauvegarder());
    const TicketPrinterConfig lu = TicketPrinterConfig::charger();
    EXPECT_EQ(lu, ecrit);
    EXPECT_DOUBLE_EQ(lu.pdfTaille, 8.5);

    // One key per field, each under its own name.
    QSettings s(Preferences::fichier(), QSettings::IniFormat);
    const QStringList cles = s.allKeys();
    // Two fields sharing a key would give fewer than 65, and a field saved without being listed
    // above would give more.
    EXPECT_EQ(cles.size(), 65);
    for (const QString& cle : cles) EXPECT_TRUE(cle.startsWith("tp_")) << cle.toStdString();
    // Key names do not all follow the field names: `boutiqueNom` is kept under `tp_hotel_nom`.
    // Renaming a key would lose the values already stored.
    EXPECT_EQ(s.value("tp_hotel_nom").toString(), "Cave");
    EXPECT_EQ(s.value("tp_pdf_taille").toString(), "8.5");
}

TEST_F(ReglagesImpression, PiedVideGardeMaisPiedAbsentPrendLeDefaut)
{
    // A footer stored empty is a choice and stays empty; the default returns once the key itself
    // is gone.
    ASSERT_TRUE(Preferences::ecrire("tp_pied", QString()));
    ASSERT_TRUE(Preferences::ecrire("tp_format", "58"));
    TicketPrinterConfig c = TicketPrinterConfig::charger();
    EXPECT_TRUE(c.piedTicket.isEmpty());
    EXPECT_TRUE(c.papier58());

    ASSERT_TRUE(Preferences::supprimer("tp_pied"));
    // Just "58" means narrow paper. Another format, even an empty or unknown one, counts as wide.
    for (const char* format : {"80", "", "A4"}) {
        ASSERT_TRUE(Preferences::ecrire("tp_format", QString::fromLatin1(format)));
        c = TicketPrinterConfig::charger();
        EXPECT_FALSE(c.papier58()) << format;
    }
    EXPECT_EQ(c.piedTicket, "Merci de votre visite");
}

TEST_F(ReglagesImpression, LeCacheGardeLesAnciennesValeursJusquAuVidage)
{
    const auto avant = TicketPrinterService::config();
    EXPECT_EQ(avant->wifiPort, 9100);
    // Saving leaves the cache alone, so code that saves must call `viderCache` for the new values
    // to be used.
    tousModifies().sauvegarder();
    EXPECT_EQ(TicketPrinterService::config()->wifiPort, 9100);
    EXPECT_EQ(TicketPrinterService::config(), avant); // the same shared record

    TicketPrinterService::viderCache();
    EXPECT_EQ(TicketPrinterService::config()->wifiPort, 9101);
    EXPECT_EQ(avant->wifiPort, 9100); // a reader's snapshot never changes under it
}

TEST_F(ReglagesImpression, UnFichierIllisibleEchoueEtLeCacheResteVide)
{
    // A folder where the file should be: the store itself cannot be read or written.
    ASSERT_TRUE(QDir().mkpath(Preferences::fichier()));
    EXPECT_THROW(TicketPrinterConfig::charger(), Erreur);
    EXPECT_THROW(TicketPrinterService::config(), Erreur);
    EXPECT_THROW(tousModifies().sauvegarder(), Erreur);

    // The cache is not emptied after this, so a default record kept by the failed call would show
    // up below as port 9100.
    ASSERT_TRUE(QDir(Preferences::fichier()).removeRecursively());
    tousModifies().sauvegarder();
    EXPECT_EQ(TicketPrinterService::config()->wifiPort, 9101); // nothing was cached by the failure
}
