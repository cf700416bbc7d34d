#pragma once
#include <QMainWindow>

#include <memory>
#include <vector>

class QAction;
class QCloseEvent;
class QTabWidget;
class QTableView;
class SheetModel;
class SpreadsheetApplication;
class Worksheet;

// The window of a visible spreadsheet application: the active workbook's worksheets, one
// tab each (the first in front), with their values, fonts, colours, alignments and row
// heights; the title is the application's caption and the workbook's name. Closing the
// window ends the application; with an unsaved workbook the user is asked first, and may
// keep the window open. The window holds the application alive while it is open.
class SpreadsheetWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SpreadsheetWindow(std::shared_ptr<SpreadsheetApplication> application);
    ~SpreadsheetWindow() override;

    QTableView *sheetView(int index = 0) const; // 0-based tab
    QAction *saveAction() const { return save_; }
    QAction *closeAction() const { return close_; }

    void rebuild();         // workbooks or sheets came, went or were renamed
    void scheduleRefresh(); // values or formats changed
    void closeForApplication();

    // Closes every spreadsheet window that is open, each asking its save question first.
    // False when the user keeps one open (取消); the others are closed by then.
    static bool closeAll();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshNow();
    void layOut(QTableView *view, const Worksheet &sheet);
    void saveActiveWorkbook();

    std::shared_ptr<SpreadsheetApplication> application_;
    QTabWidget *tabs_;
    QAction *save_;
    QAction *close_;
    std::vector<const Worksheet *> shown_;
    std::vector<SheetModel *> models_;
    bool refreshPending_ = false;
    bool closingForApplication_ = false;
};
