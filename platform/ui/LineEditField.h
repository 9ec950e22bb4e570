#pragma once
// A QLineEdit seen as an EditField (for ValidateEdit and other core checks).
#include "platform/EditField.h"

#include <QLineEdit>
#include <QPointer>

namespace platform {

class LineEditField : public EditField {
public:
    explicit LineEditField(QLineEdit *edit) : edit_(edit) {}
    QString text() const override { return edit_ ? edit_->text() : QString(); }
    void setText(const QString &text) override
    {
        if (edit_)
            edit_->setText(text);
    }

private:
    QPointer<QLineEdit> edit_;
};

} // namespace platform
