#pragma once

#include "models/config_cave.h"
#include "screens/parametres/onglets/comptes_bancaires_tab.h"
#include "screens/parametres/onglets/section_parametres.h"

#include <QByteArray>
#include <QMap>
#include <QWidget>

#include <functional>
#include <type_traits>
#include <optional>

class AnneauProgression;
class LogoBoutique;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
struct ChampColonne;

// What the shop page is given by the settings screen (tests give fakes). Every operation
// answers on the GUI thread.
struct OperationsBoutique {
    std::function<bool(int)> acces;                      // a permission code the user holds
    std::function<std::optional<ConfigCave>()> config;  // the screen's copy of the settings, now
    // Writes the whole record; true once stored and the screen's copy read again, else the
    // message naming a field the server refused, if any.
    std::function<void(const ConfigCave&, std::function<void(const ReponseSauvegarde&)>)> sauvegarder;
    // Stores the image as the logo; its Base64 text, or none on failure.
    std::function<void(const QByteArray&, const QString&, std::function<void(const std::optional<QString>&)>)>
        envoyerLogo;
    std::function<void(std::function<void(bool)>)> supprimerLogo;
    // The image file picker: `suite` gets the chosen path, or an empty text when cancelled.
    std::function<void(QWidget*, std::function<void(const QString&)>)> choisirFichier;
    OperationsBancaires banques;
};

// The "Boutique" page of the settings screen: "Informations" (the shop's identity, address,
// contacts, legal numbers, the currency that follows the country, the logo and where it
// prints) and "Comptes Bancaires". The fields are saved together with the untouched fields
// of the screen's copy as it is at the time of the save; the logo is stored by its own
// actions only. A new copy from the screen never resets what is being typed. A text longer
// than its column marks its field and stops the save with a message naming it; nothing typed
// is ever cut.
class BoutiqueTab : public QWidget {
    Q_OBJECT

public:
    // Preview box of the logo.
    static constexpr int largeurApercu = 180;
    static constexpr int hauteurApercu = 130;

    BoutiqueTab(const ConfigCave& config, OperationsBoutique operations, QWidget* parent = nullptr);
    ~BoutiqueTab() override;

    void _sauvegarderInfo();
    ConfigCave _buildConfig() const;
    void _choisirLogo();
    // The rest of the choice, once a path is known: read, checked and decoded on a worker.
    void _envoyerFichierLogo(const QString& chemin);
    void _supprimerLogo();
    void choisirPays(const QString& nom);

    // The image picker of the program: a window-modal file dialog.
    static void choisirFichierImage(QWidget* parent, std::function<void(const QString&)> suite);

    // State read by the tests.
    const QStringList& clesVisibles() const { return clesVisibles_; }
    QTabBar* barre() const { return barre_; }
    QLineEdit* champ(const QString& cle) const { return champs_.value(cle); }
    QComboBox* listePays() const { return pays_; }
    QString devise() const { return devise_; }
    QPushButton* boutonSave() const { return save_; }
    QPushButton* boutonLogo() const { return boutonLogo_; }
    QPushButton* boutonSupprimerLogo() const { return supprimerLogo_; }
    LogoBoutique* apercuLogo() const { return apercu_; }
    ComptesBancairesTab* comptesTab() const { return comptes_; }
    bool modifie() const { return modifie_; }
    bool enregistrement() const { return enregistrement_; }
    bool operationLogo() const { return operationLogo_; }
    QString logoData() const { return logoData_; }
    QString logoUrl() const { return logoUrl_; }
    bool colonneUnique() const { return colonneUnique_; }

signals:
    void logoTermine(); // a logo action (or the reading of a chosen file) has ended

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    QWidget* _pageInfos();
    void _sectionLogo(QWidget* corps);
    void _sectionLocalisation(QWidget* corps);
    QFrame* _section(const QString& titre, QWidget* parent);
    QLineEdit* _champ(QBoxLayout* dans, const QString& cle, const ChampColonne& colonne, bool requis,
                      Qt::InputMethodHints clavier = Qt::ImhNone);
    void _disposer(bool unique);
    void _marquerModifie();
    void _majBoutonSave();
    void _majLogo();
    void _majMarques();
    // Marks the blank required fields and the texts too long for their column; `message`
    // gets the one naming the first field too long.
    bool _valider(QString* message);
    template <class... A>
    std::function<void(A...)> _garde(std::type_identity_t<std::function<void(A...)>> suite);

    OperationsBoutique operations_;
    QStringList clesVisibles_;
    QTabBar* barre_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    ComptesBancairesTab* comptes_ = nullptr;

    // "Informations"
    QWidget* infos_ = nullptr;
    QBoxLayout* colonnes_ = nullptr;
    QBoxLayout* gauche_ = nullptr;
    QBoxLayout* droite_ = nullptr;
    QList<QFrame*> sections_; // identity, logo, location, contact, legal
    QMap<QString, QLineEdit*> champs_;
    QMap<QLineEdit*, QLabel*> erreurs_;      // every field's red line
    QMap<QLineEdit*, const ChampColonne*> bornes_; // the column each field fills
    QList<QLineEdit*> requis_;
    QComboBox* pays_ = nullptr;
    QLabel* erreurPays_ = nullptr;
    QLabel* libelleDevise_ = nullptr;
    LogoBoutique* apercu_ = nullptr;
    AnneauProgression* anneauLogo_ = nullptr;
    QPushButton* boutonLogo_ = nullptr;
    QPushButton* supprimerLogo_ = nullptr;
    QCheckBox* logoTickets_ = nullptr;
    QCheckBox* logoPdf_ = nullptr;
    QPushButton* save_ = nullptr;
    AnneauProgression* anneauSave_ = nullptr;

    QString devise_;
    QString logoUrl_;
    QString logoData_;
    bool operationLogo_ = false;
    bool enregistrement_ = false;
    bool modifie_ = false;
    bool colonneUnique_ = false;
};
