#pragma once

#include "models/caisse_arret_data.h"
#include "screens/caisse/arret_impression.h"

#include <QColor>
#include <QDialog>

#include <memory>
#include <optional>

struct ServicesApplication;
class CaisseService;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The closing of a locked till: the expected amounts, the three counts with their gaps
// shown as they are typed, the remark, and the recording. On success it tells the backup
// service, emits `enregistre` with what the printouts need, and closes; on failure it stays
// open with what was typed.
class DialogueArret : public QDialog {
    Q_OBJECT

public:
    DialogueArret(const CaisseArretData& donnees, std::shared_ptr<CaisseService> service, int caisseId,
                  const QString& nomCaisse, ServicesApplication& services, QWidget* parent = nullptr);

    // Gap of a count row: none while its field is empty.
    std::optional<double> ecartEspeces() const;
    std::optional<double> ecartMobile() const;
    std::optional<double> ecartCarte() const;
    bool enregistrement() const { return enregistrement_; }

    void confirmer();

    // Text of a gap, "+" in front when it is 0 or more in whole francs, and its colour: green
    // then, red below (-0.4 reads "+0 FCFA", in green, as the closing's printouts have it).
    static QString texteEcart(double ecart);
    static QColor couleurEcart(double ecart);

signals:
    void enregistre(const ArretAImprimer& arret);

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* evenement) override;

private:
    struct LigneComptage {
        QLineEdit* champ = nullptr;
        QLabel* ecart = nullptr;
        double attendu = 0;
        QWidget* ligne = nullptr;
    };
    QWidget* construireLigne(LigneComptage& ligne, const QString& libelle, double attendu, const char* nom);
    void majEcarts();
    std::optional<double> ecart(const LigneComptage& ligne) const;

    CaisseArretData donnees_;
    std::shared_ptr<CaisseService> service_;
    int caisseId_;
    QString nomCaisse_;
    ServicesApplication& services_;
    LigneComptage especes_;
    LigneComptage mobile_;
    LigneComptage carte_;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* enregistrer_ = nullptr;
    bool enregistrement_ = false;
};
