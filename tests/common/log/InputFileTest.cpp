// The one check every reader makes before it reads a file from outside.
#include "platform/InputFile.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using testing_support::SpecialFile;
using testing_support::TempDir;

namespace {

// A kind small enough that a test file can pass its bound.
constexpr TInputFileKind kSmall{"small file", 8};

TEST(InputFile, WhatIsNotAFileOfItsKindIsRefusedAtOnceWithWhatItIs)
{
    // Each listed kind, including the tiny kSmall, is paired with every special file SpecialFiles
    // builds for it, so every refusal is checked against that kind's own bound.
    for (const TInputFileKind &kind : {kSmall, DEPTH_TIME_FILE, SURVEY_DATA_FILE, CALIBRATION_FILE,
                                       PROCESSING_PARAMETER_FILE, FIRMWARE_FILE}) {
        for (const SpecialFile &special : testing_support::SpecialFiles(kind)) {
            SCOPED_TRACE(std::string(kind.Name) + ", " + special.What);
            TempDir dir;
            const QString path = dir.file(QStringLiteral("input"));
            // MakeSpecialFile is given the kind so it can build a file that breaks that kind's
            // rule, such as one just over its size bound.
            ASSERT_TRUE(MakeSpecialFile(special, kind, path));
            QString reason;
            // Starting error at -1 shows that the path overload really writes the code, including
            // the 0 it sets when the refusal is its own and not the system's.
            int error = -1;
            EXPECT_EQ(OpenInputFile(path, kind, &reason, &error), -1);
            EXPECT_EQ(reason, special.Reason);
            // Only what the system refused is worth another attempt.
            EXPECT_EQ(error, special.Made == SpecialFile::DanglingLink ? ENOENT : 0);

            // The QFile and stream overloads must refuse with the very same reason, so all three
            // entry points go through one check.
            QFile file(path);
            EXPECT_FALSE(OpenInputFile(file, kind, &reason));
            EXPECT_EQ(reason, special.Reason);
            EXPECT_EQ(OpenInputStream(path, kind, "r", &reason), nullptr);
            EXPECT_EQ(reason, special.Reason);
        }
    }
}

TEST(InputFile, RegularFilesUpToTheBoundAreReadAlsoThroughALink)
{
    TempDir dir;
    // Eight bytes is exactly kSmall's bound, so a file at the bound must open; reading it again
    // through the link shows a link to a regular file is followed, not refused.
    dir.write(QStringLiteral("full"), "12345678");
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("full")), dir.file(QStringLiteral("link"))));
    for (const char *name : {"full", "link"}) {
        SCOPED_TRACE(name);
        QString reason;
        const QString path = dir.file(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(OpenInputFile(file, kSmall, &reason));
        EXPECT_EQ(file.readAll(), "12345678");

        std::FILE *stream = OpenInputStream(path, kSmall, "r", &reason);
        ASSERT_NE(stream, nullptr);
        char line[16] = {};
        // The 16-byte buffer holds all eight bytes, and with no newline fgets stops at end of
        // file.
        EXPECT_NE(std::fgets(line, sizeof line, stream), nullptr);
        EXPECT_STREQ(line, "12345678");
        std::fclose(stream);
    }
}

TEST(InputFile, WhatTheSystemRefusesKeepsItsErrorForTheCaller)
{
    TempDir dir;
    const QString missing = dir.file(QStringLiteral("missing"));
    const QString loop = dir.file(QStringLiteral("loop"));
    // A link pointing at itself makes the system's open fail with ELOOP.
    ASSERT_TRUE(QFile::link(loop, loop));
    const struct {
        QString path;
        int error;
        const char *reason;
    } cases[] = {
        {missing, ENOENT, "no such file"},
        {loop, ELOOP, nullptr}, // the system's own text
        {missing + QStringLiteral("/below"), ENOENT, "no such file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString reason;
        // Error starts at 0, so the expected code can only have come from the call.
        int error = 0;
        EXPECT_EQ(OpenInputFile(c.path, kSmall, &reason, &error), -1);
        EXPECT_EQ(error, c.error);
        // For ELOOP any nonempty reason passes, since the text is the system's.
        if (c.reason)
            EXPECT_EQ(reason, QLatin1String(c.reason));
        else
            EXPECT_FALSE(reason.isEmpty());
    }
}

} // namespace
