#pragma once

#include "models/arret_historique.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// One stored closing in full: its period, the system figures by means of payment, money in
// and out, the counts with their gaps, and its notes; "Réimprimer" and, when `modifier` is
// given, "Modifier" close it and then run their action.
class DialogueDetailArret : public QDialog {
    Q_OBJECT

public:
    DialogueDetailArret(const ArretHistorique& arret, std::function<void()> reimprimer,
                        std::function<void()> modifier, QWidget* parent = nullptr);
};

// The correction of a closing's counts and notes. The amounts take decimals ("12 500",
// "12500,50"); an empty field counts as 0; letters or a negative amount are refused on the
// field, so that a mistyped amount never wipes a count.
class DialogueModifierArret : public QDialog {
    Q_OBJECT

public:
    struct Correction {
        double cntEspeces = 0;
        double cntMobile = 0;
        double cntCarte = 0;
        QString notes;
    };

    explicit DialogueModifierArret(const ArretHistorique& arret, QWidget* parent = nullptr);

    // The values typed, once "Enregistrer" accepted them.
    const std::optional<Correction>& correction() const { return correction_; }
    void enregistrer();

    // A stored amount as the field first shows it: 12500, or 12500.5.
    static QString texteInitial(double montant);
    // The amount typed: none when it is not a number or is negative; an empty text is 0.
    static std::optional<double> lire(const QString& texte);

private:
    struct Champ {
        QLineEdit* champ = nullptr;
        QLabel* info = nullptr;
        QLabel* erreur = nullptr;
        double attendu = 0;
    };
    void majInfo(Champ& champ);

    ArretHistorique arret_;
    Champ especes_;
    Champ mobile_;
    Champ carte_;
    QPlainTextEdit* notes_ = nullptr;
    std::optional<Correction> correction_;
};
