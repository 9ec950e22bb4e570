#pragma once
// A drop-down list as core code sees it (items and the selected one), so that
// routines that fill or read a combo box need no widget.
// platform/ui/ComboChoiceField.h adapts a QComboBox.
#include <QString>
#include <QStringList>

namespace platform {

class ChoiceField {
public:
    virtual ~ChoiceField() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString &text) = 0;
    virtual int count() const = 0;
    virtual QString itemText(int index) const = 0;
    // -1 when nothing is selected.
    virtual int currentIndex() const = 0;
    virtual void setCurrentIndex(int index) = 0;
    // The text shown: the selected item's, or what was typed into a field
    // that takes typing.
    virtual QString currentText() const { return itemText(currentIndex()); }
};

// A choice that is only a list (tests, batch code).
class ListChoiceField : public ChoiceField {
public:
    void clear() override
    {
        items_.clear();
        current_ = -1;
    }
    void addItem(const QString &text) override
    {
        items_.append(text);
        if (current_ < 0)
            current_ = 0;
    }
    int count() const override { return static_cast<int>(items_.size()); }
    QString itemText(int index) const override { return items_.value(index); }
    int currentIndex() const override { return current_; }
    void setCurrentIndex(int index) override { current_ = index >= 0 && index < count() ? index : -1; }
    const QStringList &items() const { return items_; }

private:
    QStringList items_;
    int current_ = -1;
};

} // namespace platform
