#pragma once

// How GoogleTest prints Qt's values in a failed check: the text itself, not a list of
// "2-byte object <4C-00>". Every test file sees these printers (tests/CMakeLists.txt puts
// this header in front of each one, or in the precompiled header when there is one); they
// are found by argument-dependent lookup, so they live in Qt's namespace, the global one.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& texte, std::ostream* sortie)
{
    if (texte.isNull()) {
        *sortie << "QString()";
        return;
    }
    *sortie << '"' << texte.toStdString() << '"';
}

inline void PrintTo(const QByteArray& octets, std::ostream* sortie)
{
    // Printable ASCII as it is, anything else as \xNN, so that a binary frame stays readable.
    *sortie << "b\"";
    for (const char c : octets) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '"' || u == '\\') {
            *sortie << '\\' << c;
        } else if (u >= 0x20 && u < 0x7f) {
            *sortie << c;
        } else {
            static const char chiffres[] = "0123456789abcdef";
            *sortie << "\\x" << chiffres[u >> 4] << chiffres[u & 0xf];
        }
    }
    *sortie << '"';
}

inline void PrintTo(const QStringList& liste, std::ostream* sortie)
{
    *sortie << '{';
    for (qsizetype i = 0; i < liste.size(); ++i) {
        if (i > 0) *sortie << ", ";
        PrintTo(liste.at(i), sortie);
    }
    *sortie << '}';
}

inline void PrintTo(const QDate& date, std::ostream* sortie)
{
    *sortie << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("QDate(invalide)"));
}

inline void PrintTo(const QTime& heure, std::ostream* sortie)
{
    *sortie << (heure.isValid() ? heure.toString(Qt::ISODateWithMs).toStdString() : std::string("QTime(invalide)"));
}

inline void PrintTo(const QDateTime& moment, std::ostream* sortie)
{
    *sortie << (moment.isValid() ? moment.toString(Qt::ISODateWithMs).toStdString()
                                 : std::string("QDateTime(invalide)"));
}

inline void PrintTo(const QVariant& valeur, std::ostream* sortie)
{
    if (!valeur.isValid()) {
        *sortie << "QVariant()";
        return;
    }
    *sortie << "QVariant(" << valeur.typeName() << ", ";
    if (valeur.isNull()) *sortie << "null";
    else if (valeur.typeId() == QMetaType::QByteArray) PrintTo(valeur.toByteArray(), sortie);
    else if (valeur.canConvert<QString>()) PrintTo(valeur.toString(), sortie);
    else *sortie << '?';
    *sortie << ')';
}
