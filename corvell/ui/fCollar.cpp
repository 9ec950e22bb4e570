#include "corvell/ui/fCollar.h"

#include "corvell/core/CorvellSettings.h"
#include "corvell/core/SurveyRecording.h"
#include "corvell/ui/fKeypad.h"
#include "lib/common/DepthValues.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "platform/ui/BorderIcons.h"
#include "platform/ui/ScreenPlacement.h"
#include "platform/ui/LineEditField.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace {

const char kOwner[] = "TCollarForm";
const QString kSource = QStringLiteral("fCollar");

QLineEdit *NumberEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

QString TwoDecimalsText(double displayValue)
{
    return FloatToText(std::floor(100.0 * displayValue + 0.5) / 100.0, 'f', 2);
}

TCollarForm::TCollarForm(TSurveyRecorder &recorder, TDepthFile &depthFile, const TComputerClock &clock,
                         QWidget *parent)
    : QDialog(parent), recorder_(recorder), depthFile_(depthFile), clock_(clock)
{
    setObjectName(QStringLiteral("CollarForm"));
    setWindowTitle(QStringLiteral("Site Location"));
    platform::SetFixedBorder(this, Qt::Dialog);
    platform::CentreWhenShown(this);
    auto *grid = new QGridLayout(this);
    EastEdit = NumberEdit(QStringLiteral("EastEdit"), this);
    NorthEdit = NumberEdit(QStringLiteral("NorthEdit"), this);
    ElevationEdit = NumberEdit(QStringLiteral("ElevationEdit"), this);
    DeclinationEdit = NumberEdit(QStringLiteral("DeclinationEdit"), this);
    LabelE = new QLabel(this);
    LabelN = new QLabel(this);
    LabelZ = new QLabel(this);
    LabelMD = new QLabel(this);
    grid->addWidget(new QLabel(QStringLiteral("Coordinates:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Easting:"), this), 1, 0);
    grid->addWidget(EastEdit, 1, 1);
    grid->addWidget(LabelE, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Northing:"), this), 2, 0);
    grid->addWidget(NorthEdit, 2, 1);
    grid->addWidget(LabelN, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Elevation:"), this), 3, 0);
    grid->addWidget(ElevationEdit, 3, 1);
    grid->addWidget(LabelZ, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Magnetic"), this), 4, 0);
    grid->addWidget(new QLabel(QStringLiteral("Declination:"), this), 5, 0);
    grid->addWidget(DeclinationEdit, 5, 1);
    grid->addWidget(LabelMD, 5, 2);
    grid->addWidget(new QLabel(QStringLiteral("(east of grid north)"), this), 6, 1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setToolTip(QStringLiteral("Accept new coordinates"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    RecallButton = new QPushButton(QStringLiteral("Recall last values"), this);
    RecallButton->setObjectName(QStringLiteral("RecallButton"));
    RecallButton->setToolTip(QStringLiteral("Recall most recent collar coordinates"));
    RecallButton->setAutoDefault(false);
    grid->addWidget(OKButton, 7, 0);
    grid->addWidget(CancelButton, 7, 1);
    grid->addWidget(RecallButton, 7, 2);

    for (QLineEdit *edit : {EastEdit, NorthEdit, ElevationEdit, DeclinationEdit})
        edit->installEventFilter(this);
    connect(OKButton, &QPushButton::clicked, this, [this] {
        try {
            OKButtonClick();
        }
        VORTREL_CATCH(kOwner)
        accept(); // the OK button closes the form whatever came of it
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(RecallButton, &QPushButton::clicked, this, [this] {
        try {
            FormShow();
        }
        VORTREL_CATCH(kOwner)
    });
}

void TCollarForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        FormShow();
    }
    VORTREL_CATCH(kOwner)
}

bool TCollarForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && EditEnter)
        EditEnter(static_cast<QWidget *>(watched));
    else if (FocusLeavesControl(event) && EditExit)
        EditExit(static_cast<QWidget *>(watched));
    return QDialog::eventFilter(watched, event);
}

void TCollarForm::FormShow()
{
    EastEdit->setText(TwoDecimalsText(recorder_.CollarX * DepthFactor));
    NorthEdit->setText(TwoDecimalsText(recorder_.CollarY * DepthFactor));
    ElevationEdit->setText(TwoDecimalsText(recorder_.CollarZ * DepthFactor));
    DeclinationEdit->setText(TwoDecimalsText(recorder_.Declination * AngleFactor));
    for (QLabel *label : {LabelE, LabelN, LabelZ})
        label->setText(DepthUnitText);
    LabelMD->setText(AngleUnitText);
}

void TCollarForm::OKButtonClick()
{
    LogToFile(QStringLiteral("New collar coords"), kSource, __LINE__, MaxLogSize);
    double values[4] = {};
    QLineEdit *const edits[4] = {EastEdit, NorthEdit, ElevationEdit, DeclinationEdit};
    for (int i = 0; i < 4; ++i) {
        platform::LineEditField field(edits[i]);
        if (!ValidateEdit(field, kValidateFloat) || !TextToFloat(field.text(), &values[i])) {
            ShowInformation(QStringLiteral("Invalid numbers. Please try again."), nullptr, QString(), false);
            return;
        }
    }
    // What the depth/time file cannot carry is refused as its reader would.
    const char *const tags[4] = {"WX", "WY", "WZ", "MD"};
    const char *const names[4] = {"Easting", "Northing", "Elevation", "Declination"};
    for (int i = 0; i < 4; ++i) {
        const QString problem = LineValueProblem(tags[i], values[i] / (i < 3 ? DepthFactor : AngleFactor));
        if (!problem.isEmpty()) {
            ShowError(TypedValueRefusal(QLatin1String(names[i]), edits[i]->text().trimmed(), problem), false);
            ShowInformation(QStringLiteral("Invalid numbers. Please try again."), nullptr, QString(), false);
            return;
        }
    }
    recorder_.CollarX = values[0] / DepthFactor;
    recorder_.CollarY = values[1] / DepthFactor;
    recorder_.CollarZ = values[2] / DepthFactor;
    recorder_.Declination = values[3] / AngleFactor;
    const uint32_t now = clock_.Now();
    recorder_.DeclinationTime = now;
    if (SurveyIni)
        WriteCollarSettings(*SurveyIni, recorder_.CollarX, recorder_.CollarY, recorder_.CollarZ, recorder_.Declination,
                            now);
    const bool failed = depthFile_.bAppendRecords({{depthfile::CollarRecordHead("WX", now, recorder_.CollarX), now},
                                                   {depthfile::CollarRecordHead("WY", now, recorder_.CollarY), now},
                                                   {depthfile::CollarRecordHead("WZ", now, recorder_.CollarZ), now},
                                                   {depthfile::TimedRecordHead("MD", now, recorder_.Declination), now}});
    if (failed)
        ShowErrorAt(QStringLiteral("Could not open and save to depth file."), kSource, __LINE__, false);
}
