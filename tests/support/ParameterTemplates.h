#pragma once
// The processing parameter templates the program ships (brantholm/commoncopy),
// copied where a test's program looks for them.
#include <QString>

namespace testing_support {

// Copies every template "*.ini" into `folder` (created when missing).
void CopyParameterTemplates(const QString &folder);

} // namespace testing_support
