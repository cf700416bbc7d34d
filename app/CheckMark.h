#pragma once
#include <QAction>
#include <QPointer>

// The check mark a handler serving several menu entries puts on the clicked one for the
// length of its work; it comes off on every way out, errors included.
class CheckMark {
public:
    explicit CheckMark(QAction *entry) : entry_(entry)
    {
        if (entry_)
            entry_->setChecked(true);
    }
    ~CheckMark()
    {
        if (entry_)
            entry_->setChecked(false);
    }
    CheckMark(const CheckMark &) = delete;
    CheckMark &operator=(const CheckMark &) = delete;

private:
    QPointer<QAction> entry_;
};
