#pragma once

#include <QWidget>

// Watches, around the main screen's pages, for access requests of new PCs and offers to
// answer them. It shows its content unchanged; this version watches nothing yet.
class DemandesAccesVeilleur : public QWidget {
    Q_OBJECT

public:
    explicit DemandesAccesVeilleur(QWidget* parent = nullptr);
    // The content shown, filling the watcher (owned by it).
    void setContenu(QWidget* contenu);
    QWidget* contenu() const { return contenu_; }

private:
    QWidget* contenu_ = nullptr;
};
