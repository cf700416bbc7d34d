/*
 * Each helper fills a MessageRequest for one kind of box and hands it to the virtual show of the
 * concrete service. Only question passes its own buttons and returns show's index; the others keep
 * the request's single OK button and drop the result.
 */
#include "platform/MessageService.h"

QString MessageService::applicationTitle()
{
    return QStringLiteral("Tellaro");
}

void MessageService::ownedWarning(QWidget *owner, const QString &text)
{
    show({MessageKind::OwnedWarning, owner, QStringLiteral("警告"), text, MessageIcon::Warning});
}

void MessageService::applicationBox(const QString &text, const QString &caption, MessageIcon icon)
{
    show({MessageKind::ApplicationBox, nullptr, caption, text, icon});
}

void MessageService::typedDialog(MessageIcon kind, const QString &text)
{
    // Any other icon, Question and None included, gets the caption "Information".
    const QString caption = kind == MessageIcon::Warning ? QStringLiteral("Warning")
                            : kind == MessageIcon::Stop  ? QStringLiteral("Error")
                                                         : QStringLiteral("Information");
    show({MessageKind::TypedDialog, nullptr, caption, text, kind});
}

void MessageService::plain(const QString &text)
{
    show({MessageKind::Plain, nullptr, applicationTitle(), text, MessageIcon::None});
}

void MessageService::errorReport(const QString &errorText)
{
    show({MessageKind::ErrorReport, nullptr, applicationTitle(), errorReportText(errorText),
          MessageIcon::Stop});
}

int MessageService::question(QWidget *owner, const QString &caption, const QString &text,
                             const QStringList &buttons)
{
    return show({MessageKind::Question, owner, caption, text, MessageIcon::Question, buttons});
}

QString MessageService::errorReportText(const QString &errorText)
{
    // Compared by character code: "!", ")" and "." sort at or below "." and get nothing, while a
    // letter or a CJK character gets the stop, so "无法打开" becomes "无法打开." and "无法打开。" becomes
    // "无法打开。.".
    if (!errorText.isEmpty() && errorText.back() > QLatin1Char('.'))
        return errorText + QLatin1Char('.');
    return errorText;
}
