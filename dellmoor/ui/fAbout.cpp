/*
 * Builds the about form with a button that opens the version text. FillLabels gives a packed
 * version that is copied into the main window, where FormShow can write it to the settings.
 * Help|About shows this form through the main window's ShowAbout callback, which does nothing once
 * the form is gone.
 */
#include "dellmoor/ui/fAbout.h"

#include "dellmoor/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "platform/ui/OpenDocument.h"
#include "platform/ui/ScreenPlacement.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TAboutForm::TAboutForm(TFormMain *main)
    : TAboutFormBase(main, QStringLiteral("About the program..."),
                     QStringLiteral("Depth File Editing Software Vortrel®"), 16)
{
    platform::CentreWhenShown(this);
    ButtonReadme = new QPushButton(QStringLiteral("&Version info"), this);
    ButtonReadme->setObjectName(QStringLiteral("ButtonReadme"));
    connect(ButtonReadme, &QPushButton::clicked, this, &TAboutForm::ButtonReadmeClick);
    Layout->addWidget(ButtonReadme);

    // The packed version must be set before the main window's first show, which writes it to the
    // settings.
    const int32_t packed = FillLabels();
    if (main) {
        main->PackedVersion = packed;
        QPointer<TAboutForm> self(this);
        // The callback holds a QPointer, so it is skipped once the form has been deleted.
        main->ShowAbout = [self] {
            if (self) {
                self->show();
                self->raise();
            }
        };
    }
}

void TAboutForm::ButtonReadmeClick()
{
    // Any exception from opening the document is reported as an internal error and does not leave
    // the slot.
    try {
        platform::OpenDocument(TempFilesPath + QStringLiteral("Tolvane.txt"));
    } catch (...) {
        ShowErrorAt(QStringLiteral("Internal error"), QStringLiteral("fAbout"), __LINE__, false);
    }
}
