#pragma once

#include "services/vente/livraison_service.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QMap>

#include <optional>

class ChampRecherche;
class PageListe;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QVBoxLayout;

// "Livrer — Vente <n>": one field per line still short, pre-filled with what remains.
// Closed only by its buttons; `saisies` gives the typed text per line id.
class DialogueLivraison : public QDialog {
    Q_OBJECT

public:
    DialogueLivraison(int folioId, const QList<LigneLivraison>& lignes, QWidget* parent = nullptr);

    QMap<int, QString> saisies() const;
    QLineEdit* champ(int ligneId) const { return champs_.value(ligneId); }

protected:
    void keyPressEvent(QKeyEvent* evenement) override;

private:
    QMap<int, QLineEdit*> champs_;
};

// The deliveries recorded from the day one year before the opening to the end of the
// opening day, newest first, with a client search and the products of the selected one.
class DialogueHistoriqueLivraisons : public QDialog {
    Q_OBJECT

public:
    DialogueHistoriqueLivraisons(LivraisonService service, QWidget* parent = nullptr);

    void charger();
    void selectionner(const LivraisonHistorique& livraison);

    const QList<LivraisonHistorique>& livraisons() const { return livraisons_; }
    const std::optional<LivraisonHistorique>& selection() const { return selection_; }
    const QList<LivraisonHistoriqueLigne>& lignes() const { return lignes_; }
    bool chargement() const;
    bool chargementDetail() const { return chargementDetail_; }
    // The error of the selected delivery's lines when their read failed (the detail shows it).
    const std::optional<QString>& echecDetail() const { return echecDetail_; }
    QDate debut() const { return debut_; }
    QDate fin() const { return fin_; }
    // "-" when neither the user's family name nor the stored agent text is known.
    static QString agent(const LivraisonHistorique& livraison);

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void majListe();
    void majDetail();
    void appliquerDisposition();

    LivraisonService service_;
    QList<LivraisonHistorique> livraisons_;
    std::optional<LivraisonHistorique> selection_;
    QList<LivraisonHistoriqueLigne> lignes_;
    bool chargementDetail_ = false;
    std::optional<QString> echecDetail_;
    quint64 numeroLignes_ = 0;
    QDate debut_;
    QDate fin_;

    ChampRecherche* recherche_ = nullptr;
    PageListe* pile_ = nullptr;
    QTableWidget* table_ = nullptr;
    QListWidget* cartes_ = nullptr;
    QWidget* liste_ = nullptr;
    QWidget* detail_ = nullptr;
    QWidget* barreRetour_ = nullptr;
    QVBoxLayout* contenuDetail_ = nullptr;
};
