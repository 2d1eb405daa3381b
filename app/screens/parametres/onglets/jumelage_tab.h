#pragma once

#include "screens/shared/glyphe.h"
#include "services/reseau_tablette/demande_acces_service.h"

#include <QList>
#include <QString>
#include <QWidget>

class AnneauProgression;
class CodeQr;
class QDialog;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
struct ServicesApplication;

// The "Jumelage" tab of a station that works with the shop's server: pending access
// requests, this server's address with its QR code, the decided ones, and the older
// pairing-code method.
//
// When first shown it resolves the address to show, deletes the stale pending requests, loads
// the lists and reloads them every 10 s while it is shown. Every read runs on a worker; loads
// are numbered, and one that ends after a later one has been applied is dropped.
class JumelageTab : public QWidget {
    Q_OBJECT

public:
    static constexpr int intervalleDefautMs = 10000;
    static inline const QString prefixeQrServeur = QStringLiteral("tarmelon-serveur://");
    static inline const QString prefixeQrCode = QStringLiteral("tarmelon-pairing://");

    explicit JumelageTab(ServicesApplication& services, QWidget* parent = nullptr);

    // The refresh period (takes effect at once when the timer runs).
    void definirIntervalle(int ms);

    // Reads both lists again (nothing while the tab is hidden).
    void _charger();
    // Opens the decision on `demande`; the lists are read again once it closes.
    void _examiner(const DemandeAcces& demande);
    // "Générer un code de jumelage": a new code, then its dialog.
    void _genererEtAfficher();
    // The dialog showing `code` for a server at `adresse`, its QR included.
    QDialog* _afficherDialogCode(const QString& code, const QString& adresse);
    // "ABCD EFGH": the first four characters, one blank, the rest.
    static QString _formaterCode(const QString& code);

    // State, for the tests.
    bool chargement() const { return chargement_; }
    QString erreur() const { return erreur_; }
    QString adresseServeur() const { return adresse_; }
    const QList<DemandeAcces>& enAttente() const { return enAttente_; }
    const QList<DemandeAcces>& historiqueLu() const { return historique_; }
    bool generation() const { return generation_; }

protected:
    void showEvent(QShowEvent* evenement) override;

private:
    QWidget* carte(Glyphe glyphe, const QString& titre, QVBoxLayout*& corps, QWidget* action = nullptr);
    QWidget* _carteAncienneMethode();
    void ouvrir();
    void afficherListes();
    void afficherAdresse();
    void majGeneration();

    ServicesApplication& services_;
    QList<DemandeAcces> enAttente_;
    QList<DemandeAcces> historique_;
    bool chargement_ = true;
    QString erreur_;
    QString adresse_;
    QTimer* minuterie_ = nullptr;
    int intervalleMs_ = intervalleDefautMs;
    bool ouvert_ = false;
    quint64 chargesLancees_ = 0;
    quint64 chargeAppliquee_ = 0;
    bool generation_ = false;
    QString erreurGeneration_;

    QVBoxLayout* corpsAttente_ = nullptr;
    QVBoxLayout* corpsAdresse_ = nullptr;
    QVBoxLayout* corpsHistorique_ = nullptr;
    QPushButton* generer_ = nullptr;
    AnneauProgression* anneauGeneration_ = nullptr;
    QLabel* erreurGenerationLibelle_ = nullptr;
};
