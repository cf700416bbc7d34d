/*
 * Drives an in-process spreadsheet through automation-style members over shared settings, a
 * workbook list and an optional window. The members the export calls run checkRunning() first, so
 * after shutDown() they throw AppError. Changes reach the window through noteChange(), which
 * schedules a refresh, or noteLayoutChange(), which rebuilds it; both do nothing while the
 * application is hidden. quit() settles each unsaved workbook with the user before shutDown()
 * closes the workbooks, marks the application quit and closes the window.
 */
#include "spreadsheet/SpreadsheetApplication.h"

#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "platform/Services.h"
#include "spreadsheet/SpreadsheetWindow.h"

SpreadsheetApplication::SpreadsheetApplication(std::shared_ptr<SpreadsheetSettings> settings,
                                               std::shared_ptr<MessageService> messages,
                                               std::shared_ptr<SaveDialog> saveDialog)
    : settings_(std::move(settings)), messages_(std::move(messages)), saveDialog_(std::move(saveDialog))
{
}

// The window holds the application while it exists, so none is left here.
SpreadsheetApplication::~SpreadsheetApplication() = default;

void SpreadsheetApplication::checkRunning() const
{
    if (quit_)
        throw AppError(QStringLiteral("电子表格程序已经退出"));
}

Workbooks &SpreadsheetApplication::workbooks()
{
    checkRunning();
    return workbooks_;
}

int SpreadsheetApplication::sheetsInNewWorkbook() const
{
    checkRunning();
    return settings_->sheetsInNewWorkbook;
}

void SpreadsheetApplication::setSheetsInNewWorkbook(int count)
{
    checkRunning();
    if (count < 1 || count > 255)
        throw AppError(QStringLiteral("电子表格不接受 SheetsInNewWorkbook 的值“%1”").arg(count));
    settings_->sheetsInNewWorkbook = count;
}

QString SpreadsheetApplication::caption() const
{
    checkRunning();
    return caption_;
}

void SpreadsheetApplication::setCaption(const QString &caption)
{
    checkRunning();
    caption_ = caption;
    noteLayoutChange();
}

bool SpreadsheetApplication::visible() const
{
    checkRunning();
    // window_ is a QPointer, so it reads null again once the window is destroyed, and visible()
    // then turns false.
    return !window_.isNull();
}

void SpreadsheetApplication::setVisible(bool visible)
{
    checkRunning();
    if (!visible) {
        closeWindow();
        return;
    }
    if (!window_)
        window_ = new SpreadsheetWindow(shared_from_this());
    window_->show();
}

SpreadsheetWindow *SpreadsheetApplication::window() const
{
    return window_.data();
}

Workbook &SpreadsheetApplication::activeWorkbook()
{
    checkRunning();
    if (Workbook *workbook = workbooks_.active())
        return *workbook;
    throw AppError(QStringLiteral("电子表格中没有打开的工作簿"));
}

Worksheet &SpreadsheetApplication::activeSheet()
{
    return activeWorkbook().activeSheet();
}

void SpreadsheetApplication::noteChange()
{
    if (window_)
        window_->scheduleRefresh();
}

void SpreadsheetApplication::noteLayoutChange()
{
    if (window_)
        window_->rebuild();
}

void SpreadsheetApplication::closeWindow()
{
    if (SpreadsheetWindow *window = window_.data()) {
        // Cleared before the window is told to close, so during the close visible() is false and
        // change notes no longer reach it.
        window_ = nullptr;
        window->closeForApplication();
    }
}

void SpreadsheetApplication::quit()
{
    checkRunning();
    if (!settleUnsavedWorkbooks(window_.data())) {
        // The user keeps the workbook: it stays in a window of its own, even when the
        // application was hidden, so that it can still be saved and closed.
        setVisible(true);
        return;
    }
    shutDown();
}

void SpreadsheetApplication::shutDown()
{
    workbooks_.closeAll();
    quit_ = true;
    closeWindow();
}

bool SpreadsheetApplication::settleUnsavedWorkbooks(QWidget *owner)
{
    // Walks a copy of the open list, so the loop is unaffected if a question or a save changes
    // workbooks_.open_.
    const std::vector<Workbook *> open = workbooks_.open_;
    for (Workbook *workbook : open) {
        if (workbook->saved())
            continue;
        const int answer = messages_->question(
            owner, caption_, QStringLiteral("是否保存对“%1”的更改？").arg(workbook->name()),
            {QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")});
        // The answer is the chosen button's index in the list above: 0 is 保存 and 1 is 不保存.
        if (answer == 0) {
            if (!saveAskingForFile(*workbook, owner))
                return false;
        } else if (answer != 1) {
            return false; // 取消, or the box closed otherwise
        }
    }
    return true;
}

bool SpreadsheetApplication::saveAskingForFile(Workbook &workbook, QWidget *owner)
{
    // A workbook with a file is saved there without asking; otherwise the dialog proposes its
    // name, and a cancel returns false.
    QString path = workbook.hasFile() ? workbook.fullName() : QString();
    if (path.isEmpty()) {
        const std::optional<QString> chosen =
            saveDialog_->ask(owner, workbook.name(), QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
        if (!chosen)
            return false;
        path = *chosen;
    }
    try {
        workbook.saveAs(path);
        return true;
    } catch (const AppError &e) {
        // The failure is shown here and reported as false, so the caller stops without a message
        // of its own.
        messages_->errorReport(e.message());
        return false;
    }
}
