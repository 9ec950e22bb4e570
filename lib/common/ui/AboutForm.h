#pragma once
// The about form the programs share: the maker's logo, the program's title
// line, version, operating system and memory, the maker's name, rights notice
// and web address (a click opens it). Each program's form names its caption
// and title and adds its own controls to Layout.
#include <QDialog>
#include <cstdint>

class QLabel;
class QVBoxLayout;

class TAboutFormBase : public QDialog {
    Q_OBJECT
public:
    TAboutFormBase(QWidget *parent, const QString &caption, const QString &title, int titlePixelSize);

    QLabel *AboutLogo = nullptr;
    QLabel *LabelCompany = nullptr;
    QLabel *LabelCopyright = nullptr;
    QLabel *LabelWebSite = nullptr;
    QLabel *LabelVersion = nullptr;
    QLabel *LabelOSVer = nullptr;
    QLabel *LabelPhysMem = nullptr;
    QLabel *LabelFreeRes = nullptr;
    QVBoxLayout *Layout = nullptr;

    // Fills the logo and the labels and sets ProgramVersionText; returns the
    // packed program version.
    int32_t FillLabels();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
