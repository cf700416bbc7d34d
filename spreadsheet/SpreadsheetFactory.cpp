/*
 * Builds in-process spreadsheet applications, each given the factory's single shared settings
 * object plus the message service and save dialog passed at construction.
 */
#include "spreadsheet/SpreadsheetFactory.h"

InProcessSpreadsheetFactory::InProcessSpreadsheetFactory(std::shared_ptr<MessageService> messages,
                                                         std::shared_ptr<SaveDialog> saveDialog)
    : messages_(std::move(messages)), saveDialog_(std::move(saveDialog))
{
}

std::shared_ptr<SpreadsheetApplication> InProcessSpreadsheetFactory::create()
{
    return std::make_shared<SpreadsheetApplication>(settings_, messages_, saveDialog_);
}
