#pragma once
// Byte comparison with a golden file in tests/fixtures/results/; with
// VORTREL_UPDATE_GOLDEN=1 the file is rewritten first (after an intended change).
#include "support/TempDir.h"

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>

namespace results_test {

inline void CheckGolden(const QByteArray &bytes, const QString &name)
{
    const QString path = testing_support::FixturePath(QStringLiteral("results/") + name);
    if (qEnvironmentVariableIsSet("VORTREL_UPDATE_GOLDEN")) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(bytes, testing_support::ReadAll(path)) << "golden file " << path.toStdString();
}

} // namespace results_test
