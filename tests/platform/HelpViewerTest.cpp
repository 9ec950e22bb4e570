// The help service: the compiled-help viewer found in PATH gets the help file
// and the topic's context number; without it the desktop opens the file.
#include "UrlCatcher.h"
#include "platform/ui/HelpViewer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using testing_support::TempDir;
using testing_support::WaitUntil;

namespace {

// PATH holds only `folder` while the object lives.
class ScopedPath : public testing_support::ScopedEnvironment {
public:
    explicit ScopedPath(const QString &folder) : ScopedEnvironment("PATH", folder) {}
};

} // namespace

TEST(HelpViewer, TheViewerInPathOpensTheTopicByItsContextNumber)
{
    TempDir dir;
    // A stand-in viewer that records its arguments, one call per line.
    const QString calls = dir.file("calls.txt");
    dir.write("xchm", QStringLiteral("#!/bin/sh\nIFS='|'; echo \"$*\" >> '%1'\n").arg(calls).toUtf8());
    QFile::setPermissions(dir.file("xchm"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedPath path(dir.path());

    const QString helpFile = dir.file("help folder; $(x)/Vortrel.chm");
    QDir(dir.path()).mkpath("help folder; $(x)");
    dir.write("help folder; $(x)/Vortrel.chm", "help");
    const struct {
        int context;
        QString arguments;
    } cases[] = {
        {660, "--contextid=660|" + helpFile},
        {platform::kHelpContents, helpFile},
        {10, "--contextid=10|" + helpFile},
    };
    for (const auto &c : cases) {
        QFile::remove(calls);
        ASSERT_EQ(platform::ShowHelp(helpFile, c.context), platform::HelpShown::Shown) << c.context;
        ASSERT_TRUE(WaitUntil([&] { return dir.read("calls.txt").endsWith('\n'); })) << c.context;
        EXPECT_EQ(QString::fromUtf8(dir.read("calls.txt")).trimmed(), c.arguments);
    }
}

TEST(HelpViewer, WithoutTheViewerTheDesktopOpensTheContents)
{
    TempDir dir;
    dir.write("Vortrel.chm", "help");
    ScopedPath path(dir.path());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    EXPECT_EQ(platform::ShowHelp(dir.file("Vortrel.chm"), 660), platform::HelpShown::Shown);
    EXPECT_EQ(platform::ShowHelp(dir.file("Vortrel.chm"), platform::kHelpContents), platform::HelpShown::Shown);
    EXPECT_EQ(platform::ShowHelp(dir.file("missing.chm"), 660), platform::HelpShown::NoHelpFile);
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(dir.file("Vortrel.chm")));
    EXPECT_EQ(catcher.urls[1], catcher.urls[0]);
}

// A help file that is not there goes to no viewer (it would show a page of
// its own); a file that neither the viewer nor the desktop can show is told
// apart from a missing one.
TEST(HelpViewer, AMissingFileOrViewerIsToldApart)
{
    TempDir dir;
    const QString calls = dir.file("calls.txt");
    QDir(dir.path()).mkpath("bin");
    dir.write("bin/xchm", QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(calls).toUtf8());
    QFile::setPermissions(dir.file("bin/xchm"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.write("Vortrel.chm", "help");
    {
        ScopedPath path(dir.file("bin"));
        EXPECT_EQ(platform::ShowHelp(dir.file("missing.chm"), 660), platform::HelpShown::NoHelpFile);
        EXPECT_EQ(platform::ShowHelp(dir.file("missing.chm"), platform::kHelpContents),
                  platform::HelpShown::NoHelpFile);
    }
    EXPECT_FALSE(QFile::exists(calls));
    // No viewer in PATH and no desktop handler for the file.
    ScopedPath path(dir.file("empty"));
    EXPECT_EQ(platform::ShowHelp(dir.file("Vortrel.chm"), 660), platform::HelpShown::NoViewer);
}

TEST(HelpViewer, AScopedViewerTakesEveryRequest)
{
    TempDir dir;
    ScopedPath path(dir.path());
    std::vector<std::pair<QString, int>> shown;
    {
        platform::ScopedHelpViewer viewer([&](const QString &file, int context) {
            shown.emplace_back(file, context);
            return true;
        });
        EXPECT_EQ(platform::ShowHelp("Vortrel.chm", 600), platform::HelpShown::Shown);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<QString, int>>{{"Vortrel.chm", 600}}));
    EXPECT_EQ(platform::ShowHelp(dir.file("missing.chm"), 600), platform::HelpShown::NoHelpFile);
}
