#pragma once

#include <QString>

// Every printer and peripheral setting of this PC, one `tp_` key each in the preferences
// file: the ticket printer and how it is reached, paper and ticket PDF layout, footer, cash
// drawer, pole display, secondary A4/A5 printer, barcode reader, scale, weighed-item labels,
// payment terminal and the switches of the shared print queue. Built by name with designated
// initialisers; a field not given takes the value that an absent key gives at load.
struct TicketPrinterConfig {
    bool actif = false;
    QString typeConnexion = QStringLiteral("wifi"); // wifi | bluetooth | usb, compared exactly
    QString wifiIp{};
    int wifiPort = 9100;
    QString bluetoothAdresse{};
    QString bluetoothNom{};
    QString usbImprimante{};                          // exact name of the system printer
    QString formatPapier = QStringLiteral("80");    // "58" gives 58 mm, anything else 80 mm
    bool coupureAuto = true;
    QString tailleTicketEscPos = QStringLiteral("normal"); // "grande" doubles the body text
    QString pdfPolice = QStringLiteral("arial");
    double pdfTaille = 8;
    double pdfMargeMm = 5;
    double pdfMargeDroiteMm = 5;
    QString piedTicket = QStringLiteral("Merci de votre visite"); // empty: no footer line
    QString boutiqueNom{};     // copies of the shop identity kept by the settings tab;
    QString hotelTelephone{};  // tickets take the shop from ConfigCave
    QString hotelAdresse{};
    QString devise = QStringLiteral("FCFA"); // used when the shop's currency is empty
    bool tiroirActif = false;
    bool tiroirViaImprimante = true;
    QString tiroirPort{};
    bool afficheurActif = false;
    QString afficheurPort{};
    int afficheurBaud = 9600;
    int afficheurLargeur = 20;
    bool afficheurSautAuto = true;
    QString afficheurProtocole = QStringLiteral("ascii"); // ascii | personnalise
    QString afficheurCmdTailleL1{};
    QString afficheurCmdTailleReset{};
    bool afficheurNumeriqueSeul = false;
    int afficheurNombreChiffres = 6;
    QString factureSecondaireImprimante{};
    QString factureSecondaireFormat = QStringLiteral("A4"); // "A5" gives A5, anything else A4
    bool codebarreActif = true;
    QString codebarreMode = QStringLiteral("preparation"); // preparation | direct
    bool balanceActive = false;
    QString balancePort{};
    int balanceBaud = 9600;
    QString balanceProtocole = QStringLiteral("generique"); // generique | toledo | personnalise
    QString balancePattern{};
    QString balanceUnite = QStringLiteral("kg");
    bool etiquettePeseeActive = false;
    QString etiquettePeseePrefixe = QStringLiteral("2");
    int etiquettePeseeCodePos = 2;
    int etiquettePeseeCodeLongueur = 5;
    int etiquettePeseeValeurPos = 7;
    int etiquettePeseeValeurLongueur = 5;
    QString etiquettePeseeType = QStringLiteral("poids"); // poids | montant
    bool tpeActif = false;
    QString tpeNom{};
    bool tpeConfirmationAvantValidation = false;
    bool tpePiloteActif = false;
    QString tpeConnexion = QStringLiteral("serie"); // serie | reseau
    QString tpePort{};
    int tpeBaud = 9600;
    QString tpeIp{};
    int tpeIpPort = 5100;
    // Stored as these 21 characters: the backslash sequences are turned into control
    // characters only when sending.
    QString tpeGabaritCommande = QStringLiteral("MONTANT={montant}\\r\\n");
    QString tpeMotApprouve = QStringLiteral("OK");
    QString tpeMotRefuse = QStringLiteral("KO");
    int tpeTimeoutSecondes = 15;
    QString tpeSdkLien{};
    bool reporterTicketsSurPc = false;
    bool reporterFacturesSurPc = false;

    bool operator==(const TicketPrinterConfig&) const = default;

    // A fresh record read from one view of the preferences file: an absent key gives its
    // default, a stored empty text stays empty. Throws an Erreur when the file cannot be
    // read. Never cached (TicketPrinterService::config() holds the shared copy).
    static TicketPrinterConfig charger();
    // Writes the 65 keys, each with the type of its field. Throws an Erreur when the file
    // refuses the change.
    void sauvegarder() const;

    bool papier58() const { return formatPapier == QStringLiteral("58"); }
    bool texteGrand() const { return tailleTicketEscPos == QStringLiteral("grande"); }
};
