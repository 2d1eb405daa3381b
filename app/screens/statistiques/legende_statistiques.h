#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QLabel;

// The glossary of the statistics' terms: a panel that opens and closes on its header line,
// closed when made. Its texts are fixed.
class LegendeStatistiques : public QWidget {
    Q_OBJECT

public:
    explicit LegendeStatistiques(QWidget* parent = nullptr);
    ~LegendeStatistiques() override;

    // The thirteen terms with their definitions, in the order shown.
    static const QList<QPair<QString, QString>>& termes();

    bool estOuvert() const { return ouvert_; }
    // What a tap on the header line does: opens a closed panel, closes an open one.
    void basculer();

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void appliquerEtat();

    bool ouvert_ = false;
    QWidget* entete_ = nullptr;
    QLabel* chevron_ = nullptr;
    QWidget* corps_ = nullptr;
};
