#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QKeyEvent;
class QLineEdit;

// Tells a code typed by a barcode reader from keys typed by hand in a line edit. A reader
// types the whole code and Enter in one burst, a few milliseconds a key; a cashier never
// types four keys that fast. The keys' own timestamps are read (the platform sets them, a test
// sets its own), never a clock. A key without a timestamp, a key held down (auto-repeat) or
// any other key ends the burst. Enter that ends a burst of at least `longueurMin` characters
// which replaced the field's whole text is taken from the field: `codeLu` gets the code and
// the text the field held before, which the caller puts back; any other Enter goes on to the
// field as usual.
class DetecteurScanner : public QObject {
public:
    static constexpr qint64 ecartMaxMs = 50; // between two keys of one burst, Enter included
    static constexpr int longueurMin = 4;

    using CodeLu = std::function<void(const QString& code, const QString& texteAvant)>;

    DetecteurScanner(QLineEdit* champ, CodeLu codeLu);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void interrompre();
    bool suiteDeRafale(const QKeyEvent& touche) const;

    QLineEdit* champ_;
    CodeLu codeLu_;
    QString rafale_;         // the characters of the burst under way
    QString texteAvant_;     // the field's text when it began
    bool remplaceTout_ = false; // it began on an empty field or one whose text was all selected
    quint64 derniere_ = 0;   // timestamp of its last key
};
