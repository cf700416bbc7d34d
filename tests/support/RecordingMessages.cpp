/*
 * Records each request, lets onShow look at it while it is "open", then answers with the next
 * queued answer, or 0 once the queue is empty.
 */
#include "RecordingMessages.h"

int RecordingMessages::show(const MessageRequest &request)
{
    shown << request;
    if (onShow)
        onShow(request);
    return answers.isEmpty() ? 0 : answers.takeFirst();
}

QStringList RecordingMessages::texts() const
{
    QStringList all;
    for (const MessageRequest &r : shown)
        all << r.text;
    return all;
}
