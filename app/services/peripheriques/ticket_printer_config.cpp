/*
 * Loads and saves the printer and device settings as an INI file. One list, TP_CHAMPS, pairs the
 * fields with their keys, and charger() and sauvegarder() each expand it with their own macro, so
 * both cover the same fields. A stored value that cannot be converted leaves the default in place,
 * whereas a file that cannot be read or written raises an Erreur. A new setting needs both its
 * member in the struct and its entry in the list; changing a key leaves behind the value stored
 * under the old one.
 */
#include "services/peripheriques/ticket_printer_config.h"

#include "core/utils/erreur.h"
#include "core/utils/installation.h"
#include "core/utils/preferences.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

// The 65 fields in their order, with their keys.
#define TP_CHAMPS(X)                                                                                      \
    X(actif, "tp_actif") X(typeConnexion, "tp_type") X(wifiIp, "tp_ip") X(wifiPort, "tp_port")            \
    X(bluetoothAdresse, "tp_bt_addr") X(bluetoothNom, "tp_bt_nom") X(usbImprimante, "tp_usb")               \
    X(formatPapier, "tp_format") X(coupureAuto, "tp_coupure") X(tailleTicketEscPos, "tp_taille_escpos")     \
    X(pdfPolice, "tp_pdf_police") X(pdfTaille, "tp_pdf_taille") X(pdfMargeMm, "tp_pdf_marge_mm")            \
    X(pdfMargeDroiteMm, "tp_pdf_marge_droite_mm") X(piedTicket, "tp_pied") X(boutiqueNom, "tp_hotel_nom")   \
    X(hotelTelephone, "tp_hotel_tel") X(hotelAdresse, "tp_hotel_adr") X(devise, "tp_devise")                \
    X(tiroirActif, "tp_tir_actif") X(tiroirViaImprimante, "tp_tir_via_imp") X(tiroirPort, "tp_tir_port")    \
    X(afficheurActif, "tp_aff_actif") X(afficheurPort, "tp_aff_port") X(afficheurBaud, "tp_aff_baud")       \
    X(afficheurLargeur, "tp_aff_largeur") X(afficheurSautAuto, "tp_aff_saut_auto")                          \
    X(afficheurProtocole, "tp_aff_proto") X(afficheurCmdTailleL1, "tp_aff_cmd_taille")                      \
    X(afficheurCmdTailleReset, "tp_aff_cmd_reset") X(afficheurNumeriqueSeul, "tp_aff_numerique_seul")       \
    X(afficheurNombreChiffres, "tp_aff_nombre_chiffres")                                                    \
    X(factureSecondaireImprimante, "tp_facture_secondaire")                                                 \
    X(factureSecondaireFormat, "tp_facture_secondaire_format") X(codebarreActif, "tp_codebarre_actif")      \
    X(codebarreMode, "tp_codebarre_mode") X(balanceActive, "tp_balance_actif")                              \
    X(balancePort, "tp_balance_port") X(balanceBaud, "tp_balance_baud")                                     \
    X(balanceProtocole, "tp_balance_protocole") X(balancePattern, "tp_balance_pattern")                     \
    X(balanceUnite, "tp_balance_unite") X(etiquettePeseeActive, "tp_etiq_pesee_actif")                      \
    X(etiquettePeseePrefixe, "tp_etiq_pesee_prefixe") X(etiquettePeseeCodePos, "tp_etiq_pesee_code_pos")    \
    X(etiquettePeseeCodeLongueur, "tp_etiq_pesee_code_longueur")                                            \
    X(etiquettePeseeValeurPos, "tp_etiq_pesee_valeur_pos")                                                  \
    X(etiquettePeseeValeurLongueur, "tp_etiq_pesee_valeur_longueur")                                        \
    X(etiquettePeseeType, "tp_etiq_pesee_type") X(tpeActif, "tp_tpe_actif") X(tpeNom, "tp_tpe_nom")        \
    X(tpeConfirmationAvantValidation, "tp_tpe_confirmation") X(tpePiloteActif, "tp_tpe_pilote_actif")       \
    X(tpeConnexion, "tp_tpe_connexion") X(tpePort, "tp_tpe_port") X(tpeBaud, "tp_tpe_baud")                 \
    X(tpeIp, "tp_tpe_ip") X(tpeIpPort, "tp_tpe_ip_port") X(tpeGabaritCommande, "tp_tpe_gabarit")            \
    X(tpeMotApprouve, "tp_tpe_mot_approuve") X(tpeMotRefuse, "tp_tpe_mot_refuse")                           \
    X(tpeTimeoutSecondes, "tp_tpe_timeout") X(tpeSdkLien, "tp_tpe_sdk_lien")                                \
    X(reporterTicketsSurPc, "tp_reporter_tickets_pc") X(reporterFacturesSurPc, "tp_reporter_factures_pc")

namespace {
// Readers by type: the stored value when the key is there and reads as its type, else the
// default. A stored empty text is a value.
void lire(const QSettings& s, const char* cle, bool& champ)
{
    const QVariant v = s.value(QLatin1String(cle));
    if (!v.isValid()) return;
    // The value is compared as text, trimmed and in lower case: " TRUE " and "1" give true, while
    // "oui" matches neither test and leaves the default.
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1")) champ = true;
    else if (t == QLatin1String("false") || t == QLatin1String("0")) champ = false;
}

// Takes only text that is a whole number: "9600" gives 9600, while an empty text or "9600.5"
// leaves the field as it was.
void lire(const QSettings& s, const char* cle, int& champ)
{
    const QVariant v = s.value(QLatin1String(cle));
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (v.isValid() && ok) champ = n;
}

void lire(const QSettings& s, const char* cle, double& champ)
{
    const QVariant v = s.value(QLatin1String(cle));
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (v.isValid() && ok) champ = d;
}

void lire(const QSettings& s, const char* cle, QString& champ)
{
    const QVariant v = s.value(QLatin1String(cle));
    // Not trimmed, unlike the other readers, so spaces at either end of a text are kept.
    if (v.isValid()) champ = v.toString();
}

// Meant for a status already known to be an error: whatever is not an access error is described as
// an unreadable file.
QString raison(QSettings::Status statut)
{
    return statut == QSettings::AccessError ? QStringLiteral("le fichier n'est pas accessible")
                                            : QStringLiteral("le fichier est illisible");
}
} // namespace

TicketPrinterConfig TicketPrinterConfig::charger()
{
    const QSettings s(Preferences::fichier(), QSettings::IniFormat);
    // Tested before any value is read: going on would return a record of defaults, which a later
    // save could write over the real settings.
    if (s.status() != QSettings::NoError) {
        qWarning().noquote() << "[IMPRESSION] lecture des réglages :" << s.fileName() << raison(s.status());
        throw Erreur(QStringLiteral("Réglages d'impression illisibles : ") + raison(s.status()) + QLatin1Char('.'));
    }
    // Starts from the defaults of the struct, which lire() overwrites only where a usable value is
    // stored.
    TicketPrinterConfig c;
// For wifiPort this becomes lire(s, "tp_port", c.wifiPort), where the type of the field selects
// the int overload.
#define TP_LIRE(champ, cle) lire(s, cle, c.champ);
    TP_CHAMPS(TP_LIRE)
#undef TP_LIRE
    return c;
}

void TicketPrinterConfig::sauvegarder() const
{
    // Prepares the configuration folder before QSettings writes; the outcome of the save is judged
    // once, from the status after sync().
    QDir().mkpath(Installation::dossierConfig());
    QSettings s(Preferences::fichier(), QSettings::IniFormat);
// Here `champ` is the member of this record, and fromValue() keeps its type in the variant.
#define TP_ECRIRE(champ, cle) s.setValue(QLatin1String(cle), QVariant::fromValue(champ));
    TP_CHAMPS(TP_ECRIRE)
#undef TP_ECRIRE
    s.sync();
    // sync() has just forced the write, so a refusal is seen here and not lost in the destructor
    // of `s`. The copy held by TicketPrinterService is untouched: config() gives the new values
    // only once viderCache() has been called.
    if (s.status() != QSettings::NoError) {
        qWarning().noquote() << "[IMPRESSION] écriture des réglages :" << s.fileName() << raison(s.status());
        throw Erreur(QStringLiteral("Réglages d'impression non enregistrés : ") + raison(s.status()) +
                     QLatin1Char('.'));
    }
}
