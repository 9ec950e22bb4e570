#pragma once
// Results that are no numbers. Every number a processed hole shows comes
// from its stations' results; one that is no finite number (a NaN or an
// infinity that damaged input carried through the math) is shown "N/A",
// never as a number, and the run says how many stations hold one.
#include <QString>

struct ResultType;

// The station's values that a quantity limits, as shown: NaN (shown "N/A")
// when the value is no finite number or none the quantity can have (a dip
// beyond a quarter turn either way, an inclination beyond half a turn, a
// negative field or gravity strength). Other values are returned as they are.
double ShownDip(const ResultType &station);
double ShownInclination(const ResultType &station);
double ShownTotalField(const ResultType &station);
double ShownTotalGravity(const ResultType &station);

class THoles;
class TStaticStation;

// The stations of hole `hole` holding a shown result (angles, coordinates,
// field values, temperature, depth) that is no finite number or none its
// quantity can have.
int StationsWithoutFiniteResults(const THoles &holes, const TStaticStation &stations, int hole);

// The message for `count` such stations of the hole named `holeName`.
QString NonFiniteResultsText(const QString &holeName, int count);
