/*
 * Builds five settings pages for the devices around the till: cash drawer, price display, barcode
 * reader, scale and payment terminal. Each method assembles a widget tree, ties its controls to
 * fields of TicketPrinterConfig through member pointers, and returns the tree wrapped by
 * pageCentree. What depends on the record is declared next to the widgets, as predicates given to
 * _quand and callbacks given to _aLaMaj, rather than computed once during building. Buttons only
 * call a handler of the tab; the outcome comes back through optional members that the callbacks
 * read. Building also fills members such as cmdL1_, pattern_ and tpeIp_, so a page must be built
 * before other code uses its fields.
 */
#include "screens/parametres/onglets/impression_ticket_tab.h"
#include "screens/parametres/onglets/impression_ticket_tab_interne.h"

#include "screens/shared/texte_brut.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace ImpressionTicketInterne;

// --- the devices ---------------------------------------------------------------------------------

QWidget* ImpressionTicketTab::_pageTiroir()
{
    // Created without a parent: the page returned at the end takes it in. The widgets added below
    // get their parent from the layouts, so none of them is deleted by hand.
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    // _section takes this pointer by reference and sets it to the layout inside the new section.
    // It must therefore be called before the first c->addWidget, which would otherwise go through
    // null.
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("Tiroir de caisse"), c));
    c->addWidget(_interrupteur(QStringLiteral("tiroirActif"), QStringLiteral("Activer le tiroir de caisse"),
                               QStringLiteral("Ouvre le tiroir à chaque vente cash"), &TicketPrinterConfig::tiroirActif));
    // The two labels stand for the two values of one bool: true sends the opening through the
    // printer, false through a COM port. The widget is kept in a variable because a condition is
    // attached to it further down.
    QWidget* route = _choix<bool>(QStringLiteral("tiroirRoute"),
                                  {{QStringLiteral("Via l'imprimante"), true}, {QStringLiteral("Port COM direct"), false}},
                                  &TicketPrinterConfig::tiroirViaImprimante);
    c->addWidget(route);
    QWidget* port = _selecteurPort(QStringLiteral("tiroirPort"), &TicketPrinterConfig::tiroirPort);
    c->addWidget(port);
    QPushButton* tester = _bouton(QStringLiteral("testerTiroir"), QStringLiteral("Tester l'ouverture"),
                                  Operation::tiroir, QStringLiteral("Test…"));
    // Passing this as the context ends the connection when the tab is destroyed. The lambda also
    // drops the bool that clicked carries.
    connect(tester, &QPushButton::clicked, this, [this] { _testerTiroir(); });
    c->addWidget(tester, 0, Qt::AlignRight);
    _quand(route, [](const TicketPrinterConfig& r) { return r.tiroirActif; });
    // These widgets are siblings in the same layout, so the port has to repeat the test on
    // tiroirActif. With the drawer active and routed through the printer, the route and the test
    // button meet their conditions and the port does not; choosing the direct COM port makes
    // tiroirViaImprimante false and the port then qualifies as well.
    _quand(port, [](const TicketPrinterConfig& r) { return r.tiroirActif && !r.tiroirViaImprimante; });
    _quand(tester, [](const TicketPrinterConfig& r) { return r.tiroirActif; });
    // The stretch takes the spare height, which keeps the section at the top instead of spreading
    // its rows.
    l->addStretch();
    return pageCentree(contenu);
}

// Nests its conditions: everything but the main switch sits in one container tied to
// afficheurActif, and inside it two blocks exclude each other, one for digit-only displays and one
// for text displays. The inner predicates can thus leave out the main switch. A control added here
// belongs in la if both kinds of display need it, and in chiffres or texte otherwise.
QWidget* ImpressionTicketTab::_pageAfficheur()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("Afficheur de prix"), c));
    c->addWidget(_interrupteur(QStringLiteral("afficheurActif"), QStringLiteral("Activer l'afficheur de prix"),
                               QStringLiteral("Pôle display — affiche le produit et le total"),
                               &TicketPrinterConfig::afficheurActif));
    auto* actif = new QWidget;
    auto* la = new QVBoxLayout(actif);
    la->setContentsMargins(0, 0, 0, 0);
    c->addWidget(actif);
    _quand(actif, [](const TicketPrinterConfig& r) { return r.afficheurActif; });

    la->addWidget(_selecteurPort(QStringLiteral("afficheurPort"), &TicketPrinterConfig::afficheurPort));
    QPushButton* detecter = _bouton(QStringLiteral("detecterAfficheur"), QStringLiteral("Détecter le modèle"),
                                    Operation::detectionAfficheur, QStringLiteral("Détection…"));
    connect(detecter, &QPushButton::clicked, this, [this] { _detecterAfficheur(); });
    la->addWidget(detecter, 0, Qt::AlignLeft);
    QLabel* resultat = _boiteInfo(QStringLiteral("resultatAfficheur"));
    la->addWidget(resultat);
    // The callback keeps raw pointers to the button and the label, so the page has to live as long
    // as the callback can run.
    _aLaMaj([this, detecter, resultat](const TicketPrinterConfig& r) {
        // setEnabled replaces the whole state, so both reasons to disable are tested together:
        // leaving out occupe would make the button clickable again if a refresh came during a
        // detection. Without a chosen port there is nothing to query.
        detecter->setEnabled(!occupe(Operation::detectionAfficheur) && !r.afficheurPort.isEmpty());
        // Visibility follows the presence of a result and not its text, so the box stays away
        // until a detection has stored something. value_or covers the absent case, where reading
        // the optional directly would be invalid.
        resultat->setVisible(resultatAfficheur_.has_value());
        resultat->setText(resultatAfficheur_.value_or(QString()));
    });
    la->addWidget(_interrupteur(
        QStringLiteral("afficheurNumerique"), QStringLiteral("Afficheur à chiffres seuls"),
        QStringLiteral("Modèle LED sans lettres (ex. \"Price/Total\" à 7 segments) : envoie uniquement le montant, sans "
                       "nom de produit ni remplissage."),
        &TicketPrinterConfig::afficheurNumeriqueSeul, false));
    la->addWidget(new QLabel(QStringLiteral("Vitesse (baud rate) :")));
    // Each pair holds the text shown and the integer stored in the record. The speed is kept as a
    // number, so a new entry needs both halves changed together.
    la->addWidget(_choix<int>(QStringLiteral("afficheurBaud"),
                              {{QStringLiteral("1200"), 1200},
                               {QStringLiteral("2400"), 2400},
                               {QStringLiteral("4800"), 4800},
                               {QStringLiteral("9600"), 9600},
                               {QStringLiteral("19200"), 19200}},
                              &TicketPrinterConfig::afficheurBaud));

    auto* chiffres = new QWidget;
    {
        auto* lc = new QVBoxLayout(chiffres);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->addWidget(new QLabel(QStringLiteral("Nombre de chiffres de l'afficheur :")));
        QList<std::pair<QString, int>> choix;
        // Both bounds are included, giving five entries from 4 to 8. Label and stored value come
        // from the same n and cannot drift apart.
        for (int n = 4; n <= 8; ++n) choix.append({QString::number(n), n});
        lc->addWidget(_choix<int>(QStringLiteral("afficheurChiffres"), choix, &TicketPrinterConfig::afficheurNombreChiffres));
    }
    la->addWidget(chiffres);
    _quand(chiffres, [](const TicketPrinterConfig& r) { return r.afficheurNumeriqueSeul; });

    auto* texte = new QWidget;
    {
        auto* lt = new QVBoxLayout(texte);
        lt->setContentsMargins(0, 0, 0, 0);
        lt->addWidget(new QLabel(QStringLiteral("Largeur (colonnes) :")));
        lt->addWidget(_choix<int>(QStringLiteral("afficheurLargeur"),
                                  {{QStringLiteral("16"), 16},
                                   {QStringLiteral("20"), 20},
                                   {QStringLiteral("24"), 24},
                                   {QStringLiteral("40"), 40}},
                                  &TicketPrinterConfig::afficheurLargeur));
        lt->addWidget(new QLabel(QStringLiteral("Police de la ligne 1 :")));
        // The second string of each pair is the key written to the record and compared again
        // below, so renaming a key means changing the comparisons too, and records already saved
        // would still carry the old one.
        lt->addWidget(_choix<QString>(QStringLiteral("afficheurProtocole"),
                                      {{QStringLiteral("Générique (taille fixe)"), QStringLiteral("ascii")},
                                       {QStringLiteral("Personnalisé (codes du modèle)"), QStringLiteral("personnalise")}},
                                      &TicketPrinterConfig::afficheurProtocole));
        // Starts empty because its wording depends on the chosen protocol; the callback at the end
        // of this block fills it in. The note on the line change works the same way.
        QLabel* notePolice = _note({});
        lt->addWidget(notePolice);
        auto* codes = new QWidget;
        auto* lcodes = new QVBoxLayout(codes);
        lcodes->setContentsMargins(0, 0, 0, 0);
        // Unlike the switches and choices, a text field made by _champ is given no member of the
        // record. The pointer is kept in the tab so that code outside this method can reach the
        // text.
        cmdL1_ = _champ(QStringLiteral("afficheurCmdL1"), QStringLiteral("Code taille ligne 1 (hex)"),
                        QStringLiteral("ex : 1D 21 11"), lcodes);
        cmdReset_ = _champ(QStringLiteral("afficheurCmdReset"), QStringLiteral("Code retour taille normale (hex)"),
                           QStringLiteral("ex : 1D 21 00"), lcodes);
        lt->addWidget(codes);
        lt->addWidget(new QLabel(QStringLiteral("Passage à la ligne 2 :")));
        lt->addWidget(_choix<bool>(QStringLiteral("afficheurSaut"),
                                   {{QStringLiteral("Retour automatique"), true},
                                    {QStringLiteral("Saut de ligne (\\n)"), false}},
                                   &TicketPrinterConfig::afficheurSautAuto));
        QLabel* noteSaut = _note({});
        lt->addWidget(noteSaut);
        _quand(codes, [](const TicketPrinterConfig& r) { return r.afficheurProtocole == QLatin1String("personnalise"); });
        _aLaMaj([notePolice, noteSaut](const TicketPrinterConfig& r) {
            // The note treats everything other than ascii as custom, while the code fields ask for
            // personnalise exactly. With the two values offered the tests agree, but a third
            // protocol would need its own text here and a decision about the code fields.
            notePolice->setText(
                r.afficheurProtocole == QLatin1String("ascii")
                    ? QStringLiteral("La plupart des afficheurs bas de gamme n'ont pas de commande logicielle pour "
                                     "changer la taille : elle est fixée par le fabricant.")
                    : QStringLiteral("Reportez ici les codes hexadécimaux du manuel de votre afficheur (ex : \"1D 21 "
                                     "11\"). Laissez vide si inconnu."));
            noteSaut->setText(r.afficheurSautAuto
                                  ? QStringLiteral("La ligne 1 est complétée jusqu'à la largeur ci-dessus : la plupart "
                                                   "des afficheurs bas de gamme (EasyPos…) passent alors seuls à la "
                                                   "ligne 2.")
                                  : QStringLiteral("L'app envoie un saut de ligne explicite entre les 2 lignes : à "
                                                   "utiliser si l'afficheur ne passe pas seul à la ligne 2."));
        });
    }
    la->addWidget(texte);
    _quand(texte, [](const TicketPrinterConfig& r) { return !r.afficheurNumeriqueSeul; });

    // Added to la, outside the digit and text blocks, so the same test button serves both kinds of
    // display.
    QPushButton* tester = _bouton(QStringLiteral("testerAfficheur"), QStringLiteral("Tester l'afficheur"),
                                  Operation::afficheur, QStringLiteral("Test…"));
    connect(tester, &QPushButton::clicked, this, [this] { _testerAfficheur(); });
    la->addWidget(tester, 0, Qt::AlignRight);
    l->addStretch();
    return pageCentree(contenu);
}

// Pairs the scan behaviour with a test field that never touches the record from here: the text
// goes to _testerCodeBarre, and the result comes back through resultatCodeBarre_ at the next
// refresh.
QWidget* ImpressionTicketTab::_pageCodeBarre()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("Lecteur code-barres"), c));
    c->addWidget(_interrupteur(
        QStringLiteral("codebarreActif"), QStringLiteral("Activer le lecteur code-barres"),
        QStringLiteral("La plupart des douchettes fonctionnent nativement en mode clavier, sans pilote."),
        &TicketPrinterConfig::codebarreActif));
    auto* actif = new QWidget;
    auto* la = new QVBoxLayout(actif);
    la->setContentsMargins(0, 0, 0, 0);
    c->addWidget(actif);
    _quand(actif, [](const TicketPrinterConfig& r) { return r.codebarreActif; });
    la->addWidget(new QLabel(QStringLiteral("Comportement au scan (formulaire de vente) :")));
    la->addWidget(_choix<QString>(
        QStringLiteral("codebarreMode"),
        {{QStringLiteral("Préparation — j'ajuste Qté/Prix avant d'ajouter"), QStringLiteral("preparation")},
         {QStringLiteral("Ajout direct — 1 unité ajoutée immédiatement au panier"), QStringLiteral("direct")}},
        &TicketPrinterConfig::codebarreMode, false, true));
    la->addWidget(new QLabel(QStringLiteral("Zone de test")));
    zoneTest_ = _champ(QStringLiteral("zoneTestCodeBarre"), {}, QStringLiteral("Scannez un code ici pour vérifier"), la);
    // A reader in keyboard mode types its code as if on a keyboard, so the end of a scan is
    // recognised by the Return key. With a reader set up not to send it, the user has to press
    // Return to run the test.
    connect(zoneTest_, &QLineEdit::returnPressed, this, [this] { _testerCodeBarre(); });
    QLabel* resultat = _boiteInfo(QStringLiteral("resultatCodeBarre"), true);
    la->addWidget(resultat);
    _aLaMaj([this, resultat](const TicketPrinterConfig&) {
        resultat->setVisible(resultatCodeBarre_.has_value());
        resultat->setText(resultatCodeBarre_.value_or(QString()));
    });
    l->addStretch();
    return pageCentree(contenu);
}

// Holds two independent sections: a scale read over a serial port, and labels printed by a
// stand-alone scale and then scanned. Each has its own switch, and the label fields do not depend
// on balanceActive. The label fields also take another path to the record: they write it directly
// through reglages_ instead of going through the member-pointer helpers.
QWidget* ImpressionTicketTab::_pageBalance()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("Balance électronique"), c));
    c->addWidget(_interrupteur(QStringLiteral("balanceActive"), QStringLiteral("Activer la balance électronique"),
                               QStringLiteral("Connexion série (port COM), comme l'afficheur de prix."),
                               &TicketPrinterConfig::balanceActive));
    auto* actif = new QWidget;
    auto* la = new QVBoxLayout(actif);
    la->setContentsMargins(0, 0, 0, 0);
    c->addWidget(actif);
    _quand(actif, [](const TicketPrinterConfig& r) { return r.balanceActive; });
    la->addWidget(_selecteurPort(QStringLiteral("balancePort"), &TicketPrinterConfig::balancePort));
    la->addWidget(new QLabel(QStringLiteral("Vitesse (baud rate) :")));
    QList<std::pair<QString, int>> vitesses;
    // The label is derived from the number, so a speed is added by putting it in this list alone.
    for (int v : {1200, 2400, 4800, 9600, 19200, 38400}) vitesses.append({QString::number(v), v});
    la->addWidget(_choix<int>(QStringLiteral("balanceBaud"), vitesses, &TicketPrinterConfig::balanceBaud));
    la->addWidget(new QLabel(QStringLiteral("Protocole de trame :")));
    la->addWidget(_choix<QString>(QStringLiteral("balanceProtocole"),
                                  {{QStringLiteral("Générique (1er nombre lu)"), QStringLiteral("generique")},
                                   {QStringLiteral("Toledo / Standard industriel"), QStringLiteral("toledo")},
                                   {QStringLiteral("Personnalisé (regex)"), QStringLiteral("personnalise")}},
                                  &TicketPrinterConfig::balanceProtocole));
    auto* motif = new QWidget;
    auto* lm = new QVBoxLayout(motif);
    lm->setContentsMargins(0, 0, 0, 0);
    // The doubled backslashes are C++ escapes: the hint reads ([+-]?\d+\.\d+). That example needs
    // a decimal point, so it would find +1.250 in a frame but nothing in a bare 12.
    pattern_ = _champ(QStringLiteral("balancePattern"), QStringLiteral("Expression régulière"),
                      QStringLiteral("ex : ([+-]?\\d+\\.\\d+)"), lm);
    la->addWidget(motif);
    _quand(motif, [](const TicketPrinterConfig& r) { return r.balanceProtocole == QLatin1String("personnalise"); });
    la->addWidget(new QLabel(QStringLiteral("Unité :")));
    la->addWidget(_choix<QString>(QStringLiteral("balanceUnite"),
                                  {{QStringLiteral("kg"), QStringLiteral("kg")}, {QStringLiteral("g"), QStringLiteral("g")}},
                                  &TicketPrinterConfig::balanceUnite));
    QPushButton* lire = _bouton(QStringLiteral("lirePoids"), QStringLiteral("Lire le poids"), Operation::balance,
                                QStringLiteral("Lecture…"));
    connect(lire, &QPushButton::clicked, this, [this] { _testerBalance(); });
    la->addWidget(lire, 0, Qt::AlignRight);

    // Weighed-item labels.
    l->addWidget(_section(QStringLiteral("Étiquettes de pesée (balance autonome)"), c));
    // From here c is the layout of the second section, since the _section call just above has
    // reassigned it. Anything meant for the serial scale must be added before that call.
    c->addWidget(_note(QStringLiteral(
        "Pour les balances qui impriment elles-mêmes une étiquette code-barres (poids/prix encodés) — aucune "
        "connexion série requise, l'étiquette est simplement scannée avec le lecteur code-barres.")));
    c->addWidget(_interrupteur(QStringLiteral("etiquettePeseeActive"),
                               QStringLiteral("Activer le décodage des étiquettes de pesée"), {},
                               &TicketPrinterConfig::etiquettePeseeActive));
    auto* champs = new QWidget;
    auto* lc = new QVBoxLayout(champs);
    lc->setContentsMargins(0, 0, 0, 0);
    c->addWidget(champs);
    _quand(champs, [](const TicketPrinterConfig& r) { return r.etiquettePeseeActive; });

    // These fields write the record at each change and start from it each time they appear.
    struct ChampEntier {
        QLineEdit* champ;
        // A pointer to member names which integer of the record the field shows. It holds no
        // address in a particular record, so it stays valid when another record is used, and one
        // loop can fill every field.
        int TicketPrinterConfig::*valeur;
    };
    // Puts a label above a field to make one half of a row, and becomes the parent of both through
    // the layout. The l inside is the half's own layout and hides the l of the page.
    auto moitie = [](QLineEdit* champ, const QString& libelle) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(libelle));
        l->addWidget(champ);
        return w;
    };
    // The null layout leaves the placing to moitie, which puts the field beside the type list.
    auto* prefixe = _champ(QStringLiteral("etiquettePrefixe"), QStringLiteral("Préfixe"), QStringLiteral("2"), nullptr);
    connect(prefixe, &QLineEdit::textEdited, this, [this](const QString& t) {
        // The prefix is stored as text, so a leading zero survives: 02 stays 02. The spaces are
        // trimmed in the record only, and the field keeps what was typed. Before a record is
        // loaded, typing has no effect on it.
        if (reglages_) reglages_->etiquettePeseePrefixe = t.trimmed();
    });
    auto* type = new QComboBox;
    type->setObjectName(QStringLiteral("etiquetteType"));
    type->setPlaceholderText(QStringLiteral("Valeur encodée"));
    type->addItem(QStringLiteral("Poids (g)"), QStringLiteral("poids"));
    type->addItem(QStringLiteral("Montant (FCFA)"), QStringLiteral("montant"));
    // activated is emitted for a choice by the user and not for setCurrentIndex. The refresh below
    // can therefore set the list without coming back here and calling _maj again.
    connect(type, &QComboBox::activated, this, [this, type](int i) {
        if (!reglages_) return;
        reglages_->etiquettePeseeType = i >= 0 ? type->itemData(i).toString() : QStringLiteral("poids");
        _maj();
    });
    {
        auto* ligne = new QHBoxLayout;
        ligne->addWidget(moitie(prefixe, QStringLiteral("Préfixe")), 1);
        auto* droite = new QWidget;
        auto* ld = new QVBoxLayout(droite);
        ld->setContentsMargins(0, 0, 0, 0);
        ld->addWidget(new QLabel(QStringLiteral("Valeur encodée")));
        ld->addWidget(type);
        ligne->addWidget(droite, 1);
        lc->addLayout(ligne);
    }
    QList<ChampEntier> entiers;
    // Builds one row of two integer fields, a position and its length, which is why only the first
    // label is a parameter. It captures by reference and is meant to be called within this method
    // only; the slots it connects outlive the method, so they capture by value.
    auto paireEntiers = [&](const QString& nom1, const QString& lib1, const QString& ind1,
                            int TicketPrinterConfig::*v1, const QString& nom2, const QString& ind2,
                            int TicketPrinterConfig::*v2) {
        auto* ligne = new QHBoxLayout;
        for (const auto& [nom, lib, ind, v] : {std::tuple{nom1, lib1, ind1, v1},
                                               std::tuple{nom2, QStringLiteral("Longueur"), ind2, v2}}) {
            QLineEdit* champ = _champ(nom, lib, ind, nullptr);
            champ->setInputMethodHints(Qt::ImhDigitsOnly);
            // A plain copy, because a structured binding cannot be captured by a lambda before
            // C++20.
            const auto valeur = v;
            connect(champ, &QLineEdit::textEdited, this, [this, valeur](const QString& t) {
                // The record changes only when the text reads as a whole number. With 7 stored,
                // typing abc leaves 7 in place, so a half-finished entry does not put a
                // meaningless position in the record.
                if (const std::optional<int> n = entier(t); n && reglages_) (*reglages_).*valeur = *n;
            });
            entiers.append({champ, v});
            ligne->addWidget(moitie(champ, lib), 1);
        }
        lc->addLayout(ligne);
    };
    paireEntiers(QStringLiteral("etiquetteCodePos"), QStringLiteral("Position code produit"), QStringLiteral("ex : 2"),
                 &TicketPrinterConfig::etiquettePeseeCodePos, QStringLiteral("etiquetteCodeLongueur"),
                 QStringLiteral("ex : 5"), &TicketPrinterConfig::etiquettePeseeCodeLongueur);
    // Positions count from 1. Taking the hints as an example, the prefix 2 fills position 1, the
    // product code starts at 2 and runs for 5 digits up to 6, and the value starts at 7 and ends
    // at 11, leaving positions 12 and 13 outside both ranges.
    paireEntiers(QStringLiteral("etiquetteValeurPos"), QStringLiteral("Position valeur"), QStringLiteral("ex : 7"),
                 &TicketPrinterConfig::etiquettePeseeValeurPos, QStringLiteral("etiquetteValeurLongueur"),
                 QStringLiteral("ex : 5"), &TicketPrinterConfig::etiquettePeseeValeurLongueur);
    lc->addWidget(_note(QStringLiteral("Position 1 = premier chiffre du code-barres (13 chiffres au total). Le code "
                                       "produit correspond au \"Code balance\" renseigné sur chaque fiche produit (Stock "
                                       "actuel).")));
    // Remembers whether the fields were shown at the previous refresh. It is shared through a
    // pointer because the callback is not mutable and could not change a bool captured by value,
    // and because a local captured by reference would be gone once this method returns.
    auto visibles = std::make_shared<bool>(false);
    _aLaMaj([prefixe, type, entiers, visibles](const TicketPrinterConfig& r) {
        {
            const QSignalBlocker b(type);
            // findData looks for the stored key among the item data. An unknown key gives -1,
            // which leaves no item selected and lets the placeholder show.
            type->setCurrentIndex(type->findData(r.etiquettePeseeType));
        }
        const bool maintenant = r.etiquettePeseeActive;
        // Fills the fields only on the passage from off to on. The first refresh with the option
        // active copies the record into them; the next ones find both flags true and leave the
        // text alone, so a refresh does not overwrite an entry being typed. Switching off resets
        // the flag, and switching on again reloads the values.
        if (maintenant && !*visibles) {
            prefixe->setText(r.etiquettePeseePrefixe);
            for (const ChampEntier& e : entiers) e.champ->setText(QString::number(r.*(e.valeur)));
        }
        *visibles = maintenant;
    });
    l->addStretch();
    return pageCentree(contenu);
}

// Separates the manual terminal, where the cashier confirms the payment, from the piloted link
// that sends the amount. Each section depends on its own flag, so tpePiloteActif is not tested
// together with tpeActif. Detection and the SDK link are added to the second section itself,
// outside the piloted block, and so remain available when the link is off.
QWidget* ImpressionTicketTab::_pageTpe()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("TPE (terminal de paiement)"), c));
    c->addWidget(_interrupteur(QStringLiteral("tpeActif"), QStringLiteral("Activer le TPE"),
                               QStringLiteral("Pas d'intégration logicielle directe : le caissier valide le paiement "
                                              "sur le terminal physique."),
                               &TicketPrinterConfig::tpeActif));
    auto* actif = new QWidget;
    auto* la = new QVBoxLayout(actif);
    la->setContentsMargins(0, 0, 0, 0);
    c->addWidget(actif);
    _quand(actif, [](const TicketPrinterConfig& r) { return r.tpeActif; });
    tpeNom_ = _champ(QStringLiteral("tpeNom"), QStringLiteral("Nom de l'appareil (facultatif)"),
                     QStringLiteral("ex : TPE Ingenico agence"), la);
    la->addWidget(_interrupteur(
        QStringLiteral("tpeRappel"), QStringLiteral("Rappel avant validation"),
        QStringLiteral("Affiche un message de confirmation avant d'enregistrer un paiement Carte ou Mobile."),
        &TicketPrinterConfig::tpeConfirmationAvantValidation, false));

    l->addWidget(_section(QStringLiteral("Intégration pilotée (avancé)"), c));
    c->addWidget(_note(QStringLiteral(
        "Envoie le montant directement au TPE au lieu de la confirmation manuelle — ne fonctionne qu'avec les TPE "
        "exposant une interface série/réseau texte configurable. La plupart des terminaux du marché nécessitent leur "
        "propre SDK (voir détection ci-dessous).")));
    c->addWidget(_interrupteur(QStringLiteral("tpePilote"), QStringLiteral("Activer l'intégration pilotée"), {},
                               &TicketPrinterConfig::tpePiloteActif));
    auto* pilote = new QWidget;
    auto* lp = new QVBoxLayout(pilote);
    lp->setContentsMargins(0, 0, 0, 0);
    c->addWidget(pilote);
    // The connection, template, keywords and timeout all sit in this container, so their own
    // conditions need not repeat the flag.
    _quand(pilote, [](const TicketPrinterConfig& r) { return r.tpePiloteActif; });
    lp->addWidget(_choix<QString>(QStringLiteral("tpeConnexion"),
                                  {{QStringLiteral("Port série (COM)"), QStringLiteral("serie")},
                                   {QStringLiteral("Réseau (IP)"), QStringLiteral("reseau")}},
                                  &TicketPrinterConfig::tpeConnexion));
    auto* serie = new QWidget;
    {
        auto* ls = new QVBoxLayout(serie);
        ls->setContentsMargins(0, 0, 0, 0);
        ls->addWidget(_selecteurPort(QStringLiteral("tpePort"), &TicketPrinterConfig::tpePort));
        ls->addWidget(_choix<int>(QStringLiteral("tpeBaud"),
                                  {{QStringLiteral("9600"), 9600},
                                   {QStringLiteral("19200"), 19200},
                                   {QStringLiteral("38400"), 38400},
                                   {QStringLiteral("115200"), 115200}},
                                  &TicketPrinterConfig::tpeBaud));
    }
    lp->addWidget(serie);
    _quand(serie, [](const TicketPrinterConfig& r) { return r.tpeConnexion == QLatin1String("serie"); });
    auto* reseau = new QWidget;
    {
        auto* lr = new QHBoxLayout(reseau);
        lr->setContentsMargins(0, 0, 0, 0);
        auto* gauche = new QVBoxLayout;
        tpeIp_ = _champ(QStringLiteral("tpeIp"), QStringLiteral("Adresse IP"), QStringLiteral("192.168.1.50"), gauche);
        lr->addLayout(gauche, 1);
        auto* droite = new QVBoxLayout;
        // Not to be confused with TicketPrinterConfig::tpePort, given above to the serial port
        // selector. This member is the text field for the network port, and its object name is
        // tpeIpPort.
        tpePort_ = _champ(QStringLiteral("tpeIpPort"), QStringLiteral("Port"), QStringLiteral("5100"), droite);
        tpePort_->setFixedWidth(100);
        // Limits the characters, not the value: an empty text and 70000 both pass. The field is
        // the validator's parent and deletes it.
        tpePort_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), tpePort_));
        lr->addLayout(droite);
    }
    lp->addWidget(reseau);
    // Tests for anything but serie rather than for reseau, so a record holding an unknown
    // connection type still gets one of the two blocks, the network one.
    _quand(reseau, [](const TicketPrinterConfig& r) { return r.tpeConnexion != QLatin1String("serie"); });
    // The hint contains a literal backslash followed by r and another followed by n, not the
    // control characters, since a one-line field could not show those.
    gabarit_ = _champ(QStringLiteral("tpeGabarit"), QStringLiteral("Gabarit de commande"),
                      QStringLiteral("MONTANT={montant}\\r\\n"), lp);
    lp->addWidget(_note(QStringLiteral("{montant} est remplacé par le montant à encaisser.")));
    {
        auto* ligne = new QHBoxLayout;
        auto* g = new QVBoxLayout;
        motOk_ = _champ(QStringLiteral("tpeMotOk"), QStringLiteral("Mot-clé \"Approuvé\""), QStringLiteral("OK"), g);
        auto* d = new QVBoxLayout;
        motKo_ = _champ(QStringLiteral("tpeMotKo"), QStringLiteral("Mot-clé \"Refusé\""), QStringLiteral("KO"), d);
        ligne->addLayout(g, 1);
        ligne->addLayout(d, 1);
        lp->addLayout(ligne);
    }
    // Expressed in seconds. Its validator also accepts an empty text, so whoever reads the field
    // has to handle the absence of a number.
    timeout_ = _champ(QStringLiteral("tpeTimeout"), QStringLiteral("Délai d'attente (secondes)"),
                      QStringLiteral("15"), lp);
    timeout_->setFixedWidth(160);
    timeout_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), timeout_));

    auto* trait = new QFrame;
    trait->setFrameShape(QFrame::HLine);
    c->addWidget(trait);
    c->addWidget(titreGras(QStringLiteral("Détection du TPE branché")));
    c->addWidget(_note(QStringLiteral(
        "Best-effort : recherche une marque connue parmi les périphériques série du système. \"Aucun détecté\" est "
        "un résultat normal pour de nombreux modèles, pas une erreur.")));
    QPushButton* detecter = _bouton(QStringLiteral("detecterTpe"), QStringLiteral("Détecter un TPE"),
                                    Operation::detectionTpe, QStringLiteral("Recherche…"));
    connect(detecter, &QPushButton::clicked, this, [this] { _detecterTpe(); });
    c->addWidget(detecter, 0, Qt::AlignLeft);
    QLabel* resultat = _boiteInfo(QStringLiteral("resultatTpe"));
    c->addWidget(resultat);
    sdk_ = _champ(QStringLiteral("tpeSdkLien"), QStringLiteral("Lien de téléchargement du SDK (facultatif)"),
                  QStringLiteral("https://… (portail de votre fournisseur TPE)"), c);
    c->addWidget(_note(QStringLiteral("À renseigner une fois trouvé sur le site du fournisseur — l'app ne connaît pas "
                                      "ce lien à l'avance et ne peut pas le deviner.")));
    // A plain button rather than one from _bouton, as it is tied to no Operation and has no busy
    // label.
    auto* telecharger = new QPushButton(QStringLiteral("Télécharger le SDK"));
    telecharger->setObjectName(QStringLiteral("telechargerSdk"));
    connect(telecharger, &QPushButton::clicked, this, [this] { _ouvrirSdk(); });
    c->addWidget(telecharger, 0, Qt::AlignLeft);
    _aLaMaj([this, resultat, telecharger](const TicketPrinterConfig& r) {
        resultat->setVisible(resultatTpe_.has_value());
        resultat->setText(resultatTpe_.value_or(QString()));
        // Looks at the link in the record, not at the text of the field. Typing a link therefore
        // does not reveal the button until the record holds it and a refresh has run.
        telecharger->setVisible(!r.tpeSdkLien.isEmpty());
    });
    l->addStretch();
    return pageCentree(contenu);
}
