// The help service: the compiled-help viewer found in PATH gets the help file
// and the topic's context number; without it the desktop opens the file.
#include "platform/ui/HelpViewer.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using testing_support::TempDir;
using testing_support::WaitUntil;

namespace {

// PATH holds only `folder` while the object lives.
class ScopedPath {
public:
    explicit ScopedPath(const QString &folder) : saved_(qgetenv("PATH")) { qputenv("PATH", folder.toLocal8Bit()); }
    ~ScopedPath() { qputenv("PATH", saved_); }
    ScopedPath(const ScopedPath &) = delete;
    ScopedPath &operator=(const ScopedPath &) = delete;

private:
    QByteArray saved_;
};

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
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
        ASSERT_TRUE(platform::ShowHelp(helpFile, c.context)) << c.context;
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
    EXPECT_TRUE(platform::ShowHelp(dir.file("Vortrel.chm"), 660));
    EXPECT_TRUE(platform::ShowHelp(dir.file("Vortrel.chm"), platform::kHelpContents));
    EXPECT_FALSE(platform::ShowHelp(dir.file("missing.chm"), 660));
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(dir.file("Vortrel.chm")));
    EXPECT_EQ(catcher.urls[1], catcher.urls[0]);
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
        EXPECT_TRUE(platform::ShowHelp("Vortrel.chm", 600));
    }
    EXPECT_EQ(shown, (std::vector<std::pair<QString, int>>{{"Vortrel.chm", 600}}));
    EXPECT_FALSE(platform::ShowHelp(dir.file("missing.chm"), 600));
}

#include "HelpViewerTest.moc"
