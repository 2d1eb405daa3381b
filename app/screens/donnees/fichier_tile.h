#pragma once

#include <QDateTime>
#include <QFileInfoList>
#include <QFrame>
#include <QList>
#include <QString>

class QCheckBox;

namespace Donnees {

// One backup file as the data tabs show it, read from the disk on a worker thread: the GUI
// thread never looks at the disk.
struct FichierSauvegarde {
    QString chemin;
    QDateTime modifie;
    qint64 taille = 0;

    bool operator==(const FichierSauvegarde&) const = default;
};

// The details of a listed file (QFileInfo's cached ones when the listing filled them).
QList<FichierSauvegarde> lireFichiers(const QFileInfoList& fichiers);

// A size in bytes: "1023 o", "1.5 Ko", "1.0 Mo" (a point, one decimal rounded).
QString _formatTaille(qint64 octets);
// The last part of a path, after its last '/' or '\' (the whole text when it holds none).
QString _nomFichier(const QString& chemin);

} // namespace Donnees

// The row of one backup file in the backup tab (a check box and a delete button) or the
// restore tab (a restore button): a clock for the automatic files ("_auto" in the name), a
// document otherwise, the name, then the time and the size.
class FichierTile : public QFrame {
    Q_OBJECT

public:
    FichierTile(const Donnees::FichierSauvegarde& fichier, bool modeRestauration, bool selectionne,
                QWidget* parent = nullptr);

    const Donnees::FichierSauvegarde& fichier() const { return fichier_; }
    bool automatique() const; // the clock icon
    bool selectionne() const { return selectionne_; }
    void setSelectionne(bool selectionne);

signals:
    void basculer();  // the row or its check box was tapped (backup tab)
    void supprimer(); // the delete button
    void restaurer(); // the restore button

protected:
    void mousePressEvent(QMouseEvent* evenement) override;

private:
    void _majFond();

    Donnees::FichierSauvegarde fichier_;
    bool modeRestauration_;
    bool selectionne_;
    QCheckBox* case_ = nullptr;
};

// "Disponible uniquement sur le poste serveur (MariaDB installé).": first in the backup and
// restore tabs when this PC does not serve the database.
class BanniereServeurRequis : public QFrame {
    Q_OBJECT

public:
    explicit BanniereServeurRequis(QWidget* parent = nullptr);
};
