/*
 * Shows a modal form for a server address and a pairing code, and turns the two into a stored
 * password and a configured database connection. The code field normalises its text while it is
 * edited, so the button's handler has just the address's presence and the code's length left to
 * check. A worker then redeems the code, stores the password and sets up the connection, in that
 * order, and returns a text: empty for success, otherwise the message to show. A busy flag, raised
 * before the worker starts and lowered by its end handlers, holds back Escape, outside clicks and
 * both buttons meanwhile.
 */
#include "screens/auth/dialog_jumelage.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/reseau_tablette/pairing_service.h"
#include "services/base/services_application.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace {

// The code field keeps letters and digits only, upper-cased as they are typed, 8 at most.
class ValidateurCode : public QValidator {
public:
    using QValidator::QValidator;

    // A pasted "ab3d 9fgh" or "AB3D-9FGH" keeps its letters and digits.
    State validate(QString& saisie, int& position) const override
    {
        // The kept text is built aside because `position` counts in the raw text: "ab3d 9fgh" with
        // the cursor at 9 becomes "AB3D9FGH" with the cursor at 8, the blank before it not being
        // counted.
        QString propre;
        int avantCurseur = 0;
        for (int i = 0; i < saisie.size(); ++i) {
            // A character beyond ASCII becomes a null, which none of the three ranges below
            // accepts, so an accented letter is dropped just like a blank.
            const char c = saisie.at(i).unicode() < 128 ? saisie.at(i).toLatin1() : '\0';
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) continue;
            propre += QChar::fromLatin1(c).toUpper();
            if (i < position) ++avantCurseur;
        }
        // Invalid makes the line edit refuse the whole edit and keep its former text. A ninth
        // letter therefore has no effect, and an overlong paste changes nothing.
        if (propre.size() > PairingService::longueurCode) return Invalid;
        saisie = propre;
        position = avantCurseur;
        // A short or empty code is acceptable here too, so that typing can go on; _jumeler()
        // checks the exact length.
        return Acceptable;
    }
};

// Holds the form and the state of one pairing. The widgets belong to the card through Qt's parent
// links, so the raw pointers below are good for as long as the dialog lives.
class DialogJumelage : public DialogueVoile {
public:
    DialogJumelage(QWidget* fenetre, ServicesApplication& services, RachatCodeJumelage rachat, int largeur);

    void _jumeler();

protected:
    void keyPressEvent(QKeyEvent* evenement) override
    {
        // Return in a field pairs; Escape closes, unless a pairing runs.
        if (evenement->key() == Qt::Key_Escape && occupe_) return;
        DialogueVoile::keyPressEvent(evenement);
    }
    // A click outside closes the dialog, unless a pairing runs.
    void mousePressEvent(QMouseEvent* evenement) override
    {
        if (occupe_) return;
        DialogueVoile::mousePressEvent(evenement);
    }

private:
    // Brings the buttons and the ring in line with occupe_; to be called after each change of the
    // flag.
    void majOccupe();

    // Must outlive the dialog and also a running worker, which keeps pointers to two of its
    // members.
    ServicesApplication& services_;
    RachatCodeJumelage rachat_;
    QLineEdit* hote_;
    QLineEdit* code_;
    QLabel* erreur_;
    QPushButton* annuler_;
    QPushButton* jumeler_;
    AnneauProgression* anneau_;
    bool occupe_ = false;
};

DialogJumelage::DialogJumelage(QWidget* fenetre, ServicesApplication& services, RachatCodeJumelage rachat,
                               int largeur)
    : DialogueVoile(fenetre, true, 0), services_(services), rachat_(std::move(rachat))
{
    setObjectName(QStringLiteral("dialogJumelage"));
    // The dialog is destroyed once closed, so a caller must not use the returned pointer after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Jumeler ce poste"));
    const AppTheme& t = AppTheme::courant();

    QFrame* carte = boite();
    carte->setObjectName(QStringLiteral("carteDialogue"));
    carte->setProperty("carte", true);
    carte->setFixedWidth(largeur);
    auto* c = new QVBoxLayout(carte);
    c->setContentsMargins(24, 20, 24, 16);
    c->setSpacing(6);

    c->addLayout(enteteDialogue(carte, Glyphe::qrCode, QStringLiteral("Jumeler ce poste")).disposition);
    auto* aide = new QLabel(QStringLiteral("Demandez un code sur le poste serveur (Paramètres → Jumelage), puis "
                                           "saisissez-le ici avec son adresse — ou scannez directement le QR affiché."),
                            carte);
    aide->setWordWrap(true);
    aide->setProperty("role", "secondaire");
    // The box takes its preferred size, which knows nothing of the wrapped lines.
    aide->setMinimumHeight(aide->heightForWidth(largeur - 48));
    c->addWidget(aide);
    c->addSpacing(10);

    auto etiquette = [&](const QString& texte) {
        auto* l = new QLabel(texte, carte);
        l->setProperty("role", "secondaire");
        c->addWidget(l);
    };
    etiquette(QStringLiteral("Adresse du serveur"));
    hote_ = new QLineEdit(carte);
    hote_->setObjectName(QStringLiteral("champHote"));
    hote_->setPlaceholderText(QStringLiteral("192.168.1.100"));
    hote_->addAction(iconeGlyphe(Glyphe::serveur, t.texteSecondaire), QLineEdit::LeadingPosition);
    hote_->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // The station's own server is not an address that another station can use.
    const QString actuel = services_.db.hote();
    if (actuel != QLatin1String("127.0.0.1")) hote_->setText(actuel);
    c->addWidget(hote_);
    c->addSpacing(4);

    etiquette(QStringLiteral("Code de jumelage"));
    code_ = new QLineEdit(carte);
    code_->setObjectName(QStringLiteral("champCode"));
    code_->setPlaceholderText(QStringLiteral("AB3D9FGH"));
    code_->addAction(iconeGlyphe(Glyphe::epingle, t.texteSecondaire), QLineEdit::LeadingPosition);
    // No length cap on the field itself: a pasted "AB3D 9FGH" is cut to 8 only after the
    // validator has dropped its blank (the validator holds the 8).
    code_->setValidator(new ValidateurCode(code_));
    code_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    QFont fixe = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixe.setPointSizeF(fixe.pointSizeF() * 1.2);
    fixe.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    code_->setFont(fixe);
    c->addWidget(code_);

    erreur_ = libelleBrut(libelleErreurChamp(carte, "erreurJumelage")); // may carry the server's text
    erreur_->setWordWrap(true);
    c->addWidget(erreur_);
    c->addSpacing(10);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    annuler_ = new QPushButton(QStringLiteral("Annuler"), carte);
    annuler_->setObjectName(QStringLiteral("boutonAnnuler"));
    annuler_->setFlat(true);
    annuler_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    jumeler_ = new QPushButton(iconeGlyphe(Glyphe::coche, AppTheme::courant().surPlein), QStringLiteral("Jumeler"), carte);
    jumeler_->setObjectName(QStringLiteral("boutonJumeler"));
    jumeler_->setProperty("plein", true);
    jumeler_->setMinimumWidth(130);
    jumeler_->setDefault(true);
    // The ring is a child of the button but sits in no layout, which is why majOccupe() places it
    // by hand.
    anneau_ = new AnneauProgression(16, AppTheme::courant().surPlein, jumeler_);
    anneau_->hide();
    actions->addWidget(annuler_);
    actions->addWidget(jumeler_);
    c->addLayout(actions);

    connect(annuler_, &QPushButton::clicked, this, &QDialog::reject);
    connect(jumeler_, &QPushButton::clicked, this, [this] { _jumeler(); });
}

void DialogJumelage::majOccupe()
{
    annuler_->setEnabled(!occupe_);
    jumeler_->setEnabled(!occupe_);
    jumeler_->setText(occupe_ ? QStringLiteral("Jumelage…") : QStringLiteral("Jumeler"));
    // The icon gives way to the ring, which starts at x = 8 on the button's left side.
    jumeler_->setIcon(occupe_ ? QIcon() : iconeGlyphe(Glyphe::coche, AppTheme::courant().surPlein));
    // Computed at each call because the button has its final height only after the layout has run.
    // A ring 16 high in a button 36 high goes to y = 10.
    anneau_->move(8, (jumeler_->height() - anneau_->height()) / 2);
    anneau_->setVisible(occupe_);
}

void DialogJumelage::_jumeler()
{
    // The disabled button already stops clicks; this covers a direct call, since the method is
    // public.
    if (occupe_) return;
    const QString hote = hote_->text().trimmed();
    const QString code = code_->text().trimmed();
    // A 7-character code stops here, before any request. The address is tested for presence alone,
    // so a mistyped one shows up later as a failed redemption.
    if (hote.isEmpty() || code.size() != PairingService::longueurCode) {
        montrerErreurChamp(erreur_, QStringLiteral("Adresse du serveur et code à 8 caractères requis"));
        return;
    }
    occupe_ = true;
    // An empty text removes the message of the previous attempt.
    montrerErreurChamp(erreur_, QString());
    majOccupe();
    // One task from the redemption to the connection: once the code is used, the password is
    // stored and the station connects even when the dialog was closed meanwhile.
    DatabaseService* db = &services_.db;
    // The worker gets pointers to the services and copies of the texts and the function, never
    // `this`, because the dialog may be destroyed while it runs.
    CredentialsService* coffre = &services_.coffre;
    RachatCodeJumelage rachat = rachat_;
    lancerTache(
        this,
        [rachat, db, coffre, hote, code]() -> QString {
            const PairingResult resultat = rachat ? rachat(hote, code) : PairingService(*db).recupererMotDePasse(hote, code);
            // A refused code ends the task here, leaving the stored password and the connection as
            // they were.
            if (!resultat.success) return resultat.message;
            // Stored before the connection is touched, so the password is kept even if a call
            // below throws; the code has already been used by then.
            coffre->setUserPwd(resultat.motDePasse);
            db->init(resultat.motDePasse);
            db->configurerHote(hote);
            return QString();
        },
        [this](const QString& message) {
            occupe_ = false;
            majOccupe();
            // accept() comes last because closing leads to the dialog's destruction. After a
            // failure the fields keep their text, ready for a correction and another try.
            if (message.isEmpty()) accept();
            else montrerErreurChamp(erreur_, message);
        },
        [this](const QString& message) {
            occupe_ = false;
            majOccupe();
            montrerErreurChamp(erreur_, message);
        });
}

} // namespace

QDialog* ouvrirDialogJumelage(QWidget* parent, ServicesApplication& services, RachatCodeJumelage rachat)
{
    QWidget* fenetre = parent ? parent->window() : nullptr;
    auto* dialogue = new DialogJumelage(fenetre, services, std::move(rachat), int(responsiveDialogWidth(parent, 400)));
    // The dialog's parent is the window, not the widget that asked for it. Without this link it
    // would stay open when that widget is destroyed inside a window that lives on.
    if (parent) QObject::connect(parent, &QObject::destroyed, dialogue, &QObject::deleteLater);
    dialogue->open();
    return dialogue;
}
