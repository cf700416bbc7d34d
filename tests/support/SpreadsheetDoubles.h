#pragma once
#include "platform/Guard.h"
#include "spreadsheet/SpreadsheetFactory.h"

// The program's spreadsheet that remembers the last application it started, while
// anything still holds it.
class RecordingSpreadsheetFactory : public InProcessSpreadsheetFactory {
public:
    using InProcessSpreadsheetFactory::InProcessSpreadsheetFactory;
    std::shared_ptr<SpreadsheetApplication> create() override
    {
        auto application = InProcessSpreadsheetFactory::create();
        last_ = application;
        return application;
    }
    std::shared_ptr<SpreadsheetApplication> lastCreated() const { return last_.lock(); }

private:
    std::weak_ptr<SpreadsheetApplication> last_;
};

// A machine without a spreadsheet program: every create() fails.
class UnavailableSpreadsheetFactory : public SpreadsheetFactory {
public:
    std::shared_ptr<SpreadsheetApplication> create() override
    {
        ++attempts;
        throw AppError(QStringLiteral("无法启动电子表格程序：本机没有安装"));
    }
    int attempts = 0;
};
