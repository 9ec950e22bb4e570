#include "corvell/ui/FormExchange.h"

#include "lib/common/Dialogs.h"
#include "lib/common/fSerial.h"

#include <QDialog>
#include <QScopedValueRollback>

bool TFormExchange::Run(const std::function<void()> &exchange)
{
    closeResult_.reset();
    {
        const QScopedValueRollback<bool> running(running_, true);
        exchange();
    }
    if (!closeResult_)
        return false;
    if (FormSerial)
        FormSerial->ResumeWaits();
    form_.done(*closeResult_);
    return true;
}

bool TFormExchange::MayClose(int result)
{
    if (!running_)
        return true;
    if (asking_ || closeResult_)
        return false;
    bool yes = false;
    {
        const QScopedValueRollback<bool> asking(asking_, true);
        yes = ConfirmYesNo(QStringLiteral("The program is still exchanging data with the tool. Are you sure you want "
                                          "to stop the exchange and close this window?"),
                           nullptr, QString(), false, false);
    }
    // The exchange may have ended while the question showed: the form closes now.
    if (yes && !running_)
        return true;
    if (yes) {
        closeResult_ = result;
        if (FormSerial)
            FormSerial->AbandonWaits();
    }
    return false;
}
