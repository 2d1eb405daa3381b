#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

// The frequency chips of an automatic backup, wrapping over as many lines as the width
// needs: the local schedule of the backup tab and the online one of its Drive section. The
// chip of the current key is marked; a tap tells its key and leaves the mark to the caller,
// who sets the key that the service answers (none is marked for a key outside the list).
class ChoixIntervalles : public QWidget {
    Q_OBJECT

public:
    // The chips in their order: label and key of the services.
    struct Intervalle {
        const char* libelle;
        const char* cle;
    };
    static const QList<Intervalle>& intervalles();

    explicit ChoixIntervalles(QWidget* parent = nullptr);

    void setCourant(const QString& cle);
    const QString& courant() const { return courant_; }

signals:
    void choisi(const QString& cle);

private:
    QList<QPushButton*> puces_;
    QString courant_;
};
