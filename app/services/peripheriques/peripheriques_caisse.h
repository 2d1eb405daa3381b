#pragma once

#include "services/peripheriques/afficheur_client.h"
#include "services/peripheriques/balance_service.h"
#include "services/peripheriques/tpe_service.h"

#include <QString>
#include <QStringList>

#include <optional>

// The till's devices as the screens reach them: each call reads the printer settings shared
// by the process (TicketPrinterService::config()) and hands them to the device service.
// Synchronous calls are bounded (screens run them through lancerTache); the display calls
// return at once with a future. None throws: a failure is the French message.
class PeripheriquesCaisse {
public:
    static QStringList listerPortsCom();

    // The drawer, through the ticket printer's connection (ticket printing on or off) or its
    // own serial port. None when the pulse went out or the drawer is not driven.
    static std::optional<QString> ouvrirTiroir();

    // The lines are folded to plain letters like the tickets before they reach the display.
    static AfficheurClient::Resultat envoyerAfficheur(const QString& ligne1, const QString& ligne2, bool centrer1,
                                                      bool centrer2, std::optional<double> montant = std::nullopt);
    static AfficheurClient::Resultat testerAfficheur(const QString& nomBoutique);
    static std::optional<QString> detecterAfficheur(const QString& port, int baud);
    static void fermerPortAfficheur();

    static PeseeBalance lireBalance();
    static TestBalance testerBalance();

    static ResultatTpe envoyerMontantTpe(double montant);
    static std::optional<QString> detecterTpe();

    PeripheriquesCaisse() = delete;
};
