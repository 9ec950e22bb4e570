#pragma once
// The simulated bootloader of the survey tool: takes the bytes the firmware
// loader sends and gives the bootloader's answers, in pieces (a piece reaches
// the loader as a chunk of its own). README.md holds the dialogue.
//
// The firmware it expects is given as blocks (each line of the firmware file
// with a single line feed); every block received is compared byte for byte
// with the expected one. Faults: an error character instead of the answer to
// block k, silence, the line going away or the answer held back until
// released at one step, and what a '!' from the loader does.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>

namespace toolsim {

// The steps at which the bootloader can fall silent or lose its line.
enum class BootStep { None, Hello, Prompt, Query, Ready, Baud, Block };

struct BootFaults {
    int failAtBlock = 0;          // 1-based; 0: none
    char failWith = 0;            // '!', '$' or '_' instead of the answer to that block
    BootStep silentAt = BootStep::None;
    int silentBlock = 0;          // with BootStep::Block: no answer to this block (1-based)
    bool lineGoes = false;        // at that step the line goes away instead of staying silent
    bool holds = false;           // at that step the answer waits for Release() instead
    bool abortRestarts = false;   // a '!' from the loader sends the bootloader back to its start
};

struct BootSetup {
    QByteArray version = "3.3";   // the three characters after 'V'; empty: no 'V' at all
    bool splitVersion = false;    // every character of the version reply in a piece of its own
    QList<QByteArray> blocks;     // the firmware expected, block by block
    BootFaults faults;
};

class BootloaderModel {
public:
    // Notes what happens ("block 3 verified", "complete: 12 blocks verified", ...).
    using Log = std::function<void(const QByteArray &line)>;

    explicit BootloaderModel(BootSetup setup, Log log = {});

    QList<QByteArray> Receive(QByteArrayView bytes);

    // The answers held back at the step that holds (BootFaults::holds), and
    // every answer after them, are given now; later answers go at once again.
    QList<QByteArray> Release();
    bool Holds() const { return setup_.faults.holds; }

    int BlocksVerified() const { return verified_; }
    // The line has gone away (BootFaults::lineGoes): nothing is heard or answered any more.
    bool LineGone() const { return gone_; }

private:
    enum class State { Start, Prompted, Queried, Ready, BaudPrompted, Receiving };

    void Take(char c, QList<QByteArray> &out);
    void TakeBlockByte(char c, QList<QByteArray> &out);
    // True (and noted) when the bootloader does not answer at `step`.
    bool Silent(BootStep step, const QByteArray &name);
    void Note(const QByteArray &line) const;

    BootSetup setup_;
    Log log_;
    State state_ = State::Start;
    QByteArray block_; // the block being received
    bool holding_ = false;
    QList<QByteArray> held_; // answers held back until Release()
    int verified_ = 0; // blocks received and found equal to the expected ones
    bool gone_ = false;
};

// Reads a firmware file into blocks: each line (ended by LF or CR LF) with a
// single line feed, the file reached by the bytes of its name. False with
// `reason` set when it cannot be read.
bool ReadFirmwareBlocks(const QString &path, QList<QByteArray> *blocks, QString *reason);

} // namespace toolsim
