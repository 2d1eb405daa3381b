#pragma once

#include <QLineEdit>

class QTimer;

// A search field that waits for a pause in typing: `rechercheDemandee` is emitted with the
// trimmed text 300 ms after the last key (at once on Enter), and never twice for the same text.
class ChampRecherche : public QLineEdit {
    Q_OBJECT

public:
    explicit ChampRecherche(QWidget* parent = nullptr, int delaiMs = 300);

Q_SIGNALS:
    void rechercheDemandee(const QString& texte);

private:
    void emettre();

    QTimer* minuterie_;
    QString dernier_;
};
