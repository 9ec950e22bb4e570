#pragma once
// The editor's about form. Creating it fixes the program's version text and
// the main window's packed version, and gives Help|About its form.
#include "lib/common/ui/AboutForm.h"

class QPushButton;
class TFormMain;

class TAboutForm : public TAboutFormBase {
    Q_OBJECT
public:
    explicit TAboutForm(TFormMain *main);

    QPushButton *ButtonReadme = nullptr;

    // Opens the revision text file "Tolvane.txt".
    void ButtonReadmeClick();
};
