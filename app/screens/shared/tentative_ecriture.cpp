#include "screens/shared/tentative_ecriture.h"

#include "screens/shared/dialogue_confirmation.h"
#include "services/jeton_operation.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

QString TentativeEcriture::commencer(const QByteArray& signature)
{
    if (!inconnue_ && (jeton_.isEmpty() || signature != signature_)) {
        jeton_ = JetonOperation::nouveau();
        signature_ = signature;
    }
    etat_ = Etat::Enregistrement;
    return jeton_;
}

void TentativeEcriture::reussir()
{
    etat_ = Etat::Saisie;
    inconnue_ = false;
    jeton_.clear();
    signature_.clear();
}

void TentativeEcriture::echouer() { etat_ = inconnue_ ? Etat::IssueInconnue : Etat::Saisie; }

void TentativeEcriture::issueInconnue()
{
    inconnue_ = true;
    etat_ = Etat::IssueInconnue;
}

void TentativeEcriture::abandonner() { reussir(); }

void proposerIssueInconnue(QWidget* parent, const QString& titre, const QString& message,
                           std::function<void()> reessayer, std::function<void()> abandonner)
{
    if (!parent) return;
    auto* boite = new QMessageBox(QMessageBox::Warning, titre, message, QMessageBox::NoButton, parent);
    boite->setObjectName(QStringLiteral("dialogueIssueInconnue"));
    boite->setTextFormat(Qt::PlainText);
    boite->setWindowModality(Qt::WindowModal);
    boite->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* abandon = boite->addButton(QStringLiteral("Abandonner"), QMessageBox::RejectRole);
    QPushButton* retry = boite->addButton(QStringLiteral("Réessayer"), QMessageBox::AcceptRole);
    abandon->setObjectName(QStringLiteral("boutonAbandonner"));
    retry->setObjectName(QStringLiteral("boutonReessayer"));
    boite->setDefaultButton(retry);
    QPointer<QWidget> p(parent);
    QObject::connect(boite, &QMessageBox::finished, parent,
                     [p, boite, retry, titre, message, reessayer, abandonner](int) {
                         if (!p) return;
                         if (boite->clickedButton() == retry) {
                             reessayer();
                             return;
                         }
                         demanderConfirmation(
                             p, QStringLiteral("Abandonner"),
                             QStringLiteral("L'opération a peut-être été enregistrée. L'abandonner sans le savoir ?"),
                             QStringLiteral("Abandonner"),
                             [p, titre, message, reessayer, abandonner](bool oui) {
                                 if (!p) return;
                                 if (oui) abandonner();
                                 else proposerIssueInconnue(p, titre, message, reessayer, abandonner);
                             },
                             true);
                     });
    boite->open();
}
