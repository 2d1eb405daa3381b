#pragma once

#include <QLineEdit>

// The barcode field of the sale screens: a scanner types the code and Enter into it.
// Submitting hands the text over; a clear button shows while it holds text.
class ChampCodeBarre : public QLineEdit {
    Q_OBJECT

public:
    explicit ChampCodeBarre(QWidget* parent = nullptr);

Q_SIGNALS:
    void codeSoumis(const QString& code);
};
