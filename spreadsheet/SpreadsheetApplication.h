#pragma once
#include "spreadsheet/Workbook.h"

#include <QPointer>
#include <QString>

#include <memory>

class MessageService;
class SaveDialog;
class SpreadsheetWindow;
class QWidget;

// What the installed spreadsheet program keeps between its runs: SheetsInNewWorkbook.
struct SpreadsheetSettings {
    int sheetsInNewWorkbook = 3;
};

// The in-process spreadsheet application that the export drives. Its members mirror the
// automation members the export calls: Workbooks, SheetsInNewWorkbook, Caption, Visible,
// ActiveSheet, ActiveWorkbook, Cells, Range, Rows and Quit.
//
//   auto excel = platform.spreadsheets->create();           // throws AppError: none installed
//   excel->workbooks().add();
//   excel->setSheetsInNewWorkbook(1);
//   excel->workbooks(1).worksheets(1).setName("DBGrid1");
//   Worksheet &sheet = excel->workbooks(1).worksheets("DBGrid1");
//   sheet.cells().font().setName("宋体");                   // Cells.Font.Name
//   sheet.range("A1:L1").setHorizontalAlignment(7);
//   sheet.setCell(2, 1, "序号");                            // Cells(2, 1) = "序号"
//   excel->activeSheet().rows(2).font().setColor(0xFF0000);
//   excel->activeSheet().pageSetup().setOrientation(xl::Landscape);
//   excel->setVisible(true);
//   excel->quit();
//
// Every member that the spreadsheet program would refuse (a closed workbook, an unknown
// code, a sheet index out of range, a failed save) throws AppError with a Chinese message.
//
// Lifetime: the caller holds the application through a shared pointer. While it is
// visible its window holds it too, so a workbook the user keeps open (Quit cancelled)
// stays alive after the caller lets go; closing the window ends it.
class SpreadsheetApplication : public std::enable_shared_from_this<SpreadsheetApplication> {
public:
    // Made by InProcessSpreadsheetFactory::create().
    SpreadsheetApplication(std::shared_ptr<SpreadsheetSettings> settings,
                           std::shared_ptr<MessageService> messages,
                           std::shared_ptr<SaveDialog> saveDialog);
    ~SpreadsheetApplication();
    SpreadsheetApplication(const SpreadsheetApplication &) = delete;
    SpreadsheetApplication &operator=(const SpreadsheetApplication &) = delete;

    Workbooks &workbooks();
    Workbook &workbooks(int index) { return workbooks().item(index); }

    int sheetsInNewWorkbook() const;
    void setSheetsInNewWorkbook(int count); // 1 to 255; kept for the applications started later

    QString caption() const;
    void setCaption(const QString &caption);

    bool visible() const;
    void setVisible(bool visible);

    Workbook &activeWorkbook(); // the last workbook added that is still open
    Worksheet &activeSheet();   // the active workbook's active sheet

    // The cells of the active sheet.
    Range cells() { return activeSheet().cells(); }
    Range cells(int row, int column) { return activeSheet().cells(row, column); }
    void setCell(int row, int column, const QString &text) { activeSheet().setCell(row, column, text); }
    Range range(const QString &address) { return activeSheet().range(address); }
    Range rows(int row) { return activeSheet().rows(row); }

    // Ends the application. For each unsaved workbook the user is asked
    // "是否保存对“<workbook>”的更改？" with 保存 / 不保存 / 取消: 保存 asks for a file
    // (when the workbook has none yet) and writes it, 不保存 discards it. 取消, or a save
    // that is cancelled or fails, stops the quit: the application stays, shown in its
    // window, under the user's control. Returns after the user has answered.
    void quit();
    bool hasQuit() const { return quit_; }

    SpreadsheetWindow *window() const; // while visible

private:
    friend class Workbook;
    friend class Worksheet;
    friend class Workbooks;
    friend class SpreadsheetWindow;

    void checkRunning() const;
    Workbook *currentWorkbook() const { return quit_ ? nullptr : workbooks_.active(); }
    void noteChange();       // a value or a format changed
    void noteLayoutChange(); // workbooks or sheets came, went or were renamed
    void closeWindow();
    void shutDown();

    // Used by quit() and by the window: asks about every unsaved workbook; false when the
    // user keeps the application open.
    bool settleUnsavedWorkbooks(QWidget *owner);
    // Saves the workbook to its file, asking for one when it has none; a failure is shown
    // to the user. False when nothing was saved.
    bool saveAskingForFile(Workbook &workbook, QWidget *owner);

    std::shared_ptr<SpreadsheetSettings> settings_;
    std::shared_ptr<MessageService> messages_;
    std::shared_ptr<SaveDialog> saveDialog_;
    Workbooks workbooks_{this};
    QString caption_ = QStringLiteral("电子表格");
    bool quit_ = false;
    QPointer<SpreadsheetWindow> window_;
};
