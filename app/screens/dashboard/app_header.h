#pragma once

#include <QWidget>

#include <functional>

class MenuUtilisateur;
class QLabel;
class QToolButton;

// The top bar of narrow windows: the menu button that opens the side bar, the current group's
// title (cut with an ellipsis), the theme switch, the bell and the user menu.
class AppHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int hauteur = 64;

    AppHeader(const QString& titre, std::function<void()> basculerTheme, bool sombre,
              std::function<void()> ouvrirMenu, QWidget* parent = nullptr);

    void setTitre(const QString& titre);
    QString titre() const { return titre_; }
    // The title as it is drawn in the width it has (ends with "…" when cut).
    QString titreAffiche() const;
    void setSombre(bool sombre);
    MenuUtilisateur* menuUtilisateur() const { return menuUtilisateur_; }

Q_SIGNALS:
    void changerMotDePasseDemande();
    void deconnexionDemandee();

protected:
    void paintEvent(QPaintEvent* evenement) override;
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void majCouleurs();
    void majTitre();

    QString titre_;
    bool sombre_;
    QToolButton* menu_;
    QLabel* libelle_;
    QToolButton* theme_;
    QToolButton* cloche_;
    MenuUtilisateur* menuUtilisateur_;
};
