#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;

class QBoxLayout;
class QLabel;
class QPushButton;

// What a list shows when its load failed, the same on every screen: "Chargement impossible."
// with the error's own text under it as plain text (and in its tooltip) and a "Réessayer"
// button that runs the load again. A list that is empty for real keeps its own empty text:
// this state is only for a read that could not be made.
//
// It is the failure page of `PageListe`; a list of another kind (a table, a card list, a
// combo filled from the base, a chart) puts it over itself with `sur` and shows it from its
// load's failure:
//
//     echec_ = EchecChargement::sur(table_, [this] { charger(); });
//     echec_->cacher(); // a load starts: its wait shows
//     lancerTache(this, travail, [this](…) { … },
//                 [this](const QString& m) { echec_->montrer(m); });
//
// Over a low widget (a combo, one line) it lays itself out on one line, the error in its
// tooltip only.
class EchecChargement : public QWidget {
    Q_OBJECT

public:
    explicit EchecChargement(QWidget* parent = nullptr);

    // A veil over `couvert`, hidden until `montrer`; it follows the place and size of
    // `couvert`, is hidden with it and hides what is under it while shown.
    static EchecChargement* sur(QWidget* couvert, std::function<void()> relance);

    // A detail pane whose read failed: the state ("echecDetail") added to `disposition` in
    // place of the detail, with the error's text; never a detail without lines.
    static EchecChargement* dansDetail(QBoxLayout* disposition, QWidget* parent, const QString& detail,
                                       std::function<void()> relance);

    // What "Réessayer" runs (hiding the veil first when it is one).
    void setRelance(std::function<void()> relance);
    void setDetail(const QString& detail);
    QString detail() const;

    // The veil over its widget: shown with the error's text, or hidden.
    void montrer(const QString& detail);
    void cacher();

    // The figures of the list it stands for (its counts and totals, or the widgets that hold
    // them): none was read, so they are hidden while the failure is (`montrer` to `cacher`,
    // or `masquerChiffres` for a page that shows it otherwise) and shown again after.
    void setChiffres(const QList<QWidget*>& chiffres);
    void masquerChiffres(bool masquer);

    QPushButton* boutonReessayer() const { return bouton_; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;
    void paintEvent(QPaintEvent* evenement) override;

private:
    void adapter();
    void placer();

    QBoxLayout* disposition_;
    QLabel* titre_;
    QLabel* detail_;
    QPushButton* bouton_;
    std::function<void()> relance_;
    QList<QPointer<QWidget>> chiffres_;
    QList<QPointer<QWidget>> chiffresMasques_; // those it hid, shown again after the failure
    bool voile_ = false;
    bool montre_ = false;              // a veil asked to show (while what it covers is shown)
    QPointer<QWidget> couvert_;
};
