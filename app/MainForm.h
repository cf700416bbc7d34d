#pragma once
#include "platform/Services.h"

#include <QMainWindow>

class ContactGrid;
class DbConnection;
class DbQuery;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QComboBox;
class QTimer;
class TaboutForm;
class ThelpForm;
class TProgramForm;

// The main window: the contact grid, the search area, the buttons, the menus, the status
// bar and the timer. It owns the program's only database connection and the list query.
// Its handlers carry the names the rest of the program and the tests call them by; each
// runs inside the guard that restores the cursor and reports errors.
class TmainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TmainForm(Platform platform, QWidget *parent = nullptr);
    ~TmainForm() override;

    // The secondary windows, built hidden after the main window.
    void setSecondaryWindows(TaboutForm *about, ThelpForm *help, TProgramForm *program);

    Platform &platform() { return platform_; }
    MessageService &messages() { return *platform_.messages; }

    // True when this copy found another one running and is to end.
    bool quitRequested() const { return quitRequested_; }

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);
    static QString countText(int count); // " 当前数据总数： N"

    // Start-up and leaving.
    void FormCreate();
    void CheckSingleInstance();
    QString GetWindowsUserName();
    void Timer1Timer();
    void exitButtonClick();
    void N5Click();
    void N11Click();
    void N12Click();

    // Browsing: showing all, counting, sorting, search, renumbering.
    void allButtonClick();
    void N17Click(QAction *sender);
    void DBGrid1TitleClick(int logicalColumn);
    void seachButtonClick();
    void seachEditKeyPress(QChar &key);
    void N39Click(QAction *sender);

    // Editing through the detail window.
    void addbtClick();
    void DBGrid1DblClick();
    void N18Click();
    void N19Click();

    // Export and maintenance.
    void N2Click();
    void N3Click();
    void N32Click();
    // The two exports of the listed contacts (export/ExportCommands.cpp).
    void ExportGridToExcel(const QList<ContactGrid *> &grids);
    void ExportGridToFile(ContactGrid *grid, const QString &proposedName);

    // Clipboard commands for the focused control.
    void N28Click();
    void N23Click();
    void N27Click();

    // Controls and components, by their names.
    DbConnection *ADOConnection1;
    DbQuery *ADOQuery1;
    ContactGrid *DBGrid1;
    QLabel *Image1;
    QLabel *Label1;
    QGroupBox *GroupBox1;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QLineEdit *seachEdit;
    QPushButton *seachButton, *allButton, *addbt, *Button_Print, *exitButton;
    QComboBox *ComboBox1;
    QLabel *statusPanels[3];
    QTimer *Timer1;
    QMenu *N1, *N6, *N36, *N10, *PopupMenu1, *PopupMenu2;
    QAction *N2, *N3, *N32, *N5, *N39, *N40, *N41, *N17, *N11, *N12;
    QAction *Excel1, *Excel2, *N34;
    QAction *N18, *N19, *N21, *N28, *N23, *N27, *N24, *N25, *N26;

    TaboutForm *aboutForm = nullptr;
    ThelpForm *helpForm = nullptr;
    TProgramForm *ProgramForm = nullptr;

    // Sort direction of the grid titles: true when the next sorting click sorts ascending.
    bool sortAscendingNext = true;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void applyStoredSettings();
    // Runs a handler in the guard: errors end it and go to the general error report.
    bool guarded(const std::function<void()> &handler);
    void fadeOutAndClose();

    Platform platform_;
    bool quitRequested_ = false;
    bool skinActive_ = false;
};
