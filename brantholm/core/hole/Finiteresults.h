#pragma once
// Results that are no numbers. Every number a processed hole shows comes
// from its stations' results; one that is no finite number (a NaN or an
// infinity that damaged input carried through the math) is shown "N/A",
// never as a number, and the run says how many stations hold one.
#include <QString>

class THoles;
class TStaticStation;

// The stations of hole `hole` holding a shown result (angles, coordinates,
// field values, temperature, depth) that is no finite number.
int StationsWithoutFiniteResults(const THoles &holes, const TStaticStation &stations, int hole);

// The message for `count` such stations of the hole named `holeName`.
QString NonFiniteResultsText(const QString &holeName, int count);
