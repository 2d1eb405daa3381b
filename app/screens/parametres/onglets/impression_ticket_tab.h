#pragma once

#include "services/peripheriques/ticket_printer_config.h"
#include "services/peripheriques/transports_impression.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// The "Périphériques" page of the settings: this PC's ticket printer, secondary printer,
// print passing and till devices, in up to six sub-tabs, each shown to a user holding its
// code (923 to 928). Everything edits one TicketPrinterConfig record read from this PC's
// preferences; the save button writes it whole (with the shop's texts) and empties the
// printing cache. The test buttons save the record first, then call the printing and device
// layers. Reads, writes and device calls all run through lancerTache.
class ImpressionTicketTab : public QWidget {
public:
    // The shop's texts copied into the record at every save.
    struct TextesBoutique {
        QString nom;
        QString telephone;
        QString adresse;
        QString devise;
    };
    // Opens an address in an external program; false when the system could not.
    using Ouvreur = std::function<bool(const QUrl&)>;
    // Whether the signed-in user holds a permission code; asked once, at construction.
    using Autorisation = std::function<bool(int code)>;

    // The busy operations, each with its button.
    enum class Operation {
        sauvegarde,
        ticket,
        bluetooth,
        portsCom,
        afficheur,
        tiroir,
        facture,
        balance,
        detectionAfficheur,
        detectionTpe,
    };

    ImpressionTicketTab(TextesBoutique boutique, const Autorisation& autorise, QWidget* parent = nullptr,
                        Ouvreur ouvrir = {});
    ~ImpressionTicketTab() override;

    // The six sub-tabs in their fixed order.
    static const QStringList& clesSousOnglets();

    // The shop's texts changed elsewhere in the settings: the next save copies these.
    void setTextesBoutique(const TextesBoutique& boutique) { boutique_ = boutique; }

    // State read by the tests.
    const QStringList& clesVisibles() const { return clesVisibles_; }
    bool chargement() const { return chargement_; }
    bool erreurLecture() const { return erreurLecture_; }
    bool occupe(Operation o) const { return occupe_[size_t(o)]; }
    const std::optional<TicketPrinterConfig>& reglages() const { return reglages_; }
    const QStringList& ports() const { return ports_; }
    const QStringList& imprimantes() const { return imprimantes_; }
    std::optional<QString> resultatDetectionAfficheur() const { return resultatAfficheur_; }
    std::optional<QString> resultatCodeBarre() const { return resultatCodeBarre_; }
    std::optional<QString> resultatDetectionTpe() const { return resultatTpe_; }
    QTabBar* barre() const { return barre_; }
    QWidget* page(const QString& cle) const;

    void _init();
    void _sauvegarder();
    void _testerImpression();
    void _testerFacture();
    void _scannerBluetooth();
    void _testerTiroir();
    void _scannerPortsCom();
    void _testerAfficheur();
    void _detecterAfficheur();
    void _testerBalance();
    void _detecterTpe();
    void _testerCodeBarre();
    void _ouvrirSdk();

    // Redraws every control from the record.
    void _maj();

private:
    // What a device test answered: shown green when `ok`, else in red.
    struct Reponse {
        bool ok = false;
        QString message;
    };
    struct Issue;
    using Copie = std::function<void(TicketPrinterConfig&)>;
    using Test = std::function<Reponse()>;

    QWidget* _contenuPour(const QString& cle);
    // The pages (impression_ticket_tab_imprimante.cpp, impression_ticket_tab_peripheriques.cpp).
    QWidget* _pageImprimante();
    void _sectionsConnexion(QVBoxLayout* colonne);
    QWidget* _blocBluetooth();
    QWidget* _blocUsb();
    QListWidget* _listeImprimantes(const QString& nom, QString TicketPrinterConfig::*champ, const QString& aucune);
    void _sectionsPapier(QVBoxLayout* colonne);
    void _sectionsContenu(QVBoxLayout* colonne);
    QWidget* _pageTiroir();
    QWidget* _pageAfficheur();
    QWidget* _pageCodeBarre();
    QWidget* _pageBalance();
    QWidget* _pageTpe();

    void _copierChamps(TicketPrinterConfig& r) const;
    void _copierBoutique(TicketPrinterConfig& r) const;
    // Copies what `copie` takes from the fields, saves the record, empties the printing
    // cache, then runs `test` on the same worker and shows its answer. A refused save runs
    // no test.
    void _enregistrerPuisTester(Operation op, const Copie& copie, Test test);
    void _occuper(Operation op, bool occupe);
    void _signalerEchecEnregistrement();

    // Registration of what the redraw does.
    void _quand(QWidget* w, std::function<bool(const TicketPrinterConfig&)> condition);
    void _aLaMaj(std::function<void(const TicketPrinterConfig&)> maj) { majs_.push_back(std::move(maj)); }

    // The shared controls (impression_ticket_tab_controles.cpp).
    QWidget* _section(const QString& titre, QVBoxLayout*& contenu);
    QWidget* _interrupteur(const QString& nom, const QString& titre, const QString& sousTitre,
                           bool TicketPrinterConfig::*champ, bool icone = true);
    template <class T>
    QWidget* _choix(const QString& nom, const QList<std::pair<QString, T>>& choix, T TicketPrinterConfig::*champ,
                    bool tuiles = false, bool colonne = false);
    QWidget* _selecteurPort(const QString& nom, QString TicketPrinterConfig::*champ);
    QWidget* _stepper(const QString& nom, const QString& libelle, double TicketPrinterConfig::*champ, int min,
                      int max);
    QLineEdit* _champ(const QString& nom, const QString& libelle, const QString& indication, QVBoxLayout* dans);
    QPushButton* _bouton(const QString& nom, const QString& texte, Operation op, const QString& texteOccupe);
    QLabel* _note(const QString& texte);
    QLabel* _boiteInfo(const QString& nom, bool verte = false);

    TextesBoutique boutique_;
    Ouvreur ouvrir_;
    QStringList clesVisibles_;

    QStackedWidget* pile_ = nullptr; // loading, error, restricted, content
    QWidget* attente_ = nullptr;
    QWidget* erreur_ = nullptr;
    QWidget* restreint_ = nullptr;
    QWidget* contenu_ = nullptr;
    QTabBar* barre_ = nullptr;
    QStackedWidget* pages_ = nullptr;

    std::optional<TicketPrinterConfig> reglages_;
    bool chargement_ = true;
    bool erreurLecture_ = false;
    int lecture_ = 0; // the newest load; an older answer is dropped
    std::array<bool, 10> occupe_{};
    std::array<QList<QPushButton*>, 10> boutons_{};
    std::array<QString, 10> textesBoutons_;
    std::array<QString, 10> textesOccupes_;

    std::optional<QString> resultatAfficheur_;
    std::optional<QString> resultatCodeBarre_;
    std::optional<QString> resultatTpe_;
    QList<AppareilBluetooth> appareils_;
    QStringList imprimantes_;
    QStringList ports_;

    // The fifteen text fields: filled at load, copied back at save.
    QLineEdit* ip_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* pied_ = nullptr;
    QLineEdit* cmdL1_ = nullptr;
    QLineEdit* cmdReset_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QLineEdit* tpeNom_ = nullptr;
    QLineEdit* zoneTest_ = nullptr;
    QLineEdit* gabarit_ = nullptr;
    QLineEdit* motOk_ = nullptr;
    QLineEdit* motKo_ = nullptr;
    QLineEdit* tpeIp_ = nullptr;
    QLineEdit* tpePort_ = nullptr;
    QLineEdit* timeout_ = nullptr;
    QLineEdit* sdk_ = nullptr;

    std::vector<std::function<void(const TicketPrinterConfig&)>> majs_;
};
