/*
 * Builds the barcode field and turns Enter into one signal that carries the text unchanged.
 */
#include "screens/vente/champ_code_barre.h"

ChampCodeBarre::ChampCodeBarre(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("champCodeBarre"));
    setPlaceholderText(QStringLiteral("Scanner…"));
    setClearButtonEnabled(true);
    connect(this, &QLineEdit::returnPressed, this, [this] { Q_EMIT codeSoumis(text()); });
}
