/*
 * Shows which tablet this station works on and lets the user leave it. The card keeps no copy of
 * the connection state: a database change or a theme change leads to _actualiser(), which reads
 * the service again and redraws icon and title. Detaching goes through a confirmation, then a
 * worker task that logs out and leaves the tablet mode, and ends with detache() whatever the
 * outcome. The services are held by reference and must outlive the card.
 */
#include "screens/parametres/onglets/client_tablette_carte.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/base/services_application.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ClientTabletteCarte::ClientTabletteCarte(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(16, 16, 16, 16);

    auto* carte = new QFrame(this);
    carte->setObjectName(QStringLiteral("carteClientTablette"));
    // The rule names the frame's id because QLabel derives from QFrame: a bare QFrame selector
    // would also draw the border and background around the labels inside.
    suivreTheme(carte, [carte](const AppTheme& t) {
        carte->setStyleSheet(QStringLiteral("QFrame#carteClientTablette { background: %1; border: 1px solid %2; "
                                            "border-radius: 12px; }")
                                 .arg(t.surface.name(), t.bordure.name()));
    });
    auto* colonne = new QVBoxLayout(carte);
    colonne->setContentsMargins(20, 20, 20, 20);
    colonne->setSpacing(12);

    auto* entete = new QHBoxLayout;
    entete->setSpacing(12);
    icone_ = new QLabel(carte);
    icone_->setObjectName(QStringLiteral("iconeTablette"));
    icone_->setFixedSize(40, 40);
    entete->addWidget(icone_, 0, Qt::AlignTop);
    titre_ = libelleBrut(new QLabel(carte)); // the host comes from the pairing
    titre_->setObjectName(QStringLiteral("titreTablette"));
    titre_->setWordWrap(true);
    QFont gras = titre_->font();
    gras.setBold(true);
    // The title is scaled from the current font rather than set to a fixed size: 10 pt becomes
    // 11.5 pt.
    gras.setPointSizeF(gras.pointSizeF() * 1.15);
    titre_->setFont(gras);
    entete->addWidget(titre_, 1);
    colonne->addLayout(entete);

    auto* explication = new QLabel(QStringLiteral("Cet appareil travaille sur la base de la tablette. Les appareils "
                                                  "jumelés se gèrent sur la tablette (Paramètres → Jumelage)."),
                                   carte);
    explication->setTextFormat(Qt::PlainText);
    explication->setWordWrap(true);
    suivreTheme(explication, [explication](const AppTheme& t) {
        explication->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
    });
    colonne->addWidget(explication);

    detacher_ = new QPushButton(QStringLiteral("Se détacher de la tablette"), carte);
    detacher_->setObjectName(QStringLiteral("boutonDetacher"));
    detacher_->setCursor(Qt::PointingHandCursor);
    // The icon is drawn again with the theme since its colour is part of the image and no style
    // sheet can change it. The error colour serves for the icon, the text and the border alike.
    suivreTheme(detacher_, [this](const AppTheme& t) {
        detacher_->setIcon(iconeGlyphe(Glyphe::lienBrise, t.erreur));
        detacher_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; "
                                                "border-radius: 8px; padding: 8px 16px; }"
                                                "QPushButton:hover { background: %2; }")
                                     .arg(t.erreur.name(), t.fondErreur.name()));
    });
    connect(detacher_, &QPushButton::clicked, this, &ClientTabletteCarte::_detacher);
    colonne->addWidget(detacher_, 0, Qt::AlignLeft);

    racine->addWidget(carte);
    // The stretch takes the spare height, so the card stays at the top at its natural size.
    racine->addStretch(1);

    // The state may move on any thread: the card follows it on its own.
    connect(&services_.db, &DatabaseService::changed, this, &ClientTabletteCarte::_actualiser, Qt::QueuedConnection);
    // Set up last because _actualiser() writes to icone_ and titre_, which must exist by then. The
    // glyph's colour comes from the theme, so a theme change needs the same redraw as a connection
    // change.
    suivreTheme(this, [this](const AppTheme&) { _actualiser(); });
}

QString ClientTabletteCarte::titre() const { return titre_->text(); }

void ClientTabletteCarte::_actualiser()
{
    // The state is read when the queued call runs, not when the signal was emitted: after two
    // quick changes both calls show the latest state. Lost contact keeps the host in the title and
    // adds "(injoignable)".
    const bool connecte = services_.db.connecte();
    const AppTheme& theme = AppTheme::courant();
    icone_->setPixmap(pixmapGlyphe(Glyphe::tablette, 40, connecte ? theme.succes : theme.attention));
    icone_->setProperty("connecte", connecte);
    titre_->setText(QStringLiteral("Relié à la tablette TARMELON ") + services_.db.hote()
                    + (connecte ? QString() : QStringLiteral(" (injoignable)")));
}

void ClientTabletteCarte::_detacher()
{
    demanderConfirmation(
        this, QStringLiteral("Se détacher de la tablette ?"),
        QStringLiteral("Cet appareil ne travaillera plus sur la base de la tablette. Pour le reconnecter, il faudra "
                       "le jumeler à nouveau."),
        QStringLiteral("Se détacher"),
        [this](bool confirme) {
            if (!confirme) return;
            // Disabled only after the confirmation, so cancelling leaves the button usable while a
            // second click cannot start a second detachment.
            detacher_->setEnabled(false);
            // The worker is handed the two service pointers and not the card, so the work itself
            // never touches a widget.
            AuthService* auth = &services_.auth;
            DatabaseService* db = &services_.db;
            // The logout first (the login screen replaces the settings), then the station
            // goes back to the shop's server: both on a worker, and nothing to tell here.
            lancerTache(
                this,
                [auth, db] {
                    auth->deconnecter();
                    db->quitterModeClientTablette();
                },
                [this] { Q_EMIT detache(); },
                [this](const QString& message) {
                    // A failure is only logged, and detache() is emitted here too: it tells that
                    // the attempt is over, not that it succeeded, so a caller waiting for it is
                    // released in both cases.
                    qInfo().noquote() << "[Tablette] Détachement :" << message;
                    Q_EMIT detache();
                });
        },
        true);
}
