#pragma once

// Fakes of the printing side of the queue: tickets and A4/A5 documents recorded instead of
// printed, a system printer list and its jobs, both able to refuse or to hold a print.

#include "services/peripheriques/impression_auto_service.h"

#include <QMutex>
#include <QSemaphore>
#include <QSet>

#include <memory>

struct ImprimantesFausses {
    QMutex verrou;
    QStringList imprimes;     // "<type> <document id>", in print order
    QSet<int> ventesEnPanne;  // sale tickets that fail
    QSemaphore* retenue = nullptr; // when set, each ticket waits for one release

    std::optional<QString> imprimer(const QString& type, int id)
    {
        if (retenue) retenue->acquire();
        QMutexLocker l(&verrou);
        if (type == QStringLiteral("ticket_vente") && ventesEnPanne.contains(id))
            return QStringLiteral("Imprimante ticket hors ligne");
        imprimes << QStringLiteral("%1 %2").arg(type).arg(id);
        return std::nullopt;
    }
    QStringList liste()
    {
        QMutexLocker l(&verrou);
        return imprimes;
    }
};

struct PontFaux : PontImpression {
    struct Travail {
        QString imprimante;
        QByteArray pdf;
        QString titre;
    };
    QMutex verrou;
    QStringList liste{QStringLiteral("Bureau"), QStringLiteral("Comptoir")};
    QList<Travail> travaux;
    std::optional<EchecTravailSysteme> refus;

    QStringList imprimantes() override
    {
        QMutexLocker l(&verrou);
        return liste;
    }
    void imprimerPdf(const QString& imprimante, const QByteArray& pdf, const QString& titre, int) override
    {
        QMutexLocker l(&verrou);
        if (refus) throw *refus;
        travaux.append({imprimante, pdf, titre});
    }
    void envoyerBrut(const QString&, const QByteArray&, const QString&, int) override {}
};

// Every document recorded in `f`; A4/A5 documents as small PDFs through `pont`.
inline ImprimantesFileImpression imprimantesFausses(std::shared_ptr<ImprimantesFausses> f,
                                                    std::shared_ptr<PontFaux> pont,
                                                    std::shared_ptr<TicketPrinterConfig> reglages = {})
{
    if (!reglages) reglages = std::make_shared<TicketPrinterConfig>();
    ImprimantesFileImpression i;
    i.reglages = [reglages] { return std::shared_ptr<const TicketPrinterConfig>(reglages); };
    i.ticketVente = [f](const RecuVenteData& r) { return f->imprimer(QStringLiteral("ticket_vente"), r.folioId); };
    i.ticketAvoir = [f](const Avoir& a, const ConfigCave&) { return f->imprimer(QStringLiteral("avoir"), a.id); };
    i.ticketArret = [f](const ArretCaisseTicketData&, const ConfigCave&) {
        return f->imprimer(QStringLiteral("arret_caisse_ticket"), 0);
    };
    i.facture = [f](const RecuVenteData& r) {
        (void)f->imprimer(QStringLiteral("facture_a4a5"), r.folioId);
        return QByteArray("%PDF-facture");
    };
    i.pageArret = [f](const ArretHistorique& a, const ConfigCave&, bool) {
        (void)f->imprimer(QStringLiteral("arret_caisse_pdf"), a.id);
        return QByteArray("%PDF-arret");
    };
    i.pont = [pont] { return std::shared_ptr<PontImpression>(pont); };
    return i;
}
