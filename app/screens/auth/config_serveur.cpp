/*
 * Lets the user edit the server's address, try it and store it. Testing and saving are separate
 * tasks started through lancerTache, each with its own flag, so one may run while the other does.
 * The flags are set before the task starts and majBoutons turns them into button states and texts.
 * The answers come back through callbacks that write to resultat_, while etat_ shows what the
 * database service reports and is refreshed on its changed signal. Testing an address does not
 * store it.
 */
#include "screens/auth/config_serveur.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "services/base/database_service.h"
#include "services/base/services_application.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/vues_partagees.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DialogConfigServeur::DialogConfigServeur(ServicesApplication& services, QWidget* parent)
    : QDialog(parent), services_(services)
{
    setObjectName(QStringLiteral("dialogConfigServeur"));
    setWindowTitle(QStringLiteral("Configuration serveur"));
    setWindowIcon(iconeGlyphe(Glyphe::engrenage, AppTheme::courant().primaire));
    setFixedWidth(int(responsiveDialogWidth(parent, 380)));
    auto* disposition = new QVBoxLayout(this);

    auto* titre = new QLabel(QStringLiteral("Configuration serveur"), this);
    titre->setProperty("role", "titre");
    disposition->addWidget(titre);

    etat_ = new QLabel(this);
    etat_->setObjectName(QStringLiteral("etatConnexion"));
    etat_->setTextFormat(Qt::PlainText);
    etat_->setWordWrap(true);
    disposition->addWidget(etat_);

    disposition->addWidget(new QLabel(QStringLiteral("Adresse IP du serveur"), this));
    // Starts from the address in use, so the dialog can test or save it without typing.
    ctrl_ = new QLineEdit(services_.db.hote(), this);
    ctrl_->setObjectName(QStringLiteral("champAdresse"));
    ctrl_->setPlaceholderText(QStringLiteral("192.168.1.100"));
    ctrl_->setInputMethodHints(Qt::ImhPreferNumbers);
    disposition->addWidget(ctrl_);

    auto* ligneTest = new QHBoxLayout;
    tester_ = new QPushButton(QStringLiteral("Tester"), this);
    tester_->setObjectName(QStringLiteral("boutonTester"));
    resultat_ = new QLabel(this);
    resultat_->setObjectName(QStringLiteral("resultatTest"));
    // This label shows failure texts that come from elsewhere; plain text keeps any markup in them
    // from being interpreted.
    resultat_->setTextFormat(Qt::PlainText);
    resultat_->setWordWrap(true);
    ligneTest->addWidget(tester_);
    ligneTest->addWidget(resultat_, 1);
    disposition->addLayout(ligneTest);

    auto* note = new QLabel(QStringLiteral("Port 3307 utilisé automatiquement"), this);
    note->setProperty("role", "secondaire");
    disposition->addWidget(note);

    const BoutonsFormulaire actions = boutonsFormulaire(this, {.nomAnnuler = QStringLiteral("boutonAnnuler"),
                                                               .nomPrincipal = QStringLiteral("boutonEnregistrer"),
                                                               .icone = std::nullopt});
    annuler_ = actions.annuler;
    enregistrer_ = actions.enregistrer;
    // A push button in a QDialog is auto-default, which lets Enter press it. With that turned off
    // on the three buttons, Enter in the address field is left to returnPressed, which runs the
    // test and does not save.
    enregistrer_->setAutoDefault(false);
    tester_->setAutoDefault(false);
    annuler_->setAutoDefault(false);
    disposition->addLayout(actions.disposition);

    // An answer on screen belongs to the text that was tested, so an edit removes it; the save
    // button also depends on whether the field is blank.
    connect(ctrl_, &QLineEdit::textChanged, this, [this] {
        resultat_->clear();
        majBoutons();
    });
    connect(ctrl_, &QLineEdit::returnPressed, this, &DialogConfigServeur::_tester);
    connect(tester_, &QPushButton::clicked, this, &DialogConfigServeur::_tester);
    connect(annuler_, &QPushButton::clicked, this, &QDialog::reject);
    connect(enregistrer_, &QPushButton::clicked, this, &DialogConfigServeur::_enregistrer);
    connect(&services_.db, &DatabaseService::changed, this, &DialogConfigServeur::majEtat);
    // The signals above report only later changes, so both displays are filled once by hand.
    majEtat();
    majBoutons();
}

// The first line gives the connection and its host; the service's note about an address that could
// not be stored, when there is one, goes on a second line. The background is the text's own colour
// at 12 percent opacity.
void DialogConfigServeur::majEtat()
{
    const AppTheme& t = AppTheme::courant();
    const bool connecte = services_.db.connecte();
    QString texte = connecte ? QStringLiteral("✓ Connecté à ") + services_.db.hote()
                             : QStringLiteral("✗ Non connecté — hôte : ") + services_.db.hote();
    if (const QString nonEnregistree = services_.db.adresseNonEnregistree(); !nonEnregistree.isEmpty())
        texte += QLatin1Char('\n') + nonEnregistree;
    etat_->setText(texte);
    QColor fond = connecte ? t.succes : t.erreur;
    fond.setAlphaF(0.12);
    etat_->setStyleSheet(QStringLiteral("padding: 8px; border-radius: 8px; background: %1; color: %2;")
                             .arg(fond.name(QColor::HexArgb), (connecte ? t.succes : t.erreur).name()));
}

// Derives the buttons from the two flags and the field, so it must be called after a change of any
// of them. Saving disables cancel and save but not the test; a running test disables only its own
// button. A blank address blocks saving.
void DialogConfigServeur::majBoutons()
{
    tester_->setEnabled(!enTest_);
    tester_->setText(enTest_ ? QStringLiteral("Test…") : QStringLiteral("Tester"));
    annuler_->setEnabled(!enEnregistrement_);
    enregistrer_->setEnabled(!enEnregistrement_ && !ctrl_->text().trimmed().isEmpty());
    enregistrer_->setText(enEnregistrement_ ? QStringLiteral("Enregistrement…") : QStringLiteral("Enregistrer"));
}

// The optional holds the reason of a failure, so an empty optional means success. Callers with a
// plain message pass it directly, and it converts to a failure.
void DialogConfigServeur::afficherResultat(const std::optional<QString>& echec)
{
    const AppTheme& t = AppTheme::courant();
    resultat_->setText(echec ? QStringLiteral("✗ ") + *echec : QStringLiteral("✓ Connexion réussie"));
    resultat_->setStyleSheet(QStringLiteral("color: %1;").arg((echec ? t.erreur : t.succes).name()));
}

void DialogConfigServeur::_tester()
{
    const QString adresse = ctrl_->text().trimmed();
    // Enter in the field comes here even while the button is disabled, so the flag has to be
    // tested again.
    if (adresse.isEmpty() || enTest_) return;
    enTest_ = true;
    resultat_->clear();
    majBoutons();
    const int test = ++test_;
    const DatabaseService* db = &services_.db;
    // A failed test has two ways back: testerConnexion returns a reason, or the task itself fails
    // and the last callback gets the message. Both clear the flag and show the text. The work uses
    // only the service pointer and a copy of the address; the widgets are left to the callbacks.
    lancerTache(
        this, [db, adresse] { return db->testerConnexion(adresse); },
        [this, test](const std::optional<QString>& raison) {
            enTest_ = false;
            majBoutons();
            if (test != test_) return;
            afficherResultat(raison);
            Q_EMIT testTermine();
        },
        [this](const QString& message) {
            enTest_ = false;
            majBoutons();
            afficherResultat(message);
            Q_EMIT testTermine();
        });
}

// On success the dialog closes and the flag stays set, so the buttons do not come back to life in
// between. On failure the flag is cleared first, which lets the user correct the address and try
// again.
void DialogConfigServeur::_enregistrer()
{
    const QString adresse = ctrl_->text().trimmed();
    if (adresse.isEmpty() || enEnregistrement_) return;
    enEnregistrement_ = true;
    majBoutons();
    DatabaseService* db = &services_.db;
    // An address that does not answer is stored all the same (the panel then shows it); one
    // that cannot be stored keeps the dialog open with the reason.
    lancerTache(
        this, [db, adresse] { db->configurerHote(adresse); }, [this] { accept(); },
        [this](const QString& message) {
            enEnregistrement_ = false;
            majBoutons();
            afficherResultat(message);
            Q_EMIT enregistrementRefuse();
        });
}
