// Fuzzing the path the spreadsheet export takes with an existing workbook:
// our own reader's check that it is a workbook at all, then the merge of a
// results sheet into it (which either keeps every other record exactly or
// refuses). What the merge writes must pass the check again. Nothing may
// crash or hang.
#include "FuzzFiles.h"
#include "platform/XlsFormat.h"
#include "platform/XlsWriter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("Existing.xls"), data, size);
    QByteArray workbook;
    if (!platform::LoadXlsWorkbook(path, workbook))
        return 0;
    const platform::XlsSheet results{QStringLiteral("Gyro Data"), {{0, 0, QStringLiteral("Depth")}, {1, 0, 12.5}}};
    QString refusal;
    const QByteArray merged = platform::MergeXlsSheet(workbook, results, &refusal);
    if (!merged.isEmpty() && !platform::xls::CheckWorkbook(merged, &refusal))
        std::abort();
    return 0;
}
