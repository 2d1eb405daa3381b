#include "core/utils/tache.h"
#include "services/credentials_service.h"
#include "services/database_service.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QString etatConnexion(const DatabaseService& db)
{
    if (db.connecte())
        return QStringLiteral("Connecté à %1:%2/tarmelon").arg(db.hote()).arg(db.port());
    if (db.identifiantsManquants()) return QStringLiteral("Aucun mot de passe de base de données sur ce poste.");
    if (db.echec() == DbEchecType::identifiantsRefuses)
        return QStringLiteral("Le serveur a refusé le compte de la base de données.");
    return QStringLiteral("Serveur injoignable (%1) — nouvel essai toutes les 10 secondes.").arg(db.hote());
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarmelon"));
    QApplication::setApplicationVersion(QStringLiteral(TARMELON_VERSION));

    QWidget fenetre;
    fenetre.setWindowTitle(QStringLiteral("Tarmelon"));
    fenetre.setFixedSize(480, 600);
    auto* disposition = new QVBoxLayout(&fenetre);
    auto* titre = new QLabel(QStringLiteral("<h1>Tarmelon</h1>"), &fenetre);
    titre->setAlignment(Qt::AlignCenter);
    auto* etat = new QLabel(QStringLiteral("Connexion à la base de données…"), &fenetre);
    etat->setAlignment(Qt::AlignCenter);
    etat->setWordWrap(true);
    disposition->addStretch();
    disposition->addWidget(titre);
    disposition->addWidget(etat);
    disposition->addStretch();
    if (QScreen* ecran = QGuiApplication::primaryScreen())
        fenetre.move(ecran->availableGeometry().center() - fenetre.rect().center());
    fenetre.show();

    DatabaseService& db = DatabaseService::instance();
    QObject::connect(&db, &DatabaseService::changed, etat, [etat, &db] { etat->setText(etatConnexion(db)); });
    // Off the GUI thread: the installer's one-time file goes into the vault, then the vault
    // gives the database password (reading the root password too brings its copies level).
    lancerTache(
        etat,
        [&db] {
            CredentialsService coffre;
            coffre.init();
            const std::optional<QString> motDePasse = coffre.userPwd();
            (void)coffre.rootPwd();
            db.init(motDePasse.value_or(QString()));
        },
        [etat, &db] { etat->setText(etatConnexion(db)); },
        [etat](const QString& message) { etat->setText(message); });

    return QApplication::exec();
}
