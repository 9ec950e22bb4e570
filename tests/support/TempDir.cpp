/*
 * Wraps a QTemporaryDir, throwing when it cannot be created, with helpers to write and read files
 * in it. On destruction its contents are removed by walking the name bytes with nftw, depth first
 * and without following links, so each entry goes before its folder.
 */
#include "support/TempDir.h"

#include "platform/FileNames.h"

#include <QFile>
#include <QtGlobal>
#include <cstdio>
#include <ftw.h>
#include <stdexcept>

namespace testing_support {

namespace {

int RemoveOne(const char *name, const struct stat *, int, FTW *at)
{
    // Level 0 is the folder itself, which is left for QTemporaryDir to remove.
    if (at->level > 0)
        std::remove(name);
    return 0;
}

} // namespace

TempDir::TempDir()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() { RemoveInside(); }

void TempDir::RemoveInside() const
{
    ::nftw(platform::FileNameBytes(dir_.path()).constData(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

void TempDir::write(const QString &name, const QByteArray &bytes) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray TempDir::read(const QString &name) const { return ReadAll(file(name)); }

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString FixturePath(const QString &name)
{
    // VORTREL_FIXTURES, when set, replaces the built-in fixtures folder.
    const QString dir = qEnvironmentVariable("VORTREL_FIXTURES", QStringLiteral(VORTREL_FIXTURES_DIR));
    return dir + QLatin1Char('/') + name;
}

} // namespace testing_support
