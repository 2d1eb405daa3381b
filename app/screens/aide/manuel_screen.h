#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

// One section of the user manual: its title and its text in Markdown.
struct ManuelSection {
    QString titre;
    QString corps;
};

// The built-in user manual: its sections as cards that open and close, and a search field
// that keeps the sections whose title or text holds what is typed.
class ManuelScreen : public QWidget {
    Q_OBJECT

public:
    explicit ManuelScreen(QWidget* parent = nullptr);

    // The manual, compiled into the program, in reading order.
    static const QList<ManuelSection>& sections();
    // The sections to show for `requete`: all when it is blank; otherwise those whose title
    // or Markdown text holds it, case ignored (the query is not trimmed).
    static QList<ManuelSection> _sectionsFiltrees(const QList<ManuelSection>& sections, const QString& requete);
    // The HTML of a section's text: Markdown rendered, level-3 headings bold in dark blue.
    static QString rendreCorps(const QString& markdown, bool sombre);

    QLineEdit* champRecherche() const { return recherche_; }
    // The titles of the cards shown, in order.
    QStringList titresAffiches() const;
    bool carteOuverte(const QString& titre) const;
    void basculerCarte(const QString& titre);

private:
    void appliquerRequete(const QString& requete);

    QLineEdit* recherche_;
    QAction* effacer_;
    QLabel* aucunResultat_;
    QList<QWidget*> cartes_; // one per section, in order
};
