// A print into a PDF file as a process of its own, for the test that kills a
// print: prints one page through platform::PrintedFile into the file named
// first and, once its whole file is named beside that file, stops itself
// (SIGSTOP) just before cutting the copy's mark off it (the step before its
// rename over that file); the test kills it there, or lets it go on
// (SIGCONT). Exit code 0 when the file was put in place, 1 when not.
#include "platform/ui/PrintedFile.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
bool printing = false;
}

// The cuts of this process: the print's, of its named copy, stops first.
extern "C" int ftruncate(int fd, off_t length) noexcept
{
    if (printing)
        std::raise(SIGSTOP);
    return int(::syscall(SYS_ftruncate, fd, length));
}

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromLocal8Bit(argv[1]));
    platform::PrintedFile file(printer, nullptr);
    {
        QPainter painter;
        if (painter.begin(&printer))
            painter.drawRect(100, 100, 2000, 1000);
    }
    QString reason;
    printing = true;
    if (file.Finish(&reason))
        return 0;
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    return 1;
}
