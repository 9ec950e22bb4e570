/*
 * Adapts a QComboBox to ChoiceField by forwarding each call. The combo is held through a QPointer,
 * so once it is destroyed every change does nothing and every read gives an empty list: count 0,
 * index -1, empty texts.
 */
#pragma once
// A QComboBox seen as a ChoiceField (for the port list and other core routines).
#include "platform/ChoiceField.h"

#include <QComboBox>
#include <QPointer>

namespace platform {

class ComboChoiceField : public ChoiceField {
public:
    explicit ComboChoiceField(QComboBox *combo) : combo_(combo) {}
    void clear() override
    {
        if (combo_)
            combo_->clear();
    }
    void addItem(const QString &text) override
    {
        if (combo_)
            combo_->addItem(text);
    }
    int count() const override { return combo_ ? combo_->count() : 0; }
    QString itemText(int index) const override { return combo_ ? combo_->itemText(index) : QString(); }
    int currentIndex() const override { return combo_ ? combo_->currentIndex() : -1; }
    void setCurrentIndex(int index) override
    {
        if (combo_)
            combo_->setCurrentIndex(index);
    }
    QString currentText() const override { return combo_ ? combo_->currentText() : QString(); }

private:
    // Not owned here; the combo's lifetime is decided elsewhere, and this pointer then reads null.
    QPointer<QComboBox> combo_;
};

} // namespace platform
