/*
 * Lays out a scrolling column of tiles and turns a click on one into the opening of its address.
 * tuiles() derives texts and addresses from InfosFabricant, and the constructor pairs them by
 * position with a glyph and an accent. A tile knows nothing of addresses: it holds a callback that
 * leads to _lancer, the one place that calls ouvrir_ and reports a failure. The tiles keep the
 * values read at construction.
 */
#include "screens/aide/contact_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/aide/barre_titre.h"
#include "screens/aide/infos_fabricant.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A tile: the glyph in its role's colour on a square of it, title, value, detail and a
// chevron; a click anywhere on it runs its action.
class TuileContact : public QFrame {
public:
    TuileContact(const ContactScreen::Tuile& tuile, GlypheNav glyphe, RoleCouleur accent, std::function<void()> action,
                 QWidget* parent)
        : QFrame(parent), action_(std::move(action))
    {
        setObjectName(tuile.nom);
        setCursor(Qt::PointingHandCursor);
        auto* d = new QHBoxLayout(this);
        d->setContentsMargins(14, 12, 14, 12);
        d->setSpacing(14);
        auto* icone = new QLabel(this);
        icone->setFixedSize(44, 44);
        icone->setAlignment(Qt::AlignCenter);
        // The tile's own rule is written here too, since its tint and border come from the same
        // role as the glyph. The selector uses tuile.nom, so it must match the object name set
        // above; it also keeps the tint and border off the labels inside.
        suivreTheme(icone, [this, icone, nom = tuile.nom, glyphe, accent](const AppTheme& t) {
            const TeinteRole& r = roleCouleur(t, accent);
            setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                              .arg(nom, AppTheme::rgba(r.texte, 0.06), AppTheme::rgba(r.texte, 0.25)));
            icone->setPixmap(pixmapGlypheNav(glyphe, 24, r.texte));
            icone->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; border: none;").arg(r.pale.name()));
        });
        auto* textes = new QVBoxLayout;
        textes->setSpacing(1);
        auto* titre = new QLabel(tuile.titre, this);
        titre->setStyleSheet(QStringLiteral("font-weight: 700; border: none; background: transparent;"));
        auto* valeur = new QLabel(tuile.valeur, this);
        valeur->setObjectName(QStringLiteral("valeur"));
        valeur->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        auto* detail = new QLabel(tuile.detail, this);
        detail->setObjectName(QStringLiteral("detail"));
        suivreTheme(detail, [detail](const AppTheme& t) {
            // Small text on the tile's tint: the body text, which reads there (4.5:1).
            detail->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; border: none; background: transparent;")
                                      .arg(t.texte.name()));
        });
        textes->addWidget(titre);
        textes->addWidget(valeur);
        textes->addWidget(detail);
        auto* chevron = new QLabel(this);
        suivreTheme(chevron, [chevron](const AppTheme& t) {
            chevron->setPixmap(pixmapGlypheNav(GlypheNav::chevronDroit, 18, t.texteSecondaire));
        });
        chevron->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        d->addWidget(icone);
        d->addLayout(textes, 1);
        d->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Acts on release, so a press that is dragged off the tile before letting go does nothing.
        // The labels ignore mouse events, which therefore reach the tile with a position in its
        // own coordinates. An empty action_ is allowed and makes the tile inert.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && action_) action_();
    }

private:
    std::function<void()> action_;
};

// Reduces a displayed number to what a tel: address takes: digits, and a plus sign only while
// nothing has been kept yet. "+225 01 02" becomes "+2250102", while in "01+02" the plus is dropped
// and "0102" remains.
QString chiffres(const QString& telephone)
{
    QString resultat;
    for (const QChar c : telephone)
        if (c.isDigit() || (c == QLatin1Char('+') && resultat.isEmpty())) resultat.append(c);
    return resultat;
}

} // namespace

QList<ContactScreen::Tuile> ContactScreen::tuiles()
{
    const InfosFabricant& f = InfosFabricant::courant();
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(f.email);
    QUrl site;
    site.setScheme(QStringLiteral("https"));
    // The setting has no scheme, so the text before the first slash is the host and the rest is
    // the path: "hote/aide/pc" gives host "hote" and path "/aide/pc". The slash is put back
    // because a QUrl that has a host needs a path starting with one. Without a slash in the
    // setting, the path stays empty.
    site.setHost(f.siteWeb.section(QLatin1Char('/'), 0, 0));
    const QString chemin = f.siteWeb.section(QLatin1Char('/'), 1);
    if (!chemin.isEmpty()) site.setPath(QLatin1Char('/') + chemin);
    return {
        {QStringLiteral("tuileWhatsApp"), QStringLiteral("WhatsApp"), f.telephone,
         QStringLiteral("Messagerie instantanée"), QUrl(f.lienWhatsApp), QStringLiteral("WhatsApp")},
        {QStringLiteral("tuileEmail"), QStringLiteral("Email"), f.email, QStringLiteral("Réponse sous 24h"), mail,
         QStringLiteral("Email")},
        {QStringLiteral("tuileAppel"), QStringLiteral("Appel direct"), f.telephone, f.horaires,
         QUrl(QStringLiteral("tel:") + chiffres(f.telephone)), QStringLiteral("téléphone")},
        {QStringLiteral("tuileSite"), QStringLiteral("Site web"), f.siteWeb, QStringLiteral("Documentation & ressources"),
         site, QStringLiteral("Site web")},
    };
}

// An empty ouvrir is replaced here, so _lancer can call ouvrir_ without testing it. Passing
// another function lets a caller observe the addresses without starting a program.
ContactScreen::ContactScreen(QWidget* parent, Ouvreur ouvrir)
    : QWidget(parent), ouvrir_(ouvrir ? std::move(ouvrir) : Ouvreur([](const QUrl& u) {
          return QDesktopServices::openUrl(u);
      }))
{
    setObjectName(QStringLiteral("contactScreen"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    racine->addWidget(creerBarreTitre(GlypheNav::casque, QStringLiteral("Nous contacter"), this));
    auto* defilement = new QScrollArea(this);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    racine->addWidget(defilement, 1);
    // Created without a parent: setWidget hands it to the scroll area, which then owns it.
    auto* contenu = new QWidget;
    defilement->setWidget(contenu);
    auto* centre = new QHBoxLayout(contenu);
    auto* colonne = new QWidget(contenu);
    colonne->setMaximumWidth(600);
    centre->addWidget(colonne);
    auto* c = new QVBoxLayout(colonne);
    c->setContentsMargins(24, 24, 24, 24);
    c->setSpacing(12);
    auto* question = new QLabel(QStringLiteral("Une question, un problème technique ?"), colonne);
    question->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    c->addWidget(question);
    // Read by index together with tuiles(): entry 0 belongs to the WhatsApp tile, entry 3 to the
    // web site. A tile added or moved there needs the same change in both lists, since at() must
    // not go past their end.
    const QList<GlypheNav> glyphes{GlypheNav::bulle, GlypheNav::enveloppe, GlypheNav::telephone, GlypheNav::globe};
    // Messaging green, mail in the brand's colour, the telephone blue, the web site's accent.
    const QList<RoleCouleur> accents{RoleCouleur::succes, RoleCouleur::marque, RoleCouleur::information, RoleCouleur::accent};
    const QList<Tuile> liste = tuiles();
    for (qsizetype i = 0; i < liste.size(); ++i) {
        const Tuile& t = liste.at(i);
        // The callback copies the address and the label because liste ends with the constructor.
        // It may keep this, as the tile is a descendant of the screen and dies with it.
        c->addWidget(new TuileContact(t, glyphes.at(i), accents.at(i),
                                      [this, adresse = t.adresse, libelle = t.libelleEchec] {
                                          _lancer(adresse, libelle);
                                      },
                                      colonne));
    }
    c->addStretch();
}

void ContactScreen::_lancer(const QUrl& adresse, const QString& libelle)
{
    // The label completes the sentence, so "téléphone" gives "Impossible d'ouvrir téléphone".
    if (!ouvrir_(adresse)) SnackBar::afficher(this, QStringLiteral("Impossible d'ouvrir ") + libelle, SnackBar::Type::erreur);
}
