#pragma once
#include "spreadsheet/SpreadsheetApplication.h"

#include <memory>

// Starts spreadsheet applications; the program has one, made in main().
class SpreadsheetFactory {
public:
    virtual ~SpreadsheetFactory() = default;
    // A new, hidden application with no workbook. Throws AppError when no spreadsheet
    // application can be started; the export then tells the user none is installed.
    virtual std::shared_ptr<SpreadsheetApplication> create() = 0;
};

// The program's spreadsheet: applications in this process, sharing their settings.
class InProcessSpreadsheetFactory : public SpreadsheetFactory {
public:
    InProcessSpreadsheetFactory(std::shared_ptr<MessageService> messages,
                                std::shared_ptr<SaveDialog> saveDialog);
    std::shared_ptr<SpreadsheetApplication> create() override;

    const SpreadsheetSettings &settings() const { return *settings_; }

private:
    std::shared_ptr<SpreadsheetSettings> settings_ = std::make_shared<SpreadsheetSettings>();
    std::shared_ptr<MessageService> messages_;
    std::shared_ptr<SaveDialog> saveDialog_;
};
