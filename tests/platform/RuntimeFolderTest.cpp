// Without XDG_RUNTIME_DIR (cron, plain ssh shells, the build's listing of the
// tests) a program of the suite makes a private runtime folder of its own
// before Qt looks for one, so nothing is warned about on standard error.
#include "support/Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

TEST(RuntimeFolder, ListingTheTestsWithoutOnePrintsNoWarning)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess listing;
    listing.setProcessEnvironment(environment);
    listing.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_list_tests")});
    ASSERT_TRUE(listing.waitForFinished(testing_support::kGuardMs));
    EXPECT_EQ(listing.exitCode(), 0);
    EXPECT_TRUE(listing.readAllStandardOutput().contains("ListingTheTestsWithoutOnePrintsNoWarning"));
    EXPECT_EQ(listing.readAllStandardError(), QByteArray());
}
