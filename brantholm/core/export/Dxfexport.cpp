/*
 * Builds the text of an R12 DXF drawing of a hole's survey line and writes it to the hole's ".dxf"
 * file. TGroups accumulates the code/value pairs in CR LF lines. BuildDxf emits the header, the
 * layer table, the polyline of visible rows' coordinates and the optional label. ExportDxf first
 * checks a user layer name, then asks before overwriting, and only then builds and writes the file
 * through a replacing file that is committed at the end.
 */
#include "brantholm/core/export/Dxfexport.h"

#include "brantholm/core/results/Printformat.h"
#include "brantholm/core/results/Resultcolumns.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultgrid.h"
#include "lib/common/Dialogs.h"
#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <cstring>

namespace {

const QByteArray kSurveyLayer = QByteArrayLiteral("TARNWICK_SURVEY");
const QByteArray kTextLayer = QByteArrayLiteral("TARNWICK_TEXT");
// The longest layer name an R12 drawing (AC1009) holds.
constexpr qsizetype kR12LayerNameLength = 31;

// A value in the code page without control characters: a line break inside
// a value would end the group early and break every group after it.
QByteArray DxfText(const QString &text)
{
    QByteArray out = platform::ToCp1252(text);
    // Bytes below 0x20 and 0x7F are dropped after conversion, so tabs and line breaks disappear
    // rather than being replaced.
    out.removeIf([](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    return out;
}

class TGroups {
public:
    // Each group is two CR LF lines: the group code as a decimal number, then the value.
    void Add(int code, const QByteArray &value)
    {
        platform::AppendCrLfLine(Out, QByteArray::number(code));
        platform::AppendCrLfLine(Out, value);
    }
    void Add(int code, const char *value) { Add(code, QByteArray(value)); }
    void AddInteger(int code, int value) { Add(code, QByteArray::number(value)); }
    // "%lf" prints six decimals, so coordinates are written to a millionth of a drawing unit.
    void AddReal(int code, double value) { Add(code, PrintDouble("%lf", value)); }
    // The last group: no line end after its value.
    QByteArray Finish(int code, const char *value)
    {
        platform::AppendCrLfLine(Out, QByteArray::number(code));
        Out.append(value);
        return Out;
    }

private:
    QByteArray Out;
};

void AddLayer(TGroups &g, const QByteArray &name, int colour)
{
    g.Add(0, "LAYER");
    g.Add(2, name);
    g.AddInteger(70, 0);
    g.AddInteger(62, colour);
    g.Add(6, "BYLAYER");
}

} // namespace

double DxfLengthFactor(bool feet, double depthFactor)
{
    // With a grid in metres (depthFactor 1) and feet wanted, this gives 3.2808…; with a grid in
    // feet (depthFactor 3.2808…) and feet wanted, it gives 1.
    return (feet ? FEET_PER_METRE : 1.0) / depthFactor;
}

QString DxfLabel(const QString &holeName, bool magnetic)
{
    return holeName + (magnetic ? QStringLiteral(" (mag)") : QStringLiteral(" (gyro)"));
}

QString DxfLayerRefusedCharacters(const QString &layer)
{
    static const QString kRefused = QStringLiteral("\",;<>/\\:?*|='`\u2018\u2019\u201C\u201D");
    QString found;
    // The name is walked by code point, so a character outside the basic plane is judged and
    // reported as one character.
    for (const char32_t c : layer.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        // Control characters are skipped because DxfText drops them, and a character already found
        // is not listed again.
        if (c < 0x20 || c == 0x7F || found.contains(character))
            continue;
        // A literal '?' is already in the refused list, so the code page test only catches
        // characters the code page cannot map.
        if (kRefused.contains(character) || platform::ToCp1252(character) == QByteArrayLiteral("?"))
            found += character;
    }
    return found;
}

QByteArray BuildDxf(const TResultGrid &grid, const QString &holeName, const TDxfOptions &options)
{
    QByteArray userLayer = DxfText(options.Layer);
    // A name that converts to nothing, whether empty or all control characters, falls back to
    // layer "0".
    if (userLayer.isEmpty())
        userLayer = QByteArrayLiteral("0");
    const QByteArray &lineLayer = options.UserLayer ? userLayer : kSurveyLayer;
    const QByteArray &textLayer = options.UserLayer ? userLayer : kTextLayer;

    TGroups g;
    g.Add(0, "SECTION");
    g.Add(2, "HEADER");
    g.Add(9, "$ACADVER");
    g.Add(1, "AC1009");
    g.Add(0, "ENDSEC");

    g.Add(0, "SECTION");
    g.Add(2, "TABLES");
    g.Add(0, "TABLE");
    g.Add(2, "LAYER");
    // The table's entry count matches the layers added below: one for the user's layer, two for
    // the fixed pair.
    g.AddInteger(70, options.UserLayer ? 1 : 2);
    AddLayer(g, lineLayer, options.LineColour);
    if (!options.UserLayer)
        AddLayer(g, textLayer, options.TextColour);
    g.Add(0, "ENDTAB");
    g.Add(0, "ENDSEC");

    g.Add(0, "SECTION");
    g.Add(2, "ENTITIES");
    g.Add(0, "POLYLINE");
    g.Add(8, lineLayer);
    g.AddInteger(66, 1);
    // In DXF, flag 8 marks the polyline as three-dimensional, and 66 = 1 says vertices follow
    // until SEQEND.
    g.AddInteger(70, 8);

    // East, north and elevation are read from three consecutive columns starting at `east`.
    const int east = options.Magnetic ? COL_MAG_EAST : COL_GYRO_EAST;
    bool anyVertex = false;
    double first[3] = {0, 0, 0};
    for (int r = 0; r < grid.RowCount(); ++r) {
        if (grid.RowHidden(r))
            continue;
        const auto &cells = grid.Row(r).Cells;
        const TResultCell *xyz[3] = {&cells[static_cast<size_t>(east)], &cells[static_cast<size_t>(east + 1)],
                                     &cells[static_cast<size_t>(east + 2)]};
        // A row without coordinates (N/A, empty) leaves the line to join its neighbours.
        if (!xyz[0]->IsNumber() || !xyz[1]->IsNumber() || !xyz[2]->IsNumber())
            continue;
        double point[3];
        for (int i = 0; i < 3; ++i)
            point[i] = xyz[i]->Value * options.LengthFactor;
        g.Add(0, "VERTEX");
        g.Add(8, lineLayer);
        g.AddReal(10, point[0]);
        g.AddReal(20, point[1]);
        g.AddReal(30, point[2]);
        // Flag 32 marks a vertex of a three-dimensional polyline.
        g.AddInteger(70, 32);
        // Only the first written vertex is copied, which places the label at the top of the
        // visible survey.
        if (!anyVertex)
            std::copy(point, point + 3, first);
        anyVertex = true;
    }
    g.Add(0, "SEQEND");

    // The label needs a vertex to stand at, so a grid with no numeric row gets no TEXT entity.
    if (options.IncludeName && anyVertex) {
        g.Add(0, "TEXT");
        g.Add(8, textLayer);
        g.AddReal(10, first[0]);
        g.AddReal(20, first[1]);
        g.AddReal(30, first[2]);
        g.AddReal(40, options.TextHeight);
        g.Add(1, DxfText(DxfLabel(holeName, options.Magnetic)));
        g.AddInteger(50, 0);
    }
    g.Add(0, "ENDSEC");
    return g.Finish(0, "EOF");
}

QString DxfFileName(const QString &dataDirectory, const QString &holeName)
{
    return ResultFilePath(dataDirectory, holeName, QStringLiteral(".dxf"));
}

int ExportDxf(const TResultGrid &grid, const QString &dataDirectory, const QString &holeName,
              const TDxfOptions &options, bool quiet)
{
    try {
        // Only a user layer is checked. This test runs before anything is asked or opened.
        if (const QString refused = options.UserLayer ? DxfLayerRefusedCharacters(options.Layer) : QString();
            !refused.isEmpty()) {
            QStringList characters;
            for (const char32_t c : refused.toUcs4())
                characters.append(QString::fromUcs4(&c, 1));
            ShowError(QStringLiteral("The layer name \"") + options.Layer +
                          QStringLiteral("\" cannot be used: a DXF layer name cannot hold ") +
                          characters.join(QLatin1Char(' ')) +
                          QStringLiteral(" (DXF programs refuse the drawing). Choose another layer name; nothing "
                                         "was written."),
                      quiet);
            return SAVE_LAYER_REFUSED;
        }
        // A name of blanks names no layer; a longer one than R12 holds is cut
        // or refused by the programs that read the drawing. An empty one is
        // the default layer "0".
        if (const QByteArray written = DxfText(options.Layer); options.UserLayer && !options.Layer.isEmpty()) {
            QString problem;
            // A name of only blanks, such as "   ", trims to empty and is refused.
            if (written.trimmed().isEmpty())
                problem = QStringLiteral("a DXF layer name cannot be blank");
            else if (written.size() > kR12LayerNameLength)
                problem = QStringLiteral("R12 layer names: at most %1 characters, this one has %2")
                              .arg(kR12LayerNameLength)
                              .arg(written.size());
            if (!problem.isEmpty()) {
                ShowError(QStringLiteral("The layer name \"") + options.Layer + QStringLiteral("\" cannot be used: ")
                              + problem + QStringLiteral(". Choose another layer name; nothing was written."),
                          quiet);
                return SAVE_LAYER_REFUSED;
            }
        }
        const QString path = DxfFileName(dataDirectory, holeName);
        if (!path.isEmpty() && platform::FileExists(path) &&
            !ConfirmYesNo(QStringLiteral("Output data file ") + path + QStringLiteral(" already exists. OK to overwrite?"),
                          nullptr, QString(), false, quiet)) {
            ShowInformation(QStringLiteral("Data not saved!"), nullptr, QString(), quiet);
            return SAVE_DECLINED;
        }
        // The reason goes into the box, as it does for the result files.
        platform::ReplacingFile file(path);
        if (path.isEmpty() || !file.Create()) {
            ShowErrorAt(QStringLiteral("Could not open result data file ") + path + QStringLiteral(": ") +
                            (path.isEmpty() ? QStringLiteral("the hole's name gives no file name") : file.Reason()),
                        QStringLiteral(__FILE_NAME__), __LINE__, quiet);
            return SAVE_OPEN_FAILED;
        }
        // WriteWhole returns an errno value, hence strerror below. A failed write or commit leaves
        // any existing file in place.
        const int error = platform::WriteWhole(file.handle(), BuildDxf(grid, holeName, options));
        if (error != 0 || !file.Commit()) {
            ShowErrorAt(QStringLiteral("Error writing to result data file ") + path + QStringLiteral(": ") +
                            (error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.Reason()),
                        QStringLiteral(__FILE_NAME__), __LINE__, quiet);
            return SAVE_WRITE_FAILED;
        }
        return SAVE_OK;
    }
    VORTREL_CATCH("TExportDXFForm", return -1)
}
