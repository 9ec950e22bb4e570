#pragma once
// The text of an edit control as core code sees it, so that checks such as
// ValidateEdit need no widget. platform/ui/LineEditField.h adapts a QLineEdit.
#include <QString>
#include <utility>

namespace platform {

class EditField {
public:
    virtual ~EditField() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

// An edit that is only a text (batch mode, tests).
class TextEditField : public EditField {
public:
    explicit TextEditField(QString text = {}) : text_(std::move(text)) {}
    QString text() const override { return text_; }
    void setText(const QString &text) override { text_ = text; }

private:
    QString text_;
};

} // namespace platform
