#pragma once

#include <QFont>
#include <QString>

// The fonts of the PDF documents. `police` is "arial", "times" or "courier" (any other name
// takes "arial"); each row is looked for in order: the Windows face (Arial, Times New
// Roman, Courier New) when installed, else its metric twin of the Liberation family (Sans,
// Serif, Mono), else the face bundled with the program (DejaVu Sans, regular and bold, in
// its resources with its licence; nothing is ever downloaded). A face without a bold style
// gives the next one's bold. Qt's PDF writer embeds the faces it draws with. Safe from any
// thread.
QFont loadPdfFont(const QString& police = QStringLiteral("arial"), bool bold = false);

// The family of the bundled face, registered with the font database at the first call;
// empty when its resources cannot be read.
QString famillePoliceEmbarquee();
