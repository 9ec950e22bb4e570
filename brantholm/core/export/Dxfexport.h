#pragma once
// The DXF drawing of a hole's survey line: an AutoCAD release 12 text file
// (8-bit code page, CR LF) holding the layer table, the survey line as one
// three-dimensional polyline through the result grid's coordinates, and the
// hole name as a text at the collar. The coordinates are the numbers the
// grid shows (display units), scaled into the drawing unit.
//
// Layout, one group a code line and a value line:
//   HEADER: $ACADVER AC1009
//   TABLES: LAYER table with TARNWICK_SURVEY (line colour) and TARNWICK_TEXT
//           (label colour), or only the user's layer (line colour)
//   ENTITIES: POLYLINE (66 1, 70 8), one VERTEX (70 32) per visible row whose
//           coordinates are numbers, SEQEND, the TEXT at the first vertex
//   EOF, with no line end after it.
#include <QByteArray>
#include <QString>

class TResultGrid;

inline constexpr double FEET_PER_METRE = 3.280839895013123;

struct TDxfOptions {
    int LineColour = 3; // AutoCAD colour index of the survey line
    int TextColour = 5; // and of the hole label
    // False: the line on TARNWICK_SURVEY, the label on TARNWICK_TEXT. True:
    // both on the user's layer `Layer` ("0" when it holds nothing printable).
    bool UserLayer = false;
    QString Layer;
    bool Magnetic = false; // magnetic instead of gyro coordinates
    bool IncludeName = true;
    double TextHeight = 10.0;
    double LengthFactor = 1.0; // grid coordinates to drawing units
};

// Drawing units per grid unit: metres or feet (`feet`) whatever unit the grid
// shows lengths in (`depthFactor`, grid units per metre).
double DxfLengthFactor(bool feet, double depthFactor);

// The label's text: the hole name and " (gyro)" or " (mag)".
QString DxfLabel(const QString &holeName, bool magnetic);

// The characters of `layer` that a DXF layer name cannot hold, each once in
// the order they come: those DXF readers refuse in a name (" , ; < > / \ : ?
// * | = and the quote marks) and those the drawing's code page has no byte
// for (they would come out as "?"). Control characters are left out of the
// file and are not counted. Empty when the name can be written.
QString DxfLayerRefusedCharacters(const QString &layer);

// The whole file. The label is written only when a vertex was: it stands at
// the first one.
QByteArray BuildDxf(const TResultGrid &grid, const QString &holeName, const TDxfOptions &options);

// dataDirectory + the hole's safe file name + ".dxf"; empty when that would
// not lie in dataDirectory.
QString DxfFileName(const QString &dataDirectory, const QString &holeName);

// The export: refuses a user's layer that names characters a layer name
// cannot hold (an error naming them; nothing asked or written), or that is
// blank or longer than an R12 drawing's layer names (31 characters; an error
// saying the limit), asks before
// replacing an existing file (default No, then "Data not saved!"), writes the
// file through a temporary file and reports a failure with the system's
// reason, as the result files do: "Could not open result data file <path>:
// <reason>" when the file cannot be made, "Error writing to result data file
// <path>: <reason>" when it cannot be written or put in place (a full disk,
// an immutable file); an existing file is left as it was. SAVE_OK,
// SAVE_LAYER_REFUSED, SAVE_DECLINED, SAVE_OPEN_FAILED, SAVE_WRITE_FAILED
// (Resultfiles.h) or -1 after an exception.
int ExportDxf(const TResultGrid &grid, const QString &dataDirectory, const QString &holeName,
              const TDxfOptions &options, bool quiet);
