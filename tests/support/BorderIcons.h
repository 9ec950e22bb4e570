#pragma once
// Whether the forms that have only the system menu say so in their own window
// flags: a title bar with the system menu and the close box, and neither a
// minimise nor a maximise button. Without Qt::CustomizeWindowHint the window
// system chooses, and an X11 window manager gives a dialog that names none of
// its functions every one of them.
#include <QDialog>
#include <QSet>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace testing_support {

inline ::testing::AssertionResult HasSystemMenuOnly(const QWidget *window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    const Qt::WindowFlags needed =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((flags & needed) == needed && !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << '"' << window->windowTitle().toStdString() << "\" has the window flags 0x"
                                         << std::hex << flags.toInt();
}

// Checks every dialog owned by `owner` and returns their captions.
inline QSet<QString> ExpectDialogsWithSystemMenuOnly(const QWidget &owner)
{
    QSet<QString> captions;
    for (const QDialog *dialog : owner.findChildren<QDialog *>()) {
        EXPECT_TRUE(HasSystemMenuOnly(dialog));
        captions.insert(dialog->windowTitle());
    }
    return captions;
}

} // namespace testing_support
