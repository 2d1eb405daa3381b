#pragma once

#include <QDate>
#include <QString>

#include <optional>

class QWidget;

// A day picked in a calendar between `premier` and `dernier`, starting on `initial` (brought
// into that range); none when cancelled. Window-modal; the caller checks that it still
// exists after it returns.
std::optional<QDate> choisirJourStock(QWidget* parent, const QDate& initial, const QDate& premier, const QDate& dernier,
                                      const QString& nomObjet = QStringLiteral("choixJourStock"));
