/*
 * Shows the product card and runs the update check as a small state machine held in etat_. A click
 * on the button calls _verifier, which starts one asynchronous request; its finished handler
 * parses the body, compares versions and calls terminer, which stores the result, redraws and
 * emits the signal. majAffichage derives the button, the ring and the result strip from the
 * members, so those must be set before it is called. The static helpers hold the parsing,
 * comparison and address rules and touch no widget.
 */
#include "screens/aide/a_propos_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/aide/barre_titre.h"
#include "screens/aide/infos_fabricant.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/suivi_theme.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A full-width strip on its role's pale fill, bordered in its text at 30 %, glyph and text in
// that text colour; it follows the theme.
QWidget* bandeau(RoleCouleur role, GlypheNav glyphe, const QString& texte, QWidget* parent)
{
    auto* cadre = new QFrame(parent);
    cadre->setObjectName(QStringLiteral("bandeau"));
    auto* d = new QHBoxLayout(cadre);
    d->setContentsMargins(12, 10, 12, 10);
    auto* icone = new QLabel(cadre);
    auto* libelle = new QLabel(texte, cadre);
    libelle->setObjectName(QStringLiteral("texteBandeau"));
    libelle->setWordWrap(true);
    // Colours, borders and the glyph are set only in this callback; one set outside it would keep
    // the colours of the theme it was built under.
    suivreTheme(cadre, [cadre, icone, libelle, role, glyphe](const AppTheme& t) {
        const TeinteRole& r = roleCouleur(t, role);
        // The #bandeau selector keeps the border on the frame; a bare rule would also apply to the
        // labels inside.
        cadre->setStyleSheet(QStringLiteral("#bandeau { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(r.pale.name(), AppTheme::rgba(r.texte, 0.30)));
        icone->setPixmap(pixmapGlypheNav(glyphe, 20, r.texte));
        libelle->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(r.texte.name()));
    });
    d->addWidget(icone);
    d->addWidget(libelle, 1);
    return cadre;
}

// Splits a version into its numbers and keeps the position of each part: "1.3.beta" gives 1, 3, 0.
// An empty text gives a single 0, not an empty list.
QList<int> parties(const QString& version)
{
    QList<int> nombres;
    for (const QString& partie : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = partie.toInt(&ok);
        nombres.append(ok ? n : 0);
    }
    return nombres;
}

} // namespace

bool AProposScreen::_versionPlusRecente(const QString& publiee, const QString& installee)
{
    const QList<int> p = parties(publiee), i = parties(installee);
    // Runs to the longer list, and value(k, 0) fills in the shorter. Parts compare as numbers, so
    // "1.10" is newer than "1.9" because 10 > 9. The first difference decides, and equal versions
    // give false.
    for (qsizetype k = 0; k < qMax(p.size(), i.size()); ++k) {
        const int a = p.value(k, 0), b = i.value(k, 0);
        if (a != b) return a > b;
    }
    return false;
}

std::optional<AProposScreen::DocumentVersion> AProposScreen::lireDocumentVersion(const QByteArray& corps)
{
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(corps, &erreur);
    // Parse errors and a root that is not an object are refused alike, so the caller has a single
    // failure case.
    if (erreur.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue produit = document.object().value(QStringLiteral("tarmelon"));
    if (!produit.isObject()) return std::nullopt;
    const QJsonValue version = produit.toObject().value(QStringLiteral("version"));
    const QJsonValue url = produit.toObject().value(QStringLiteral("url"));
    if (!version.isString()) return std::nullopt;
    // An absent or null url is accepted and leaves the address empty. A url of another type, such
    // as a number, rejects the whole document, even when its version is readable.
    if (!url.isString() && !url.isNull() && !url.isUndefined()) return std::nullopt;
    DocumentVersion d{version.toString(), std::nullopt};
    if (url.isString()) d.url = url.toString();
    return d;
}

bool AProposScreen::adresseTelechargementSure(const QString& url)
{
    const QUrl adresse(url, QUrl::StrictMode);
    return adresse.isValid() && adresse.scheme() == QLatin1String("https") && !adresse.host().isEmpty();
}

// An empty address selects the build setting; a caller can pass another one to read the document
// elsewhere. The version label, button, ring and card layout must all exist before the
// majAffichage call at the end, which uses them without a null test.
AProposScreen::AProposScreen(QWidget* parent, const QUrl& adresseVersion)
    : QWidget(parent),
      adresseVersion_(adresseVersion.isEmpty() ? InfosFabricant::courant().adresseVersion : adresseVersion),
      reseau_(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("aProposScreen"));
    const AppTheme& t = AppTheme::courant();
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    racine->addWidget(creerBarreTitre(GlypheNav::info, QStringLiteral("À propos"), this));
    auto* defilement = new QScrollArea(this);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    racine->addWidget(defilement, 1);
    auto* contenu = new QWidget;
    // The scroll area takes ownership of contenu, which is why it is created without a parent.
    defilement->setWidget(contenu);
    auto* centre = new QVBoxLayout(contenu);
    centre->setContentsMargins(24, 24, 24, 24);

    auto* carte = new QFrame(contenu);
    carte->setProperty("carte", true);
    carte->setMaximumWidth(480);
    carte->setMinimumWidth(380);
    // The vertical Maximum policy stops the card from growing beyond its content; the stretches
    // above and below it take the spare height and keep it centred.
    carte->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // The layout is kept as a member because majAffichage adds the result strip to its end.
    carte_ = new QVBoxLayout(carte);
    carte_->setContentsMargins(28, 28, 28, 24);
    carte_->setSpacing(10);
    auto* tuile = new QLabel(carte);
    tuile->setFixedSize(72, 72);
    tuile->setAlignment(Qt::AlignCenter);
    tuile->setPixmap(pixmapGlypheNav(GlypheNav::boutique, 38, AppTheme::courant().surPlein));
    tuile->setStyleSheet(QStringLiteral("background: %1; border-radius: 16px;").arg(t.secondaire.name()));
    carte_->addWidget(tuile, 0, Qt::AlignHCenter);
    auto* nom = new QLabel(QStringLiteral("TARMELON"), carte);
    nom->setAlignment(Qt::AlignCenter);
    nom->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 800; letter-spacing: 3px;"));
    carte_->addWidget(nom);
    version_ = new QLabel(carte);
    version_->setObjectName(QStringLiteral("version"));
    version_->setAlignment(Qt::AlignCenter);
    carte_->addWidget(version_);
    auto* sortie = new QLabel(QStringLiteral("Sortie le 13 septembre 2026"), carte);
    sortie->setObjectName(QStringLiteral("dateSortie"));
    sortie->setProperty("role", "secondaire");
    sortie->setAlignment(Qt::AlignCenter);
    carte_->addWidget(sortie);
    carte_->addSpacing(8);
    bouton_ = new QPushButton(carte);
    bouton_->setObjectName(QStringLiteral("boutonVerifier"));
    bouton_->setProperty("plein", true);
    bouton_->setIcon(iconeGlypheNav(GlypheNav::actualiser, AppTheme::courant().surPlein));
    // The ring is a child of the button but in no layout, so majAffichage places it by hand.
    anneau_ = new AnneauProgression(16, AppTheme::courant().surPlein, bouton_);
    anneau_->hide();
    carte_->addWidget(bouton_);
    connect(bouton_, &QPushButton::clicked, this, &AProposScreen::_verifier);

    const InfosFabricant& fabricant = InfosFabricant::courant();
    auto* editeur = new QLabel(fabricant.nom + QStringLiteral(" — ") + fabricant.ville, contenu);
    editeur->setObjectName(QStringLiteral("editeur"));
    editeur->setProperty("role", "secondaire");
    editeur->setAlignment(Qt::AlignCenter);
    centre->addStretch();
    centre->addWidget(carte, 0, Qt::AlignHCenter);
    centre->addSpacing(12);
    centre->addWidget(editeur);
    centre->addStretch();

    // Comes before majAffichage, which would otherwise show the placeholder "…" as the version.
    _chargerVersion();
    majAffichage();
}

void AProposScreen::_chargerVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // "indisponible" reads as version 0 in the comparison, so a published version with a number
    // above 0 then counts as newer.
    versionInstallee_ = version.isEmpty() ? QStringLiteral("indisponible") : version;
}

void AProposScreen::_verifier()
{
    // The button is disabled during a check, but this method is public and can be called directly;
    // the test keeps a second request from starting while one runs.
    if (etat_ == EtatVerif::enCours) return;
    etat_ = EtatVerif::enCours;
    messageErreur_.clear();
    majAffichage();
    QNetworkRequest requete(adresseVersion_);
    // Redirects are followed, but not from https to http.
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reponse = reseau_->get(requete);
    reponse_ = reponse;
    // The whole answer within 6 seconds, and no more than a small document.
    auto* limite = new QTimer(reponse);
    // The timer is a child of the reply and is destroyed with it, so it cannot fire on a reply
    // that is gone.
    limite->setSingleShot(true);
    limite->setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait 5 % early
    // Aborting makes the reply emit finished with an error, so a timeout ends in the same handler
    // as other failures and the state always leaves enCours.
    connect(limite, &QTimer::timeout, reponse, &QNetworkReply::abort);
    limite->start(delaiVerificationMs);
    connect(reponse, &QNetworkReply::downloadProgress, reponse, [reponse](qint64 recu, qint64) {
        // The limit is 65,536 bytes. It is tested on the bytes received so far, so a long answer
        // is cut while it arrives, whatever length it announced.
        if (recu > tailleMaxDocument) reponse->abort();
    });
    // With this as context, the handler is disconnected if the screen is destroyed during a check.
    connect(reponse, &QNetworkReply::finished, this, [this, reponse] {
        // The reply is emitting this signal, so it is released later and can still be read below.
        reponse->deleteLater();
        // Without an HTTP answer the attribute is empty and the status reads as 0.
        const int statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::optional<DocumentVersion> document;
        if (reponse->error() == QNetworkReply::NoError && statut == 200)
            document = lireDocumentVersion(reponse->read(tailleMaxDocument + 1));
        // Network errors, a status other than 200 and an unreadable document all end here. The log
        // gets the detail and the user one general message. The version and address from an
        // earlier check stay in their members, but the error display does not read them.
        if (!document) {
            qWarning().noquote() << "[MAJ] Vérification de version impossible :" << reponse->errorString()
                                 << "statut" << statut;
            terminer(EtatVerif::erreur, QStringLiteral("Vérification impossible — contrôlez votre connexion internet."));
            return;
        }
        // Both members are set before terminer, because the redraw it triggers reads them.
        versionPubliee_ = document->version;
        urlTelechargement_ = document->url;
        terminer(_versionPlusRecente(versionPubliee_, versionInstallee_) ? EtatVerif::disponible : EtatVerif::ajour);
    });
}

// Ends a check in a fixed order: state and message first, then the redraw, then the signal, so
// that listeners find the final state and the updated widgets. Without a message argument, an
// earlier error text is cleared.
void AProposScreen::terminer(EtatVerif etat, const QString& message)
{
    etat_ = etat;
    messageErreur_ = message;
    majAffichage();
    Q_EMIT verificationTerminee();
}

// Redraws from the current state and can be called repeatedly: the strip is deleted and rebuilt
// each time, while the other widgets are updated in place.
void AProposScreen::majAffichage()
{
    version_->setText(QStringLiteral("Version ") + versionInstallee_);
    const bool enCours = etat_ == EtatVerif::enCours;
    bouton_->setEnabled(!enCours);
    // The leading spaces leave room for the ring, which is drawn over the left of the button.
    bouton_->setText(enCours ? QStringLiteral("      Vérification…") : QStringLiteral("Vérifier les mises à jour"));
    bouton_->setIcon(enCours ? QIcon() : iconeGlypheNav(GlypheNav::actualiser, AppTheme::courant().surPlein));
    // Uses the size hint because the constructor calls this before the button has been laid out. A
    // hint of 40 and a ring 16 high put the ring at y = 12.
    anneau_->move(12, (bouton_->sizeHint().height() - anneau_->height()) / 2);
    anneau_->setVisible(enCours);

    // Deleting the strip also removes it from the card's layout and destroys its children,
    // including the download button. A click on that button must therefore not lead here directly,
    // or it would be destroyed inside its own signal.
    delete bandeau_;
    // Needed because two states return below without a new strip; the next call would otherwise
    // delete the old one twice.
    bandeau_ = nullptr;
    const AppTheme& t = AppTheme::courant();
    switch (etat_) {
    case EtatVerif::inactif:
    // Leaves before the addWidget at the end, which must not receive a null strip.
    case EtatVerif::enCours: return;
    case EtatVerif::ajour:
        bandeau_ = bandeau(RoleCouleur::succes, GlypheNav::coche,
                           QStringLiteral("Vous êtes sur la dernière version ✓"), this);
        break;
    case EtatVerif::erreur:
        bandeau_ = bandeau(RoleCouleur::danger, GlypheNav::erreur,
                           messageErreur_.isEmpty() ? QStringLiteral("Erreur inconnue.") : messageErreur_, this);
        break;
    case EtatVerif::disponible: {
        // A plain container holds the strip and the optional download button, so that both go with
        // the single delete above.
        bandeau_ = new QWidget(this);
        auto* d = new QVBoxLayout(bandeau_);
        d->setContentsMargins(0, 0, 0, 0);
        d->addWidget(bandeau(RoleCouleur::attention, GlypheNav::nouveaute,
                             QStringLiteral("Nouvelle version disponible : ") + versionPubliee_, bandeau_));
        // Only an https address is opened: the version document could otherwise send the
        // user to any program or page.
        if (urlTelechargement_ && adresseTelechargementSure(*urlTelechargement_)) {
            auto* telecharger = new QPushButton(iconeGlypheNav(GlypheNav::telechargement, t.primaire),
                                                QStringLiteral("Télécharger"), bandeau_);
            telecharger->setObjectName(QStringLiteral("boutonTelecharger"));
            // The address is copied into the click handler, which does not depend on
            // urlTelechargement_, a member that a later check replaces.
            const QUrl adresse(*urlTelechargement_);
            connect(telecharger, &QPushButton::clicked, this, [adresse] { QDesktopServices::openUrl(adresse); });
            d->addWidget(telecharger);
        }
        break;
    }
    }
    // The strip becomes the last item of the card, below the button; adding it to the layout also
    // moves it from the screen to the card as parent.
    carte_->addWidget(bandeau_);
}
