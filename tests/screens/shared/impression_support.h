#pragma once

#include "services/peripheriques/transports_impression.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPdfDocument>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// Runs the event loop until `condition` holds or `ms` pass; answers whether it holds.
inline bool attendre(const std::function<bool()>& condition, int ms = 10'000)
{
    QDeadlineTimer limite(ms);
    while (!condition()) {
        if (limite.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Print and save dialogs that answer at once and remember what they were given.
struct DialoguesFaux : DialoguesDocument {
    struct Appel {
        QByteArray pdf;
        QString nom;
    };
    QList<Appel> impressions;
    QList<Appel> enregistrements;
    std::optional<QString> reponse;

    void imprimer(QWidget*, const QByteArray& pdf, const QString& nomTravail, Fin fini) override
    {
        impressions.append({pdf, nomTravail});
        fini(reponse);
    }
    void enregistrer(QWidget*, const QByteArray& pdf, const QString& nomFichier, Fin fini) override
    {
        enregistrements.append({pdf, nomFichier});
        fini(reponse);
    }
};

// The pages of a PDF in points, read with QtPdf.
inline QList<QSizeF> pagesPdf(const QByteArray& pdf)
{
    QBuffer tampon;
    tampon.setData(pdf);
    tampon.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&tampon);
    QList<QSizeF> pages;
    for (int i = 0; i < document.pageCount(); ++i)
        pages.append(document.pagePointSize(i));
    return pages;
}

// The first visible dialog of `T` whose object name is `nom` (any when empty).
template <class T>
T* dialogueOuvert(const QString& nom = QString())
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible() && (nom.isEmpty() || d->objectName() == nom))
            return d;
    return nullptr;
}
