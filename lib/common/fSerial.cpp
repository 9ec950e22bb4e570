// The port side of the serial link: selection, opening and closing, the port
// list, ports that come and go, delay and time-out timers.
#include "lib/common/fSerial.h"

#include "lib/common/Dialogs.h"
#include "platform/ChoiceField.h"
#include "platform/FileNames.h"
#include "platform/PortLock.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <optional>

TFormSerial *FormSerial = nullptr;

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// The hourglass for the lifetime of this object (when there is a screen).
class BusyCursor {
public:
    BusyCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

const QString kConnected = QStringLiteral(" (connected)");
const QString kHeld = QStringLiteral(" *");

constexpr SerialLinkProfile kCorvellLink{.failure = -1, .changeBaudReportsOpen = true, .noticesSwitchable = true};
constexpr SerialLinkProfile kFenwrayLink{.failure = 1, .changeBaudReportsOpen = false, .noticesSwitchable = false};

} // namespace

const SerialLinkProfile &SerialLinkProfileOf(SerialLinkBuild build)
{
    return build == SerialLinkBuild::Fenwray ? kFenwrayLink : kCorvellLink;
}

TFormSerial::TFormSerial(std::unique_ptr<platform::SerialPort> port, platform::SerialPortEnumerator ports,
                         QObject *parent)
    : QObject(parent), SerialCom(port ? std::move(port) : std::make_unique<platform::DeviceSerialPort>()),
      ports_(std::move(ports)), watcher_(std::make_unique<platform::SerialPortWatcher>(ports_))
{
    connect(SerialCom.get(), &platform::SerialPort::ReadyRead, this, &TFormSerial::SerialComRxChar);
    connect(SerialCom.get(), &platform::SerialPort::Failed, this,
            [this](const QString &reason) { OnPortFailed(reason, false); });
    connect(&SerialTimer, &QTimer::timeout, this, [this] { TimedOut = true; });
    connect(&DelayTimer, &QTimer::timeout, this, [this] { DelayDone = true; });
    connect(watcher_.get(), &platform::SerialPortWatcher::Arrived, this,
            [this](const QString &device) { vOnDeviceChange(DeviceChange::Arrival, device); });
    connect(watcher_.get(), &platform::SerialPortWatcher::Removed, this,
            [this](const QString &device) { vOnDeviceChange(DeviceChange::Removal, device); });
    // A hang-up's notice waits for one look at the ports after it.
    connect(&hangUpLook_, &QTimer::timeout, this, [this] {
        watcher_->Poll();
        notices_.Release();
    });
    hangUpLook_.setSingleShot(true);
    watcher_->Follow([this] { return PortDevice; });
    FormCreate();
    watcher_->Start();
}

TFormSerial::~TFormSerial() = default;

void TFormSerial::FormCreate()
{
    ResetWaitState();
    Target1Found = false;
    Target2Found = false;
    PortOpen = false;
    CaptureToFile = false;
}

int32_t TFormSerial::OpenPort()
{
    try {
        Log(QStringLiteral("Enter open serial port"), __LINE__);
        if (PortDevice.isEmpty()) {
            // The port failed and went: said as every exchange says it, not as a port never chosen.
            if (!lineFailure_.isEmpty())
                ShowErrorAt(QStringLiteral("The serial port failed (") + lineFailure_ + QStringLiteral(")."), kSource,
                            __LINE__, false);
            else
                ShowErrorAt(QStringLiteral("Invalid COM port. Please run Setup."), kSource, __LINE__, false);
            return profile_->failure;
        }
        // The port notices run in the settling pauses and may choose another
        // port or none: this open is of the port chosen when it began.
        const QString device = PortDevice;
        // The operator's stop of the exchange during the opening's pauses
        // leaves the port closed: nothing more is done with it.
        const auto stopped = [&] {
            if (abandoned_)
                Log(QStringLiteral("Opening of port ") + device + QStringLiteral(" stopped"), __LINE__);
            return abandoned_;
        };
        CloseComm();
        Delay(250);
        if (stopped())
            return profile_->failure;
        switch (ProbePort(device)) {
        case 1: {
            // Said with who holds it where its lock tells; nothing is sent.
            const std::optional<platform::PortHolder> holder = platform::PortHolderOf(device);
            ShowError(QStringLiteral("Unable to open ") + device + QStringLiteral(". Port in use by another program")
                          + (holder ? QStringLiteral(": ") + platform::PortHolderText(*holder) : QString())
                          + QLatin1Char('.'),
                      false);
            return profile_->failure;
        }
        case 2:
            ShowError(QStringLiteral("Unable to open ") + device + QLatin1Char('.'), false);
            return profile_->failure;
        default:
            break;
        }
        vPumpMessages();
        if (stopped())
            return profile_->failure;
        QString reason;
        if (!SerialCom->Open(device, BaudRate, &reason)) {
            Log(QStringLiteral("Open failed: ") + reason, __LINE__);
            ShowErrorAt(QStringLiteral("Error opening port ") + device, kSource, __LINE__, false);
            return profile_->failure;
        }
        lineFailure_.clear();
        hungUpTold_.clear();
        openedDevice_ = device;
        watcher_->Chosen(device);
        SerialCom->PurgeOutput();
        SerialCom->PurgeInput();
        vPumpMessages();
        Delay(250);
        if (stopped()) {
            SerialCom->Close();
            FollowClaim();
            return profile_->failure;
        }
        if (!SerialCom->IsOpen()) { // failed while settling
            ShowErrorAt(QStringLiteral("Error opening port ") + device, kSource, __LINE__, false);
            return profile_->failure;
        }
        Log(QStringLiteral("Success opening port %1 at %2 baud.").arg(device).arg(BaudRate), __LINE__);
        PortOpen = true;
        return 0;
    }
    VORTREL_CATCH("", return profile_->failure)
}

int32_t TFormSerial::CloseComm()
{
    try {
        Log(PortOpen ? QStringLiteral("CloseComm:  port was active (") + PortDevice + QLatin1Char(')')
                     : QStringLiteral("CloseComm: port was inactive"),
            __LINE__);
        if (PortDevice.isEmpty()) {
            // A close while a port event is handled (the windows that used
            // the removed port closing), or after the port failed and went
            // (an exchange's end), is told by the event's own box.
            if (notices_.Handling() || !lineFailure_.isEmpty())
                Log(QStringLiteral("No port selected"), __LINE__);
            else
                ShowErrorAt(QStringLiteral("Invalid COM port. Please run Options Setup."), kSource, __LINE__, false);
            return profile_->failure;
        }
        if (PortOpen) {
            PortOpen = false;
            SerialCom->Close();
            Delay(100);
        }
        FollowClaim();
        return 0;
    }
    VORTREL_CATCH("", return profile_->failure)
}

void TFormSerial::FollowClaim()
{
    const bool keep = claimKept_ && claimKept_() && !PortDevice.isEmpty();
    if (!claimed_.isEmpty() && (!keep || claimed_ != PortDevice)) {
        platform::ReleasePort(claimed_);
        Log(QStringLiteral("Port ") + claimed_ + QStringLiteral(" no longer claimed"), __LINE__);
        claimed_.clear();
    }
    if (!keep || claimed_ == PortDevice)
        return;
    const platform::PortClaimResult claim = platform::ClaimPort(PortDevice);
    if (claim.stalePid != 0)
        Log(QStringLiteral("Lock of %1 left by process %2, which has ended, taken over").arg(PortDevice).arg(claim.stalePid),
            __LINE__);
    if (claim.claimed) {
        claimed_ = PortDevice;
        Log(QStringLiteral("Port ") + PortDevice + QStringLiteral(" claimed for the running survey"), __LINE__);
    } else if (claim.holder) {
        Log(QStringLiteral("Port ") + PortDevice + QStringLiteral(" could not be claimed: in use by ")
                + platform::PortHolderText(*claim.holder),
            __LINE__);
    } else {
        Log(QStringLiteral("Port ") + PortDevice + QStringLiteral(" could not be claimed: ") + claim.problem, __LINE__);
    }
}

int32_t TFormSerial::ChangeBaud()
{
    BusyCursor busy;
    Log(QStringLiteral("Changing baud rate on %1 - set baud rate to %2").arg(PortDevice).arg(BaudRate), __LINE__);
    const int32_t opened = OpenPort();
    return profile_->changeBaudReportsOpen ? opened : 0;
}

void TFormSerial::PumpUntil(const std::function<bool()> &done, Ends ends)
{
    const auto lineLost = [&] { return ends == Ends::AlsoOnLineFailure && !lineFailure_.isEmpty(); };
    {
        const LinkBusy busy(*this);
        while (!done() && !abandoned_ && !lineLost())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (abandoned_) {
        TimedOut = true;
        DelayDone = true;
    } else if (!done()) {
        // No tool answers on a line that failed: the exchange ends now, as a time-out.
        TimedOut = true;
    }
}

void TFormSerial::AbandonWaits()
{
    abandoned_ = true;
    // Wakes the event processing of a running wait.
    QTimer::singleShot(0, this, [] {});
}

void TFormSerial::Delay(int32_t ms)
{
    DelayTimer.stop();
    DelayTimer.setInterval(ms);
    DelayDone = false;
    DelayTimer.start();
    PumpUntil([this] { return DelayDone; }, Ends::WhenDone);
}

void TFormSerial::StartTimeout(int32_t ms)
{
    SerialTimer.stop();
    SerialTimer.setInterval(ms);
    TimedOut = false;
    SerialTimer.start();
}

void TFormSerial::ResetWaitState()
{
    Target1 = 0;
    Target2 = 0;
    Target1Seen = false;
    Target2Seen = false;
    CaptureToFile = false;
    Room = 0;
    WaitMode = -1;
}

int32_t TFormSerial::ProbePort(const QString &device)
{
    switch (platform::ProbeSerialDevice(device)) {
    case platform::SerialProbe::Free:
        return 0;
    case platform::SerialProbe::InUse:
        return 1;
    case platform::SerialProbe::Failed:
        break;
    }
    return 2;
}

void TFormSerial::ListPorts(platform::ChoiceField &combo)
{
    BusyCursor busy;
    combo.clear();
    listed_.clear();
    bool chosenListed = false;
    for (const platform::SerialPortEntry &port : ports_()) {
        chosenListed = chosenListed || port.device == PortDevice;
        listed_.push_back(port);
        if (!port.held)
            combo.addItem(port.device);
        else
            combo.addItem(port.device + (PortOpen && port.device == PortDevice ? kConnected : kHeld));
    }
    // A port the user typed (a pseudo-terminal, a device the list does not
    // find) stays in the list while it exists.
    if (!chosenListed && !PortDevice.isEmpty() && platform::FileExists(PortDevice)) {
        listed_.push_back({PortDevice, false});
        combo.addItem(PortOpen ? PortDevice + kConnected : PortDevice);
    }
}

QString TFormSerial::ComboDevice(const platform::ChoiceField &combo) const
{
    const int index = combo.currentIndex();
    const QString text = combo.currentText();
    if (index >= 0 && static_cast<size_t>(index) < listed_.size() && text == combo.itemText(index))
        return listed_[static_cast<size_t>(index)].device;
    return text.trimmed();
}

int32_t TFormSerial::SelectPort(platform::ChoiceField &combo)
{
    ListPorts(combo);
    if (combo.count() == 0) {
        ShowWarning(QStringLiteral("No serial ports available. Please add a serial port."), false);
        return 1;
    }
    const QString before = PortDevice;
    const QString current = PortOpen ? PortDevice + kConnected : PortDevice;
    int chosen = -1;
    bool listed = false;
    for (size_t i = 0; i < listed_.size(); ++i) {
        if (PortDevice.isEmpty() || listed_[i].device != PortDevice)
            continue;
        listed = true;
        // The current port as the list shows it: open, it is looked for as connected.
        if (chosen < 0 && combo.itemText(static_cast<int>(i)) == current)
            chosen = static_cast<int>(i);
    }
    // Else the first port no other program holds (marked '*').
    for (size_t i = 0; i < listed_.size() && chosen < 0; ++i)
        if (!listed_[i].held || (PortOpen && listed_[i].device == PortDevice))
            chosen = static_cast<int>(i);
    combo.setCurrentIndex(chosen < 0 ? 0 : chosen);
    TakeComboPort(combo);
    if (!before.isEmpty() && !listed) {
        // The port the operator chose is awaited: its return is told and
        // makes it the port again. The one selected stands in for this run.
        watcher_->Chosen(before);
        watcher_->Awaited(before);
        ShowWarning(QStringLiteral("Com port ") + before + QStringLiteral(" not found; ") + PortDevice
                        + QStringLiteral(" selected."),
                    false);
    }
    return 0;
}

void TFormSerial::ShowPorts(platform::ChoiceField &combo)
{
    ListPorts(combo);
    int shown = -1;
    for (size_t i = 0; i < listed_.size() && shown < 0; ++i)
        if (!PortDevice.isEmpty() && listed_[i].device == PortDevice)
            shown = static_cast<int>(i);
    combo.setCurrentIndex(shown);
}

void TFormSerial::TakeComboPort(platform::ChoiceField &combo)
{
    PortDevice = ComboDevice(combo);
    // Followed from the moment it is chosen: a removal right after is told.
    if (!PortDevice.isEmpty())
        watcher_->Chosen(PortDevice);
}

QString TFormSerial::PortFromCombo(platform::ChoiceField &combo, QString &deviceName)
{
    TakeComboPort(combo);
    chosen_ = PortDevice;
    watcher_->Awaited({});
    deviceName = PortDevice.isEmpty() ? QString() : platform::SerialDeviceDescription(PortDevice);
    return deviceName;
}

void TFormSerial::TakeStoredPort(const QString &device)
{
    PortDevice = device;
    chosen_ = device;
}

void TFormSerial::vPumpMessages() { QCoreApplication::processEvents(); }

void TFormSerial::vOnDeviceChange(DeviceChange event, const QString &device)
{
    const bool notices = ShowPortNotices || !profile_->noticesSwitchable;
    try {
        const TPortNotices::Batch handling(notices_);
        if (event == DeviceChange::Arrival) {
            if (notices)
                notices_.Tell(QStringLiteral("Com port ") + device + QStringLiteral(" added to system!"),
                              platform::MessageIcon::Information);
            if (device == hungUpTold_)
                hungUpTold_.clear();
            if (PortOpen)
                CloseComm();
            PortDevice = device;
            return;
        }
        // The open port's device seen gone before the port saw its line hang
        // up: the port's failure first, told as when the port sees it first;
        // an exchange on it ends now.
        if (device == PortDevice && PortOpen) {
            SerialCom->Close(); // the device is gone; release what is left of it
            OnPortFailed(QLatin1String(platform::kHungUp), true);
        }
        // The device of a line whose hang-up was told, seen gone: the same event.
        std::optional<TPortNotices::AlreadyTold> told;
        if (device == hungUpTold_) {
            told.emplace(notices_);
            hungUpTold_.clear();
        }
        if (notices)
            notices_.Tell(QStringLiteral("Com port ") + device + QStringLiteral(" removed from system!"),
                          platform::MessageIcon::Information);
        if (device != PortDevice)
            return;
        PortOpen = false;
        SerialCom->Close();
        if (notices)
            notices_.Tell(QStringLiteral("Selected com port removed."), platform::MessageIcon::Warning);
        CloseComm();
        PortDevice.clear();
        emit SelectedPortRemoved(device);
    }
    VORTREL_CATCH("")
}

void TFormSerial::OnPortFailed(const QString &reason, bool deviceSeenGone)
{
    lineFailure_ = openedDevice_ + QStringLiteral(": ") + reason;
    Log(QStringLiteral("Serial port error, port closed: ") + lineFailure_, __LINE__);
    PortOpen = false;
    const TPortNotices::Batch handling(notices_);
    // Whoever takes the failure tells it (the main window in this event's
    // box, the loader's upload in its own error).
    failureTold_ = false;
    emit PortFailed(lineFailure_);
    const bool told = failureTold_;
    const bool hungUp = reason == QLatin1String(platform::kHungUp);
    if (hungUp && told)
        hungUpTold_ = openedDevice_;
    // A line hangs up when its device goes: the removal is seen now and told
    // with the failure. A device that is still there may be on its way out
    // (a USB adapter's goes a moment after its line): the notice waits for
    // the next look at the ports, and is told with what that finds.
    if (deviceSeenGone)
        return;
    watcher_->Poll();
    if (hungUp && !hungUpTold_.isEmpty() && platform::SerialDeviceExists(hungUpTold_)) {
        notices_.Hold();
        hangUpLook_.start(kHangUpLookMs);
    }
}
