#pragma once

#include "models/config_cave.h"
#include "screens/parametres/onglets/reponse_sauvegarde.h"
#include "screens/shared/glyphe.h"

#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AnneauProgression;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
struct ChampColonne;

// The pieces shared by the sale and stock settings tabs: the card of one section, the save
// button, the page that holds the cards, and the reading of their number fields.

// A titled card: a header line (glyph and bold title in the accent colour, on a light tint
// of it) above the section's rows.
class SectionCard : public QFrame {
public:
    enum class Accent { primaire, secondaire, succes, attention, erreur };
    SectionCard(const QString& titre, Glyphe glyphe, Accent accent, QWidget* parent = nullptr);

    QVBoxLayout* lignes() const { return lignes_; }

private:
    QVBoxLayout* lignes_;
};

// The save button of a settings page: enabled only when something changed and no save runs.
// "Enregistrement…" with a turning ring while it saves, "Enregistrer les modifications" when
// there is something to save, "Aucune modification" otherwise.
class BoutonSave : public QPushButton {
public:
    explicit BoutonSave(QWidget* parent = nullptr);
    void etat(bool enregistrement, bool modifie);

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    AnneauProgression* anneau_;
};

// A scrolling page, its content centred and at most 1100 px wide, with two columns of cards
// 16 px apart once 700 px are available (else one, the left column's cards first); under the
// scrolling part, always in view, the foot with the save button on the right.
class PageParametres : public QWidget {
public:
    explicit PageParametres(QWidget* parent = nullptr);

    void ajouterGauche(QWidget* carte);
    void ajouterDroite(QWidget* carte);
    void ajouterPied(QWidget* widget);
    bool deuxColonnes() const { return deuxColonnes_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void disposer();

    QBoxLayout* colonnes_;
    QVBoxLayout* gauche_;
    QVBoxLayout* droite_;
    QVBoxLayout* pied_;
    bool deuxColonnes_ = true;
};

// What the sale and stock tabs share: the screen's record as it is now, the save that writes
// the record they build from it, the modified and saving flags and the save button under the
// page. Nothing is written while the controls change.
class OngletConfig : public QWidget {
public:
    // `configCourante` gives the screen's record as it is now; `sauvegarder` writes a record
    // and calls back with true once it is stored.
    using ConfigCourante = std::function<ConfigCave()>;
    using Sauvegarder = std::function<void(const ConfigCave&, std::function<void(const ReponseSauvegarde&)>)>;

    // The record the save writes: the current one with the tab's fields replaced.
    virtual ConfigCave _buildConfig() const = 0;
    // One save at a time, only when every number field is within its range (`_valider`); its
    // answer shows in a snack bar, and only a stored record clears the modified flag. An
    // answer that comes after the tab is gone changes nothing.
    void _sauvegarder();

    bool modifie() const { return modifie_; }
    bool enregistrement() const { return enregistrement_; }
    bool deuxColonnes() const { return page_->deuxColonnes(); }

protected:
    OngletConfig(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent);

    ConfigCave configActuelle() const { return configCourante_(); }
    PageParametres* page() const { return page_; }
    // Puts the save button under the cards: the last step of a tab's constructor.
    void terminerPage();
    // An on/off row whose switch keeps `valeur` (a member of the tab) and marks the change.
    QCheckBox* interrupteur(QVBoxLayout* lignes, const QString& titre, const QString& aide, const QString& nom,
                            bool& valeur);
    void modifier();
    // Rows that depend on a control follow it; a hidden control keeps its value.
    virtual void majVisibilite() {}
    // Marks the fields whose value the column cannot take or that is out of its range, and
    // answers the message naming the first of them; empty when all are right.
    virtual QString _valider() { return {}; }
    // The red line of a number field checked by `_valider` (hidden while the field is right,
    // and as soon as it is edited); the caller puts it under the field.
    QLabel* ligneErreur(QLineEdit* saisie, const char* nom);
    // Checks one number field against `champ`'s range: an unreadable text is "Nombre invalide",
    // a decimal where a whole number is due "Nombre entier attendu", an empty one is taken as
    // `vide`. Shows the error under the field; answers the message naming the field, or empty.
    QString verifierNombre(QLineEdit* saisie, QLabel* erreur, const ChampColonne& champ, double vide,
                           bool entier = false);

private:
    void majBouton();

    ConfigCourante configCourante_;
    Sauvegarder sauvegarder_;
    PageParametres* page_;
    BoutonSave* bouton_ = nullptr;
    bool modifie_ = false;
    bool enregistrement_ = false;
};

// Rows of a card. An on/off row: the title, a help line in small grey type and the switch at
// the right (returned). A choice row: the label above a drop-down filling the width.
QCheckBox* ajouterInterrupteur(QVBoxLayout* lignes, const QString& titre, const QString& aide,
                               const QString& nomObjet);
QComboBox* ajouterChoix(QVBoxLayout* lignes, const QString& libelle, const QString& nomObjet);
QLabel* ajouterAide(QVBoxLayout* lignes, const QString& texte);
void ajouterSeparateur(QVBoxLayout* lignes);

// Fills a drop-down with (text, value) items and selects `valeur`. A stored value that is none
// of them is offered as one more item showing it as it stands, so that it is saved unchanged
// until another is picked.
void remplirChoix(QComboBox* choix, const QList<std::pair<QString, QString>>& items, const QString& valeur);

// The text form of the decimal settings: no decimals when whole, else two after a point
// (12.5 gives "12.50").
QString texteDecimal(double valeur);

// What a number field holds (a percentage, a threshold), read by `lireMontant` ("1 000",
// "12,5", "-2" as typed); none when it is empty or not a number.
std::optional<double> lireDecimal(const QString& texte);
std::optional<int> lireEntier(const QString& texte);
