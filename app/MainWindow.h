#pragma once
#include "contacts/Statements.h"
#include "platform/Services.h"

#include <QMainWindow>

#include <memory>

class AboutBox;
class BirthdaysWindow;
class DuplicatesWindow;
class Compactor;
class ContactBook;
class ContactEditor;
class ContactExporter;
class ContactFileExport;
class ContactImportFlow;
class ContactGrid;
class DetailWindow;
class HelpWindow;
class ListController;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class SpreadsheetFactory;
class SyncController;

// The main window: the contact grid, the search area, the buttons, the menus, the status
// bar and the timer. It builds the controls and wires them to the features: the list
// controller, the editor with its detail window, the exporter, the compactor and the
// about and help windows. It holds no logic of theirs.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Platform platform, std::shared_ptr<SpreadsheetFactory> spreadsheets, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The secondary windows, built hidden once the main window is shown.
    void buildSecondaryWindows();

    // True when this copy found another one running and is to end.
    bool quitRequested() const { return quitRequested_; }
    ContactBook &contacts() { return *book_; }

signals:
    // The window has closed for good: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildStatusBar();
    void buildMenus();
    void connectFeatures();
    // Start-up: the single-instance check, the skin, the caption and panels, the database.
    void start();
    void checkSingleInstance();
    // The birthdays of today and the next days, in the first panel until a hint replaces it.
    void announceBirthdays();
    QString userName() const;
    void setPanelText(int panel, const QString &text);

    SearchMode checkedSearchMode() const;
    // Only the checked search mode takes the focus by Tab; the arrow keys move between modes.
    void letTabReachCheckedModeOnly();
    void searchByKeyword();
    void countFromMenu(QAction *entry);
    void renumberFromMenu(QAction *entry, RenumberOrder order);
    void exportToShownWorkbook();
    void exportToFile();
    void trimMemory();
    void leave();            // the exit button: clipboard emptied, list closed, window closed
    void fadeOutAndLeave();  // 系统 → 退出: faded out over a second, then closed
    void showRowMenu(const QPoint &globalPosition, bool onRow);

    Platform platform_;
    std::shared_ptr<SpreadsheetFactory> spreadsheets_;
    ContactBook *book_;
    std::unique_ptr<ListController> list_;
    std::unique_ptr<ContactExporter> exporter_;
    ContactFileExport *fileExport_;
    ContactImportFlow *importFlow_;
    SyncController *sync_;
    std::unique_ptr<Compactor> compactor_;
    std::unique_ptr<ContactEditor> editor_;
    AboutBox *aboutBox_ = nullptr;
    HelpWindow *helpWindow_ = nullptr;
    DetailWindow *detailWindow_ = nullptr;
    DuplicatesWindow *duplicatesWindow_ = nullptr;
    BirthdaysWindow *birthdaysWindow_ = nullptr;
    bool quitRequested_ = false;

    ContactGrid *grid_;
    QGroupBox *searchModes_;
    QRadioButton *modeAll_, *modeMobile_, *modePhone_, *modeName_;
    QLineEdit *keywordEdit_;
    QPushButton *searchButton_, *showAllButton_, *addButton_, *exportButton_, *exitButton_;
    QComboBox *printerBox_;
    QLabel *statusPanels_[3];
    QTimer *trimTimer_;

    QMenu *gridMenu_, *exportMenu_;
    QAction *exportShown_, *exportFile_, *compact_, *exit_;
    QAction *importContacts_, *exportVCard_, *exportCsv_, *serverSettings_, *syncNow_;
    QAction *renumberByName_, *renumberByCategory_, *renumberByModified_;
    QAction *pinyin_, *findDuplicates_, *birthdays_;
    QAction *count_, *help_, *about_;
    QAction *exportShownFromMenu_, *exportFileFromMenu_, *compactFromMenu_;
    QAction *editRow_, *deleteRow_, *searchFromMenu_, *cut_, *copy_, *paste_, *countFromGrid_,
        *aboutFromGrid_, *exitFromGrid_;
};
