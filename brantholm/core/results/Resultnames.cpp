/*
 * Gives each hole of an open survey its own result file stem. Claim keeps every stem it has handed
 * out, case-folded and keyed by folder, and numbers a repeated stem. The free function claims a
 * stem and passes it to the overload that sets the grid's file names.
 */
#include "brantholm/core/results/Resultnames.h"

#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultgrid.h"
#include "lib/common/Dialogs.h"

#include <QDir>

QString TResultFileNames::Claim(const QString &dataDirectory, const QString &holeName, bool quiet)
{
    // Names that differ only in case are one file where the file system
    // ignores case: they are taken as the same name everywhere.
    const QString folder = QDir::cleanPath(dataDirectory) + QLatin1Char('/');
    const QString stem = SafeFileStem(holeName);
    QString chosen = stem;
    // Example: a second "A" in the same folder becomes "A_2" and a third becomes "A_3"; the stem
    // is cut so that the suffix stays within the limits.
    for (int number = 2; Used.contains(folder + chosen.toCaseFolded()); ++number) {
        const QString suffix = QStringLiteral("_%1").arg(number);
        chosen = CutFileStem(stem, MAX_FILE_STEM - suffix.size(), MAX_FILE_STEM_BYTES - suffix.size()) + suffix;
    }
    // The chosen stem is recorded so that later claims avoid it.
    Used.insert(folder + chosen.toCaseFolded());
    if (chosen != stem)
        ShowWarning(QStringLiteral("The result files of hole \"%1\" are named %2 (.txt, .csv): another hole of this "
                                   "survey already uses the name %3.")
                        .arg(holeName, chosen, stem),
                    quiet);
    return chosen;
}

void vSetResultFileNames(TResultGrid &grid, const QString &dataDirectory, const QString &holeName,
                         TResultFileNames &names, bool quiet)
{
    vSetResultFileNames(grid, dataDirectory, names.Claim(dataDirectory, holeName, quiet));
}
