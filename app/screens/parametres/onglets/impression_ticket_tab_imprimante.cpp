/*
 * Builds the printer page, from the connection to the ticket printer down to handing printing over
 * to another PC. The page method creates two columns and passes their layouts to the section
 * builders, which fill them from top to bottom in call order. Clicks write to reglages_ and call
 * _maj(), whose registered steps repaint the controls; the text fields are instead kept in member
 * pointers for the class to fill and read. Some steps also depend on imprimantes_ or appareils_,
 * the lists of printers and devices found, so a change to those needs a redraw just as a change to
 * the record does.
 */
#include "screens/parametres/onglets/impression_ticket_tab.h"
#include "screens/parametres/onglets/impression_ticket_tab_interne.h"

#include "screens/shared/texte_brut.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace ImpressionTicketInterne;

// --- "Imprimante" ---------------------------------------------------------------------------------

// The printer page: how tickets reach the printer and look (left), their footer, the
// secondary printer and passing printing on (right); two columns from 700 wide.
QWidget* ImpressionTicketTab::_pageImprimante()
{
    // The columns are separate widgets, each with its own layout, so that turning the outer
    // layout's direction is enough to stack them: the left column then comes first, with the
    // connection on top.
    auto* gauche = new QWidget;
    auto* lg = new QVBoxLayout(gauche);
    lg->setContentsMargins(0, 0, 0, 0);
    lg->setSpacing(12);
    auto* droite = new QWidget;
    auto* ld = new QVBoxLayout(droite);
    ld->setContentsMargins(0, 0, 0, 0);
    ld->setSpacing(12);
    _sectionsConnexion(lg);
    _sectionsPapier(lg);
    _sectionsContenu(ld);

    // Two columns from 700 wide, else one.
    auto* paire = new QWidget;
    paire->setObjectName(QStringLiteral("colonnesImprimante"));
    auto* lp = new QBoxLayout(QBoxLayout::LeftToRight, paire);
    lp->setContentsMargins(0, 0, 0, 0);
    lp->setSpacing(16);
    lp->addWidget(gauche, 1);
    lp->addWidget(droite, 1);
    PageDefilante* page = pageCentree(paire, 1100);
    // A width of 700 gives two columns with a gap of 16 and a maximum of 1100; 699 stacks them
    // with a gap of 12 and a maximum of 640, which keeps single-column rows from stretching too
    // far. The result is also left on the widget as the "deuxColonnes" property.
    page->surLargeur = [lp, paire](int largeur) {
        const bool deux = largeur >= 700;
        lp->setDirection(deux ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        lp->setSpacing(deux ? 16 : 12);
        paire->setMaximumWidth(deux ? 1100 : 640);
        paire->setProperty("deuxColonnes", deux);
    };
    return page;
}

// 1. Ticket printing on or off; 2. the connection type and its settings.
void ImpressionTicketTab::_sectionsConnexion(QVBoxLayout* lg)
{
    // _section() points `c` at the body of the card it has just made, so rows go to the latest
    // section opened. Moving a row above or below a _section() call moves it to another card.
    QVBoxLayout* c = nullptr;
    // 1. Ticket printing.
    lg->addWidget(_section(QStringLiteral("Impression ticket"), c));
    c->addWidget(_interrupteur(QStringLiteral("actif"), QStringLiteral("Activer l'impression ticket"),
                               QStringLiteral("Imprime un ticket après chaque vente"), &TicketPrinterConfig::actif));

    // 2. Connection type.
    lg->addWidget(_section(QStringLiteral("Type de connexion"), c));
    // The second text of each pair is what the record stores, and the three _quand() conditions
    // below compare against the same words, so the two must change together. A stored value
    // outside the three selects no tile and meets none of the conditions.
    c->addWidget(_choix<QString>(QStringLiteral("typeConnexion"),
                                 {{QStringLiteral("WiFi / Réseau"), QStringLiteral("wifi")},
                                  {QStringLiteral("Bluetooth"), QStringLiteral("bluetooth")},
                                  {QStringLiteral("USB (système)"), QStringLiteral("usb")}},
                                 &TicketPrinterConfig::typeConnexion, true));
    auto* wifi = new QWidget;
    {
        auto* l = new QVBoxLayout(wifi);
        l->setContentsMargins(0, 0, 0, 0);
        ip_ = _champ(QStringLiteral("wifiIp"), QStringLiteral("Adresse IP"), QStringLiteral("192.168.1.100"), l);
        port_ = _champ(QStringLiteral("wifiPort"), QStringLiteral("Port"), QStringLiteral("9100"), l);
        // Accepts digits only, and also an empty field, so code that reads port_ has to cope with
        // no number at all. The validator is a child of the field and is deleted with it.
        port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), port_));
        l->addWidget(_note(QStringLiteral("Port par défaut : 9100 (ESC/POS sur TCP)")));
    }
    _quand(wifi, [](const TicketPrinterConfig& r) { return r.typeConnexion == QLatin1String("wifi"); });
    c->addWidget(wifi);

    // The Wi-Fi, Bluetooth and USB blocks are all built once, whatever the type. Switching type
    // writes typeConnexion alone, so the settings of the other connections stay in the record and
    // are there again on switching back.
    QWidget* bluetooth = _blocBluetooth();
    _quand(bluetooth, [](const TicketPrinterConfig& r) { return r.typeConnexion == QLatin1String("bluetooth"); });
    c->addWidget(bluetooth);

    QWidget* usb = _blocUsb();
    _quand(usb, [](const TicketPrinterConfig& r) { return r.typeConnexion == QLatin1String("usb"); });
    c->addWidget(usb);
}

// The Bluetooth printer: the chosen device with its clearing cross, the scan and the devices found.
QWidget* ImpressionTicketTab::_blocBluetooth()
{
    // The row holds both the chosen device's frame and the "none" label, and the redraw shows one
    // of them at a time.
    auto* bluetooth = new QWidget;
    auto* l = new QVBoxLayout(bluetooth);
    l->setContentsMargins(0, 0, 0, 0);
    auto* ligne = new QHBoxLayout;
    auto* choisi = new QFrame(bluetooth);
    choisi->setObjectName(QStringLiteral("appareilSelectionne"));
    auto* lc = new QHBoxLayout(choisi);
    auto* textes = new QLabel(choisi);
    textes->setObjectName(QStringLiteral("appareilTextes"));
    libelleBrut(textes);
    lc->addWidget(textes, 1);
    auto* effacer = new QPushButton(QStringLiteral("✕"), choisi);
    effacer->setObjectName(QStringLiteral("effacerAppareil"));
    effacer->setFixedWidth(32);
    lc->addWidget(effacer);
    // Name and address describe one device, so they are cleared together; clearing just one would
    // leave the frame and the bold mark in the list telling different stories.
    connect(effacer, &QPushButton::clicked, this, [this] {
        if (!reglages_) return;
        reglages_->bluetoothAdresse.clear();
        reglages_->bluetoothNom.clear();
        _maj();
    });
    auto* aucun = new QLabel(QStringLiteral("Aucun appareil sélectionné"), bluetooth);
    aucun->setObjectName(QStringLiteral("aucunAppareil"));
    ligne->addWidget(choisi, 1);
    ligne->addWidget(aucun, 1);
    // The button is tied to Operation::bluetooth, which gives it its busy state and its
    // "Recherche…" text; the search itself is left to _scannerBluetooth().
    QPushButton* scanner = _bouton(QStringLiteral("scannerBluetooth"), QStringLiteral("Scanner"),
                                   Operation::bluetooth, QStringLiteral("Recherche…"));
    connect(scanner, &QPushButton::clicked, this, [this] { _scannerBluetooth(); });
    ligne->addWidget(scanner);
    l->addLayout(ligne);
    auto* liste = new QListWidget(bluetooth);
    liste->setObjectName(QStringLiteral("appareilsBluetooth"));
    l->addWidget(liste);
    // Address and name are read from the item's data, as the visible text joins them with a line
    // break. Both are copied into the record before _maj() runs, and the item is not used
    // afterwards.
    connect(liste, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!reglages_) return;
        reglages_->bluetoothAdresse = item->data(Qt::UserRole).toString();
        reglages_->bluetoothNom = item->data(Qt::UserRole + 1).toString();
        _maj();
    });
    _aLaMaj([=, this](const TicketPrinterConfig& r) {
        // The name decides between the frame and the "none" label, so a record with an empty name
        // shows as no device chosen.
        choisi->setVisible(!r.bluetoothNom.isEmpty());
        aucun->setVisible(r.bluetoothNom.isEmpty());
        textes->setText(r.bluetoothNom + QLatin1Char('\n') + r.bluetoothAdresse);
        if (liste->count() != appareils_.size()) {
            liste->clear();
            for (const AppareilBluetooth& a : appareils_) {
                auto* item = new QListWidgetItem(a.nom + QLatin1Char('\n') + a.adresse, liste);
                item->setData(Qt::UserRole, a.adresse);
                item->setData(Qt::UserRole + 1, a.nom);
            }
        }
        // The bold mark is set again on all rows, not just the new choice, so that the row chosen
        // before loses it. Rows are matched by address, since two devices can carry the same name.
        for (int i = 0; i < liste->count(); ++i) {
            QListWidgetItem* item = liste->item(i);
            QFont f = item->font();
            f.setBold(item->data(Qt::UserRole).toString() == r.bluetoothAdresse);
            item->setFont(f);
        }
        ajusterHauteur(liste);
        // appareils_ starts out empty, so the list stays hidden until devices have been found.
        liste->setVisible(!appareils_.isEmpty());
    });
    return bluetooth;
}

// The system printer of the "usb" connection, or a note when the system lists none.
QWidget* ImpressionTicketTab::_blocUsb()
{
    // The note and the caption with its list exclude one another: with no system printer only the
    // note and the advice remain.
    auto* usb = new QWidget;
    auto* l = new QVBoxLayout(usb);
    l->setContentsMargins(0, 0, 0, 0);
    QLabel* vide = _boiteInfo(QStringLiteral("aucuneImprimanteUsb"));
    vide->setText(aucuneImprimante());
    l->addWidget(vide);
    auto* libelle = new QLabel(QStringLiteral("Sélectionner l'imprimante :"), usb);
    l->addWidget(libelle);
    // The empty last argument leaves out the "none" row, so a click here can replace the chosen
    // printer but not clear it.
    l->addWidget(_listeImprimantes(QStringLiteral("imprimantesUsb"), &TicketPrinterConfig::usbImprimante, {}));
    l->addWidget(_note(QStringLiteral(
        "Conseil : les imprimantes thermiques USB génèrent souvent un ticket PDF via le pilote du système.")));
    // The record parameter is unnamed because visibility hangs on imprimantes_ alone.
    _aLaMaj([this, vide, libelle](const TicketPrinterConfig&) {
        vide->setVisible(imprimantes_.isEmpty());
        libelle->setVisible(!imprimantes_.isEmpty());
    });
    return usb;
}

// A list of the system's printers, the one named by `champ` marked; `aucune` heads the list
// with the empty choice when given.
QListWidget* ImpressionTicketTab::_listeImprimantes(const QString& nom, QString TicketPrinterConfig::*champ,
                                                    const QString& aucune)
{
    // One builder serves both the USB printer and the secondary printer; `champ` says which member
    // of the record a click writes and the mark follows.
    auto* liste = new QListWidget;
    liste->setObjectName(nom);
    connect(liste, &QListWidget::itemClicked, this, [this, champ](QListWidgetItem* item) {
        if (!reglages_) return;
        (*reglages_).*champ = item->data(Qt::UserRole).toString();
        _maj();
    });
    _aLaMaj([this, liste, champ, aucune](const TicketPrinterConfig& r) {
        // The heading row counts as well: two printers make 2 rows for the USB list and 3 for the
        // invoice list. Without the added 1, a list with that row would never match and would be
        // rebuilt at every redraw.
        const int attendus = int(imprimantes_.size()) + (aucune.isEmpty() ? 0 : 1);
        if (liste->count() != attendus) {
            liste->clear();
            // This row gets no user data, so its data reads back as an empty text. A click on it
            // therefore stores an empty printer name, and it is the marked row whenever the
            // record's field is empty.
            if (!aucune.isEmpty()) new QListWidgetItem(aucune, liste);
            for (const QString& imprimante : imprimantes_) {
                auto* item = new QListWidgetItem(imprimante, liste);
                item->setData(Qt::UserRole, imprimante);
            }
        }
        for (int i = 0; i < liste->count(); ++i) {
            QListWidgetItem* item = liste->item(i);
            // A stored printer that the system no longer lists matches no row: nothing is marked,
            // and the name stays in the record until the user picks another.
            const bool marque = item->data(Qt::UserRole).toString() == r.*champ;
            QFont f = item->font();
            f.setBold(marque);
            item->setFont(f);
            item->setCheckState(marque ? Qt::Checked : Qt::Unchecked);
        }
        ajusterHauteur(liste);
        // Without printers the list is hidden even if it has its "none" row; the note placed
        // beside it by the caller takes over.
        liste->setVisible(!imprimantes_.isEmpty());
    });
    return liste;
}

// 3. Paper and text size; 4. the ticket PDF's layout; the test ticket.
void ImpressionTicketTab::_sectionsPapier(QVBoxLayout* lg)
{
    QVBoxLayout* c = nullptr;
    // 3. Paper.
    lg->addWidget(_section(QStringLiteral("Format du papier"), c));
    // The stored values are the texts "58" and "80", not numbers; the line break in each label
    // puts the line width under the paper size.
    c->addWidget(_choix<QString>(QStringLiteral("formatPapier"),
                                 {{QStringLiteral("58 mm\n32 caractères/ligne"), QStringLiteral("58")},
                                  {QStringLiteral("80 mm\n48 caractères/ligne"), QStringLiteral("80")}},
                                 &TicketPrinterConfig::formatPapier, true));
    c->addWidget(_interrupteur(QStringLiteral("coupureAuto"), QStringLiteral("Coupure automatique (auto-cut)"),
                               QStringLiteral("Coupe le ticket après impression"), &TicketPrinterConfig::coupureAuto,
                               false));
    c->addWidget(titreGras(QStringLiteral("Taille du texte (WiFi/Bluetooth)")));
    c->addWidget(_note(QStringLiteral("Une imprimante thermique n'a pas de police ni de marges réglables — seule la "
                                      "taille du corps du ticket peut être agrandie.")));
    // Without the tile argument these choices come out as radio buttons in a flowing row.
    c->addWidget(_choix<QString>(QStringLiteral("tailleTicket"),
                                 {{QStringLiteral("Normal"), QStringLiteral("normal")},
                                  {QStringLiteral("Grande"), QStringLiteral("grande")}},
                                 &TicketPrinterConfig::tailleTicketEscPos));

    // 4. Ticket PDF layout.
    lg->addWidget(_section(QStringLiteral("Mise en page du ticket PDF (USB)"), c));
    c->addWidget(new QLabel(QStringLiteral("Police")));
    auto* police = new QComboBox;
    police->setObjectName(QStringLiteral("pdfPolice"));
    police->setPlaceholderText(QStringLiteral("Police"));
    // The shown font name and the stored code are kept apart: picking "Times New Roman" stores
    // "times". The redraw looks the code up with findData(), so a new font needs both texts here.
    police->addItem(QStringLiteral("Arial"), QStringLiteral("arial"));
    police->addItem(QStringLiteral("Times New Roman"), QStringLiteral("times"));
    police->addItem(QStringLiteral("Courier New"), QStringLiteral("courier"));
    // Only a choice by the user arrives here. An index below zero has no item to read, so "arial"
    // is stored instead.
    connect(police, &QComboBox::activated, this, [this, police](int i) {
        if (!reglages_) return;
        reglages_->pdfPolice = i >= 0 ? police->itemData(i).toString() : QStringLiteral("arial");
        _maj();
    });
    _aLaMaj([police](const TicketPrinterConfig& r) {
        const QSignalBlocker b(police);
        police->setCurrentIndex(police->findData(r.pdfPolice)); // a value outside shows none and stays
    });
    c->addWidget(police);
    {
        auto* ligne = new QHBoxLayout;
        // The last two numbers are the lowest and highest values the buttons can reach: 6 to 14
        // points here, 2 to 15 millimetres for the margins.
        ligne->addWidget(_stepper(QStringLiteral("pdfTaille"), QStringLiteral("Taille (pt)"),
                                  &TicketPrinterConfig::pdfTaille, 6, 14));
        ligne->addWidget(_stepper(QStringLiteral("pdfMarge"), QStringLiteral("Marge gauche (mm)"),
                                  &TicketPrinterConfig::pdfMargeMm, 2, 15));
        c->addLayout(ligne);
        auto* ligne2 = new QHBoxLayout;
        // The stretch of 1 here and the equal one after it leave this lone stepper about half the
        // row, in line with the pairs above instead of spread across the card.
        ligne2->addWidget(_stepper(QStringLiteral("pdfMargeDroite"), QStringLiteral("Marge droite — ticket vente (mm)"),
                                   &TicketPrinterConfig::pdfMargeDroiteMm, 2, 15),
                          1);
        ligne2->addStretch(1);
        c->addLayout(ligne2);
    }
    c->addWidget(_note(QStringLiteral(
        "Si le contenu du ticket de vente est décalé sur le papier (marge gauche/droite inégales à l'impression), "
        "ajustez cette marge droite séparément — les autres tickets (avoir, arrêt de caisse…) restent sur la marge "
        "gauche ci-dessus, symétrique.")));

    QPushButton* ticket = _bouton(QStringLiteral("ticketTest"), QStringLiteral("Ticket de test"), Operation::ticket,
                                  QStringLiteral("Impression…"));
    connect(ticket, &QPushButton::clicked, this, [this] { _testerImpression(); });
    // The button goes into the column and not into a card; the right alignment keeps it at its own
    // width instead of the column's.
    lg->addWidget(ticket, 0, Qt::AlignRight);
    // Takes up the spare height when the other column is taller, so the cards stay packed at the
    // top.
    lg->addStretch();
}

// 5. The ticket's footer; 6. the secondary printer; 7. passing printing on to another PC.
void ImpressionTicketTab::_sectionsContenu(QVBoxLayout* ld)
{
    QVBoxLayout* c = nullptr;
    // 5. Ticket content.
    ld->addWidget(_section(QStringLiteral("Contenu du ticket"), c));
    c->addWidget(new QLabel(QStringLiteral("Pied de ticket")));
    pied_ = _champ(QStringLiteral("piedTicket"), QStringLiteral("Texte affiché en bas du ticket"),
                   QStringLiteral("Merci de votre visite"), c);
    // The limit of 60 is repeated in the counter's two texts below, so change all three together.
    pied_->setMaxLength(60);
    auto* compteur = new QLabel;
    compteur->setObjectName(QStringLiteral("compteurPied"));
    compteur->setProperty("role", "secondaire");
    // An empty field sends no textChanged at the start, so the first text is set by hand.
    compteur->setText(QStringLiteral("0/60"));
    // textChanged also fires when code sets the text, so the counter follows the value filled in
    // at load as well as typing: "Merci" shows 5/60. The label is the connection's context, which
    // ends the link if the label is deleted.
    connect(pied_, &QLineEdit::textChanged, compteur,
            [compteur](const QString& t) { compteur->setText(QStringLiteral("%1/60").arg(t.size())); });
    c->addWidget(compteur, 0, Qt::AlignRight);
    c->addWidget(_note(
        QStringLiteral("L'en-tête (nom de la boutique) est repris automatiquement depuis la fiche boutique.")));

    // 6. Secondary printer.
    ld->addWidget(_section(QStringLiteral("Imprimante secondaire (Facture A4/A5)"), c));
    c->addWidget(_note(QStringLiteral("Pour les clients qui ont besoin d'une facture A4/A5 pour leur comptabilité, en "
                                      "plus du ticket de vente habituel.")));
    {
        QLabel* vide = _boiteInfo(QStringLiteral("aucuneImprimanteFacture"));
        vide->setText(aucuneImprimante());
        c->addWidget(vide);
        // Same rule as the USB note, registered separately because this box is a widget of its
        // own.
        _aLaMaj([this, vide](const TicketPrinterConfig&) { vide->setVisible(imprimantes_.isEmpty()); });
    }
    // Here the "none" row is offered, so the user can go back to an empty
    // factureSecondaireImprimante, which the row's label presents as the invoice being switched
    // off.
    c->addWidget(_listeImprimantes(QStringLiteral("imprimantesFacture"),
                                  &TicketPrinterConfig::factureSecondaireImprimante,
                                  QStringLiteral("Aucune (facture désactivée)")));
    {
        auto* format = new QLabel(QStringLiteral("Format du papier (indépendant du \"Format Facture\" général)"));
        format->setWordWrap(true);
        c->addWidget(format);
    }
    // This format has its own member in the record, so choosing A5 here leaves formatPapier, the
    // ticket's paper width, untouched.
    c->addWidget(_choix<QString>(QStringLiteral("formatFacture"),
                                 {{QStringLiteral("A4\n210 × 297 mm"), QStringLiteral("A4")},
                                  {QStringLiteral("A5\n148 × 210 mm"), QStringLiteral("A5")}},
                                 &TicketPrinterConfig::factureSecondaireFormat, true));
    // Uses Operation::facture and not the ticket's operation, so the two test buttons keep
    // separate busy states even though their busy text is the same.
    QPushButton* facture = _bouton(QStringLiteral("factureTest"), QStringLiteral("Facture de test"),
                                   Operation::facture, QStringLiteral("Impression…"));
    connect(facture, &QPushButton::clicked, this, [this] { _testerFacture(); });
    ld->addWidget(facture, 0, Qt::AlignRight);

    // 7. Passing printing on to another PC.
    ld->addWidget(_section(QStringLiteral("Report de l'impression vers un PC"), c));
    c->addWidget(_note(QStringLiteral(
        "Quand ce poste n'a pas d'imprimante utilisable, les documents partent dans une file d'attente au lieu "
        "d'être imprimés ici. Un PC doté d'une imprimante les sort ensuite depuis Gestion de Vente → Impression "
        "(impression automatique possible). L'aperçu reste toujours local.")));
    // The two hand-over switches write separate members: tickets can be passed on while invoices
    // are printed here, or the reverse. The final false leaves out the state mark that the main
    // printing switch shows.
    c->addWidget(_interrupteur(QStringLiteral("reporterTickets"), QStringLiteral("Reporter les tickets de vente"),
                               QStringLiteral("Le PC l'imprime sur son imprimante ticket (même config)."),
                               &TicketPrinterConfig::reporterTicketsSurPc, false));
    c->addWidget(_interrupteur(
        QStringLiteral("reporterFactures"), QStringLiteral("Reporter les factures / bons de commande / arrêts A4-A5"),
        QStringLiteral("Le PC les imprime sur son imprimante document (jamais sur l'imprimante ticket)."),
        &TicketPrinterConfig::reporterFacturesSurPc, false));
    ld->addStretch();
}
