// The theme names its colours.
const QColor primaire(0x1A3A5C);
const QString feuille = QStringLiteral("QPushButton { color: white; background: #1A3A5C; }");
