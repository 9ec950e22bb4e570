#pragma once
// The About box, also the start-up splash (it closes itself 2 s after it
// shows). Its creation fixes the program's version text and packed version.
#include "lib/common/ui/AboutForm.h"

class QPushButton;
class QTimer;
class TCorvellMainForm;

class TAboutForm : public TAboutFormBase {
    Q_OBJECT
public:
    explicit TAboutForm(TCorvellMainForm *main);

    QPushButton *ButtonReadme = nullptr;
    QTimer *CloseTimer = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TCorvellMainForm *main_;
};
