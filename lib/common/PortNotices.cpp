#include "lib/common/PortNotices.h"

#include "lib/common/Dialogs.h"

#include <QTimer>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

int Gravity(platform::MessageIcon icon)
{
    switch (icon) {
    case platform::MessageIcon::Error:
        return 2;
    case platform::MessageIcon::Warning:
        return 1;
    default:
        return 0;
    }
}

} // namespace

TPortNotices::TPortNotices(std::function<bool()> waiting, QObject *parent)
    : QObject(parent), waiting_(std::move(waiting))
{
}

void TPortNotices::Tell(const QString &text, platform::MessageIcon icon)
{
    if (alreadyTold_ > 0 && texts_.isEmpty()) {
        Log(QStringLiteral("Port event (told before): ") + text, __LINE__);
        return;
    }
    Log(QStringLiteral("Port event: ") + text, __LINE__);
    if (texts_.isEmpty() || Gravity(icon) > Gravity(icon_))
        icon_ = icon;
    if (!texts_.contains(text))
        texts_.append(text);
    if (batches_ == 0)
        ShowOrHold();
}

void TPortNotices::WaitEnded()
{
    if (texts_.isEmpty() || posted_)
        return;
    posted_ = true;
    QTimer::singleShot(0, this, [this] {
        posted_ = false;
        if (batches_ == 0)
            ShowOrHold();
    });
}

void TPortNotices::ShowOrHold()
{
    if (texts_.isEmpty() || held_ || batches_ > 0 || (waiting_ && waiting_()))
        return; // WaitEnded, Release or the Batch's end shows it
    ShowHeld();
}

void TPortNotices::ShowHeld()
{
    const QString text = texts_.join(QLatin1Char('\n'));
    const platform::MessageIcon icon = icon_;
    texts_.clear();
    switch (icon) {
    case platform::MessageIcon::Error:
        ShowError(text, false);
        break;
    case platform::MessageIcon::Warning:
        ShowWarning(text, false);
        break;
    default:
        ShowInformation(text, nullptr, QString(), false);
        break;
    }
}
