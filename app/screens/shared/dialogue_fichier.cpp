#include "screens/shared/dialogue_fichier.h"

#include "core/utils/formatters.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The dialog's file model seen through it: the size, type and date columns written in French
// (the toolkit writes them in the system's language: "Folder", "17 Dec 2026").
class FichiersEnFrancais : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* fichiers = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !fichiers || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            if (fichiers->isDir(source)) return QString();
            return QLocale().formattedDataSize(fichiers->size(source), 1, QLocale::DataSizeTraditionalFormat);
        case 2:
            if (fichiers->isDir(source)) return QStringLiteral("Dossier");
            break;
        case 3: return Formatters::dateHeure(fichiers->lastModified(source));
        default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void preparerDialogueFichier(QFileDialog* dialogue)
{
    dialogue->setOption(QFileDialog::DontUseNativeDialog);
    dialogue->setProxyModel(new FichiersEnFrancais(dialogue));
}
