#pragma once
// A form's hold on the exchange with the tool that it runs (the
// communication check, the toolface measurement): while the exchange runs, a
// close of the form (its close button, Escape, Cancel, OK, the window
// manager's close) asks as the main window's close does, default No. No
// keeps the exchange and the form; Yes stops the exchange at once (its wait
// ends, nothing more goes to the tool) and the form closes as asked once the
// exchange has returned.
#include <functional>
#include <optional>

class QDialog;

class TFormExchange {
public:
    explicit TFormExchange(QDialog &form) : form_(form) {}

    // Runs `exchange`; true when the operator stopped it to close the form
    // (the form is closed then).
    bool Run(const std::function<void()> &exchange);
    bool Running() const { return running_; }
    // For the form's done(): true when the form may close now with
    // `result`; false while its exchange runs (the close asked, and after
    // Yes made once the exchange has returned).
    bool MayClose(int result);

private:
    QDialog &form_;
    bool running_ = false;
    bool asking_ = false;
    std::optional<int> closeResult_; // the close the operator confirmed
};
