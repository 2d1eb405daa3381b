#include "core/utils/lecteur_csv.h"

#include "core/utils/erreur.h"

#include <QStringDecoder>

namespace LecteurCsv {

QList<QStringList> lire(const QByteArray& octets, QChar separateur)
{
    if (separateur == u'"' || separateur == u'\r' || separateur == u'\n')
        throw Erreur(QStringLiteral("séparateur invalide"));

    // Strict decoding: the decoder marks any invalid sequence (a one-byte code page's accented
    // letters among them) instead of guessing, and the whole file is refused.
    QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texte = decodeur.decode(octets);
    if (decodeur.hasError()) throw Erreur(QStringLiteral("le fichier n'est pas encodé en UTF-8"));
    if (texte.startsWith(QChar(0xFEFF))) texte.remove(0, 1);

    QList<QStringList> lignes;
    QStringList courante;
    QString valeur;
    bool guillemets = false;
    // Whether the record being read has begun: the end of the text after a last line break
    // adds no empty record.
    bool enCours = false;
    const qsizetype n = texte.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texte.at(i);
        if (guillemets) {
            if (c == u'"') {
                if (i + 1 < n && texte.at(i + 1) == u'"') {
                    valeur.append(u'"');
                    ++i;
                } else {
                    guillemets = false;
                }
            } else {
                valeur.append(c);
            }
            continue;
        }
        if (c == u'"') {
            guillemets = true;
            enCours = true;
        } else if (c == separateur) {
            courante.append(valeur);
            valeur.clear();
            enCours = true;
        } else if (c == u'\n' || (c == u'\r' && i + 1 < n && texte.at(i + 1) == u'\n')) {
            if (c == u'\r') ++i;
            courante.append(valeur);
            lignes.append(courante);
            courante.clear();
            valeur.clear();
            enCours = false;
        } else {
            valeur.append(c);
            enCours = true;
        }
    }
    if (guillemets) throw Erreur(QStringLiteral("guillemet non refermé en fin de fichier"));
    if (enCours) {
        courante.append(valeur);
        lignes.append(courante);
    }
    return lignes;
}

} // namespace LecteurCsv
