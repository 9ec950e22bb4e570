#pragma once
// The editor's about form: version, system, memory, the revision text file
// and the maker's web address. Creating it fixes the program's version text
// and the main window's packed version, and gives Help|About its form.
#include <QDialog>

class QLabel;
class QPushButton;
class TFormMain;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(TFormMain *main);

    QLabel *AboutLogo = nullptr;
    QLabel *VersionLabel = nullptr;
    QLabel *OSVerLabel = nullptr;
    QLabel *PhysMemLabel = nullptr;
    QLabel *FreeResLabel = nullptr;
    QLabel *LabelCompany = nullptr;
    QLabel *LabelCopyright = nullptr;
    QLabel *LabelWebSite = nullptr;
    QPushButton *ButtonReadme = nullptr;

    void ButtonReadmeClick();
    void LabelWebSiteClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(TFormMain *main);
};
