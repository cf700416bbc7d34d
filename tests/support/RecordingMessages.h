#pragma once
#include "platform/MessageService.h"

#include <QList>
#include <functional>

// Records every box instead of showing it, and answers each with a queued answer
// (the first button when none is queued).
class RecordingMessages : public MessageService {
public:
    int show(const MessageRequest &request) override;

    QList<MessageRequest> shown;
    QList<int> answers;
    // Called while a box is "open", e.g. to look at the program's state at that moment.
    std::function<void(const MessageRequest &)> onShow;

    const MessageRequest &last() const { return shown.last(); }
    QStringList texts() const;
    void clear() { shown.clear(); }
};
