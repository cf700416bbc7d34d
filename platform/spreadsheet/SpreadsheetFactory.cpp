/*
 * Makes the spreadsheet applications the export drives. The in-process factory builds each one on
 * the same settings object and remembers the last one made; the unavailable factory counts the
 * calls and always throws.
 */
#include "platform/spreadsheet/SpreadsheetFactory.h"

#include "platform/Guard.h"

InProcessSpreadsheetFactory::InProcessSpreadsheetFactory(std::shared_ptr<MessageService> messages,
                                                         std::shared_ptr<SaveDialog> saveDialog)
    : messages_(std::move(messages)), saveDialog_(std::move(saveDialog))
{
}

std::shared_ptr<SpreadsheetApplication> InProcessSpreadsheetFactory::create()
{
    auto application = std::make_shared<SpreadsheetApplication>(settings_, messages_, saveDialog_);
    last_ = application;
    return application;
}

std::shared_ptr<SpreadsheetApplication> UnavailableSpreadsheetFactory::create()
{
    // Counted before the throw, so every refused call is recorded.
    ++attempts;
    throw AppError(QStringLiteral("无法启动电子表格程序：本机没有安装"));
}
