/*
 * Builds the dialog that creates or corrects a client, checks the input and hands the write to
 * lancerEcriture(). The presence of `client_` decides between the two uses: the titles, the
 * starting values and whether an id goes with the input. enregistrer() refuses bad input with
 * messages by field, or puts it in a ClientSaisi and fills an EcritureEcran whose callbacks lock
 * the dialog, close it or show an error. `verrouille_` ties them together: while it is set,
 * neither enregistrer() nor reject() does anything.
 */
#include "screens/clients/client_formulaire.h"

#include "screens/shared/formateur_saisie.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/shared/responsive.h"
#include "core/utils/telephone_input_formatter.h"
#include "models/bornes_champs.h"
#include "screens/clients/clients_regles.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/auth_service.h"
#include "services/base/services_application.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace {

QLineEdit* champ(QWidget* parent, const char* nom, const QString& texte = {})
{
    auto* c = new QLineEdit(texte, parent);
    c->setObjectName(QString::fromLatin1(nom));
    return c;
}

// A field under its label.
QVBoxLayout* avecLibelle(const QString& libelle, QWidget* champ, QWidget* parent)
{
    auto* bloc = new QVBoxLayout;
    bloc->setSpacing(3);
    bloc->addWidget(new QLabel(libelle, parent));
    bloc->addWidget(champ);
    return bloc;
}

} // namespace

DialogueClient::DialogueClient(ServicesApplication& services, const std::optional<Client>& client,
                               const std::optional<PaysInfo>& pays, QWidget* parent)
    : DialogueVoile(parent, false), services_(services), client_(client)
{
    setObjectName(QStringLiteral("dialogueClient"));
    setWindowModality(Qt::WindowModal);
    const QString titre = client ? QStringLiteral("Modifier le client") : QStringLiteral("Nouveau client");
    setWindowTitle(titre);
    // The write captures the address of the database and not the dialog: it does not depend on the
    // dialog's life, but the database must outlive it. A ClientsService is built for each call.
    ecriture_ = [db = &services.db](const SessionAuth& session, const ClientsService::ClientSaisi& saisie) {
        return ClientsService(*db).enregistrerClient(session, saisie);
    };

    QFrame* boite = this->boite();
    boite->setProperty("carte", true);
    boite->setFixedWidth(int(responsiveDialogWidth(parent, 520)));
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    colonne->setSpacing(10);

    auto* entete = new QHBoxLayout;
    auto* libelleTitre = new QLabel(titre, boite);
    libelleTitre->setObjectName(QStringLiteral("titreFormulaire"));
    libelleTitre->setProperty("role", "titre");
    entete->addWidget(libelleTitre, 1);
    auto* fermer = new QPushButton(QStringLiteral("✕"), boite);
    fermer->setObjectName(QStringLiteral("fermer"));
    fermer->setFlat(true);
    fermer->setToolTip(QStringLiteral("Fermer"));
    connect(fermer, &QPushButton::clicked, this, &DialogueClient::reject);
    entete->addWidget(fermer);
    colonne->addLayout(entete);

    nom_ = champ(boite, "nom", client ? client->nomComplet() : QString());
    auto* blocNom = avecLibelle(QStringLiteral("Client *"), nom_, boite);
    erreurNom_ = libelleErreurChamp(boite, "erreurNom");
    blocNom->addWidget(erreurNom_);
    colonne->addLayout(blocNom);

    // The number is shown in its display form; enregistrer() removes the spaces again, so "77 123
    // 45 67" is sent as "771234567".
    telephone_ = champ(boite, "telephone", client ? formatTelephoneAffichage(client->telephone) : QString());
    telephone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    attacherFormateur(telephone_, std::make_shared<TelephoneInputFormatter>(pays));
    adresse_ = champ(boite, "adresse", client ? client->adresse : QString());
    auto* ligne = new QHBoxLayout;
    auto* blocTelephone = avecLibelle(QStringLiteral("Téléphone"), telephone_, boite);
    erreurTelephone_ = libelleErreurChamp(boite, "erreurTelephone");
    blocTelephone->addWidget(erreurTelephone_);
    blocTelephone->addStretch();
    ligne->addLayout(blocTelephone, 1);
    auto* blocAdresse = avecLibelle(QStringLiteral("Adresse / Secteur"), adresse_, boite);
    erreurAdresse_ = libelleErreurChamp(boite, "erreurAdresse");
    blocAdresse->addWidget(erreurAdresse_);
    blocAdresse->addStretch();
    ligne->addLayout(blocAdresse, 1);
    colonne->addLayout(ligne);
    // textEdited fires for typing and not for setText(), so a message goes away when the user
    // touches its field. The init capture copies the label's pointer out of the structured
    // binding.
    for (auto [saisie, erreur] : {std::pair{nom_, erreurNom_}, std::pair{telephone_, erreurTelephone_},
                                  std::pair{adresse_, erreurAdresse_}})
        connect(saisie, &QLineEdit::textEdited, erreur, [erreur = erreur] { montrerErreurChamp(erreur, QString()); });

    // The text is remembered so that enregistrer() can tell an untouched balance from a retyped
    // one; a new client starts with an empty field.
    soldeInitial_ = client ? ClientsRegles::texteSolde(client->solde) : QString();
    solde_ = champ(boite, "solde", soldeInitial_);
    solde_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    colonne->addLayout(avecLibelle(QStringLiteral("Créance (FCFA)"), solde_, boite));
    erreurSolde_ = libelleErreurChamp(boite, "erreurSolde");
    colonne->addWidget(erreurSolde_);
    connect(solde_, &QLineEdit::textEdited, this, [this] { montrerErreurChamp(erreurSolde_, QString()); });

    type_ = new QComboBox(boite);
    type_->setObjectName(QStringLiteral("type"));
    type_->addItem(QStringLiteral("Standard"), QStringLiteral("standard"));
    type_->addItem(QStringLiteral("Grossiste"), QStringLiteral("grossiste"));
    // A stored type that is not offered ("ordinaire") shows no choice and is kept as it is
    // until one of the two is picked.
    type_->setCurrentIndex(client ? type_->findData(client->type_client) : 0);
    colonne->addLayout(avecLibelle(QStringLiteral("Type de client"), type_, boite));

    erreur_ = new BoiteErreur(boite);
    colonne->addWidget(erreur_);

    const BoutonsFormulaire boutons =
        boutonsFormulaire(boite, {.texte = client ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"),
                                  .nomPrincipal = QStringLiteral("valider"),
                                  .icone = std::nullopt,
                                  .parDefaut = true});
    annuler_ = boutons.annuler;
    connect(annuler_, &QPushButton::clicked, this, &DialogueClient::reject);
    valider_ = boutons.enregistrer;
    connect(valider_, &QPushButton::clicked, this, &DialogueClient::enregistrer);
    colonne->addLayout(boutons.disposition);
    nom_->setFocus();
}

// The cross, the cancel button and the abandon callback of a write come through here, so the
// callback closes the dialog only once verrouiller(false) has been called.
void DialogueClient::reject()
{
    if (!verrouille_) DialogueVoile::reject();
}

// The button text comes from the state of `tentative_`, not from `verrouille`: a lock without a
// running write keeps the usual text. That state has to be up to date before this call.
void DialogueClient::verrouiller(bool verrouille)
{
    verrouille_ = verrouille;
    for (QWidget* w : {static_cast<QWidget*>(nom_), static_cast<QWidget*>(telephone_), static_cast<QWidget*>(adresse_),
                       static_cast<QWidget*>(solde_), static_cast<QWidget*>(type_), static_cast<QWidget*>(annuler_),
                       static_cast<QWidget*>(valider_)})
        w->setEnabled(!verrouille);
    // The cross has no member of its own and is found by its object name; renaming it in the
    // constructor would leave it enabled during a write, though reject() would still ignore the
    // click.
    if (auto* fermer = findChild<QPushButton*>(QStringLiteral("fermer"))) fermer->setEnabled(!verrouille);
    valider_->setText(tentative_->etat() == TentativeEcriture::Etat::Enregistrement
                          ? QStringLiteral("Enregistrement…")
                          : (client_ ? QStringLiteral("Enregistrer") : QStringLiteral("Créer")));
}

void DialogueClient::enregistrer()
{
    if (verrouille_) return;
    const QString nom = nom_->text().trimmed();
    if (nom.isEmpty()) return;
    // An untouched balance goes back as the stored number, not as its text read again, so
    // formatting cannot shift the balance of a client whose name alone changes.
    const bool soldeInchange = client_ && solde_->text() == soldeInitial_;
    const std::optional<double> solde = soldeInchange ? std::optional<double>(client_->solde)
                                                      : ClientsRegles::lireSolde(solde_->text());
    // A text that is no amount stops here, before the length checks; after this point `*solde` can
    // be read without a test.
    if (!solde) {
        montrerErreurChamp(erreurSolde_, QStringLiteral("Montant invalide"));
        montrerPremierRefus(this);
        return;
    }
    // Texts as they are stored: each within its column, nothing cut.
    const QString telephone = telephone_->text().remove(QLatin1Char(' ')).trimmed();
    const QString adresse = adresse_->text().trimmed();
    QString refus;
    // All three fields are checked even after a refusal, since each label must show or clear its
    // own message, while `refus` keeps the first one found. With the name and the address both too
    // long, both labels are filled and the box tells about the name.
    for (const auto& [texte, erreur, colonne] :
         {std::tuple{nom, erreurNom_, &ChampsClient::nom}, std::tuple{telephone, erreurTelephone_, &ChampsClient::telephone},
          std::tuple{adresse, erreurAdresse_, &ChampsClient::adresse}}) {
        const QString trop = BornesChamps::erreurLongueur(*colonne, texte);
        montrerErreurChamp(erreur, trop);
        if (!trop.isEmpty() && refus.isEmpty()) refus = BornesChamps::messageChamp(*colonne, trop);
    }
    // The range comes last, so its message reaches the box only when the three texts were
    // accepted; its label is filled in either case.
    if (const QString horsLimites = BornesChamps::erreurPlage(ChampsClient::solde, *solde); !horsLimites.isEmpty()) {
        montrerErreurChamp(erreurSolde_, horsLimites);
        if (refus.isEmpty()) refus = BornesChamps::messageChamp(ChampsClient::solde, horsLimites);
    }
    erreur_->afficher(refus);
    if (!refus.isEmpty()) {
        montrerPremierRefus(this);
        return;
    }

    ClientsService::ClientSaisi saisie;
    // A correction carries the client's id and the balance the dialog was opened with, beside the
    // new one; without an id the input is a new client.
    if (client_) {
        saisie.id = client_->id;
        saisie.soldeCharge = client_->solde;
    }
    saisie.nom = nom;
    saisie.telephone = telephone;
    saisie.adresse = adresse;
    // Without a choice the stored type stays ("ordinaire").
    saisie.typeClient = type_->currentIndex() >= 0 ? type_->currentData().toString()
                                                   : (client_ ? client_->type_client : QStringLiteral("standard"));
    saisie.solde = *solde;

    const SessionAuth session = services_.auth.session();
    auto e = std::make_shared<EcritureEcran<Client>>();
    // The signature stands for the exact input. The 0x1F separator keeps phone "12" with address
    // "3" apart from phone "1" with address "23", and 17 significant digits tell two different
    // balances apart, 0.1 being written 0.10000000000000001.
    e->signature = QStringList{saisie.id ? QString::number(*saisie.id) : QString(), saisie.nom, saisie.telephone,
                               saisie.adresse, saisie.typeClient, QString::number(saisie.solde, 'g', 17)}
                       .join(QChar(0x1F))
                       .toUtf8();
    // The input and the session are captured by value, so what is written does not depend on the
    // fields any more. The token arrives with the call and goes into a copy, as the captured
    // `saisie` is const in this lambda.
    e->ecrire = [ecriture = ecriture_, session, saisie](const QString& jeton) {
        ClientsService::ClientSaisi s = saisie;
        s.jeton = jeton;
        return ecriture(session, s);
    };
    // An answer counts as saved only when it brings an id above 0.
    e->enregistre = [](const Client& c) { return c.id > 0; };
    e->verrouiller = [this](bool v) { verrouiller(v); };
    e->reussite = [this](const Client& c) {
        Q_EMIT enregistre(c);
        accept();
    };
    e->echec = [this](const QString& message) {
        erreur_->afficher(message.isEmpty() ? QStringLiteral("Erreur lors de l'enregistrement — vérifiez la connexion DB")
                                            : message);
    };
    e->titreIssueInconnue = client_ ? QStringLiteral("Client peut-être modifié") : QStringLiteral("Client peut-être créé");
    e->abandon = [this] { reject(); };
    // The callbacks have to be set before this call, which is given the dialog, its attempt state
    // and the shared `e`.
    lancerEcriture<Client>(this, tentative_, e);
}
