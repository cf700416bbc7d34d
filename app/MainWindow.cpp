/*
 * Builds the main window of the contact book: the fixed client area with the grid, search controls
 * and buttons, a three-panel status bar, the menus and two popup menus, and the wiring of every
 * control to the feature objects that do the work. The constructor runs in a set order (controls,
 * status bar, menus, then connectFeatures, which needs the grid, the edits and the actions) and
 * ends in start, which checks for a running copy, opens the contact file and shows its count. The
 * editor and the secondary windows come later, from buildSecondaryWindows, so handlers reaching
 * them through editor_, aboutBox_ or helpWindow_ first test that they exist. Panel 0 carries hints
 * and short notices, panel 1 the contact count and panel 2 a fixed credit line. Both ways out pass
 * through SpreadsheetWindow::closeAll, and a workbook the user keeps open keeps the window open.
 */
#include "app/MainWindow.h"

#include "about/AboutBox.h"
#include "about/HelpWindow.h"
#include "app/CheckMark.h"
#include "browse/ContactGrid.h"
#include "browse/ContactListModel.h"
#include "browse/ListController.h"
#include "contacts/Birthdays.h"
#include "contacts/ContactBook.h"
#include "editing/ContactEditor.h"
#include "editing/DetailWindow.h"
#include "export/ContactExporter.h"
#include "finding/BirthdaysWindow.h"
#include "finding/DuplicatesWindow.h"
#include "interchange/ContactFileExport.h"
#include "interchange/ContactImportFlow.h"
#include "maintenance/Compactor.h"
#include "platform/DataLocation.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "platform/Hints.h"
#include "platform/Resources.h"
#include "platform/Skin.h"
#include "platform/WidgetLook.h"
#include "spreadsheet/SpreadsheetFactory.h"
#include "store/NewDatabase.h"
#include "sync/SyncController.h"
#include "spreadsheet/SpreadsheetWindow.h"
#include "store/DbQuery.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <malloc.h>

namespace {

// Key under which the pinyin matching choice is kept between starts, read and written through a
// default-constructed QSettings.
const QString pinyinSetting = QStringLiteral("search/pinyinMatching");
// The days ahead the start-up notice names birthdays for.
constexpr int birthdayNoticeDays = 7;

// Sets a widget's object name and absolute geometry in one call and returns it with its own type,
// so a call can go straight on, e.g. placed(new QLabel(client), "Image1", 8, 0, 777,
// 369)->setStatusTip(...).
template <typename W>
W *placed(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Where the contacts lie: in the folder the program is given, else beside the program or,
// for an installed program, in the user's data folder.
DataLocation contactLocation(const Platform &platform)
{
    // A given program folder wins and makes the location portable there; with an empty one,
    // DataLocation::forProgram decides from the folder of the running executable.
    if (!platform.programFolder.isEmpty())
        return DataLocation::portable(platform.programFolder);
    return DataLocation::forProgram(QCoreApplication::applicationDirPath());
}

// A new contact file from the built-in schema: the two tables and the nine categories.
void writeEmptyContactFile(const QString &path)
{
    // Handed to DataLocation::prepare as the way to create a contact file when none exists; the
    // schema text is read from the application's resources.
    createDatabaseFromScript(path, resourceText(QStringLiteral(":/schema.sql")));
}

} // namespace

// The ContactBook has the window as parent, so it lives as long as the window and is there for
// every feature object connectFeatures creates.
MainWindow::MainWindow(Platform platform, std::shared_ptr<SpreadsheetFactory> spreadsheets, QWidget *parent)
    : QMainWindow(parent), platform_(std::move(platform)), spreadsheets_(std::move(spreadsheets)),
      book_(new ContactBook(this))
{
    setObjectName(QStringLiteral("mainForm"));
    buildControls();
    buildStatusBar();
    buildMenus();
    // Comes last because it uses grid_, keywordEdit_ and the buttons from buildControls and the
    // actions from buildMenus.
    connectFeatures();
    // Hints go to the first status panel; a control of the client area without one shows
    // its nearest parent's. Menus show their entries' own hints.
    auto *hints = new HintRouter(this, HintRouter::Fallback::NearestParent, centralWidget());
    // Every hint change overwrites panel 0, so a notice written there, such as the birthday notice
    // from start, stays only until the next hint arrives.
    connect(hints, &HintRouter::hintChanged, this, [this](const QString &hint) { setPanelText(0, hint); });
    // The connection's stored settings first, then the start-up proper, which replaces them.
    // They name db1.mdb in the working folder: an installed program, whose contacts lie in
    // the user's data folder, has nothing to look for there.
    if (contactLocation(platform_).isPortable())
        runGuarded(*platform_.messages, [this] { book_->openStoredSettings(); });
    // Runs after the stored settings so that its opening of the file in the located folder is the
    // one that takes effect.
    start();
}

MainWindow::~MainWindow() = default;

// Places every control at fixed pixel positions inside a client area of fixed size, so nothing
// moves when fonts or texts change. Image1 and the grid share an origin; the grid, created later,
// lies above the label.
void MainWindow::buildControls()
{
    setFont(msSansSerif8());
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(790, 370);
    client->setStatusTip(QStringLiteral("Tellaro1.2.2")); // the window's own hint
    setCentralWidget(client);

    placed(new QLabel(client), "Image1", 8, 0, 777, 369)->setStatusTip(QStringLiteral("Tellaro"));

    grid_ = placed(new ContactGrid(&book_->list(), client), "DBGrid1", 8, 0, 777, 292);
    grid_->setAccessibleName(QStringLiteral("通讯录"));

    auto *keywordLabel = placed(new QLabel(QStringLiteral("请输入查找关键字"), client), "Label1", 288, 296, 96, 12);
    keywordLabel->setFont(songTi(12));
    // Run after the font is set, so the label grows from the given 96 by 12 to fit its 12-point
    // text.
    keywordLabel->adjustSize();

    searchModes_ = placed(new QGroupBox(QStringLiteral("选择查找方式"), client), "GroupBox1", 16, 296, 209, 65);
    searchModes_->setFont(songTi(12));
    modeAll_ = placed(new QRadioButton(QStringLiteral("所有"), searchModes_), "RadioButton1", 16, 18, 81, 17);
    modeMobile_ = placed(new QRadioButton(QStringLiteral("手机/小灵通"), searchModes_), "RadioButton2", 104, 18, 97, 17);
    modePhone_ = placed(new QRadioButton(QStringLiteral("电话/传真"), searchModes_), "RadioButton3", 104, 40, 97, 17);
    modeName_ = placed(new QRadioButton(QStringLiteral("姓名/类型"), searchModes_), "RadioButton4", 16, 40, 81, 17);
    modeAll_->setStatusTip(QStringLiteral("查找方式：按QQ/MSN号码"));
    modeMobile_->setStatusTip(QStringLiteral("查找方式：按手机号码"));
    modePhone_->setStatusTip(QStringLiteral("查找方式：按电话号码"));
    modeName_->setStatusTip(QStringLiteral("查找方式：按姓名/类型"));
    // Checking 所有 here makes checkedSearchMode return SearchMode::All until the user picks another
    // mode.
    modeAll_->setChecked(true);

    keywordEdit_ = placed(new QLineEdit(client), "seachEdit", 272, 312, 129, 20);
    keywordEdit_->setFont(songTi(12));
    keywordEdit_->setAccessibleName(QStringLiteral("请输入查找关键字"));
    keywordEdit_->setStatusTip(QStringLiteral("请输入查找关键字"));
    setInfoBackground(keywordEdit_);

    // Every push button is 70 by 25 with the same font; with autoDefault on, Enter presses the
    // focused button rather than a window default.
    auto button = [&](const char *name, const QString &caption, int left, int top, const QString &hint) {
        auto *b = placed(new QPushButton(caption, client), name, left, top, 70, 25);
        b->setFont(songTi(12));
        b->setAutoDefault(true); // Enter presses the button that has the focus
        b->setStatusTip(hint);
        return b;
    };
    searchButton_ = button("seachButton", QStringLiteral("查找"), 296, 336, QStringLiteral("按关键字和查找方式查找信息"));
    showAllButton_ = button("allButton", QStringLiteral("显示全部"), 448, 320, QStringLiteral("显示数据库所有信息并统计总数"));
    addButton_ = button("addbt", QStringLiteral("增加数据"), 528, 320, QString());
    exportButton_ = button("Button_Print", QStringLiteral("导出"), 608, 320, QStringLiteral("导出数据到Excel文件"));
    exitButton_ = button("exitButton", QStringLiteral("退出"), 688, 320, QString());

    // Never shown: it only holds the printer names the exporter reports after an export (see
    // connectFeatures).
    printerBox_ = placed(new QComboBox(client), "ComboBox1", 360, 248, 49, 20);
    printerBox_->setAccessibleName(QStringLiteral("ComboBox1"));
    printerBox_->setVisible(false);

    // Enter in the search area starts the search; the export button offers its menu.
    for (QWidget *w : std::initializer_list<QWidget *>{keywordEdit_, modeAll_, modeMobile_, modePhone_, modeName_,
                                                       exportButton_})
        w->installEventFilter(this);

    // Tab order: exit, export, keyword, the search modes (姓名/类型, 手机/小灵通, 电话/传真,
    // 所有), search, show all, grid, add.
    const QList<QWidget *> tabOrder{exitButton_, exportButton_, keywordEdit_, modeName_, modeMobile_, modePhone_,
                                    modeAll_, searchButton_, showAllButton_, grid_, addButton_};
    // Links each control to the one before it, starting at 1 so that i - 1 is valid; the eleven
    // controls give ten links, from exit through to add.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // Run after the tab order is set; with only 所有 checked, Tab stops on that radio button and
    // passes over the other three.
    letTabReachCheckedModeOnly();
    // Initial focus goes to the exit button, the head of the tab chain.
    exitButton_->setFocus();

    // Fires every 2000 ms once start has started it, each time calling trimMemory.
    trimTimer_ = new QTimer(this);
    trimTimer_->setObjectName(QStringLiteral("Timer1"));
    trimTimer_->setInterval(2000);
    connect(trimTimer_, &QTimer::timeout, this, &MainWindow::trimMemory);
}

// Builds three sunken panels with the song-style font and plain text format, so a hint or a name
// containing markup characters shows as typed.
void MainWindow::buildStatusBar()
{
    QStatusBar *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(19);
    const int widths[3] = {255, 145, 390};
    for (int i = 0; i < 3; ++i) {
        statusPanels_[i] = new QLabel(bar);
        statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusPanels_[i]->setFont(songTi(12));
        statusPanels_[i]->setTextFormat(Qt::PlainText);
        statusPanels_[i]->setFrameShape(QFrame::Panel);
        statusPanels_[i]->setFrameShadow(QFrame::Sunken);
        // Only panels 0 and 1 get fixed widths (255 and 145); panel 2 is added with stretch 1
        // below and takes the rest of the bar.
        if (i < 2)
            statusPanels_[i]->setFixedWidth(widths[i]);
        bar->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
    }
    statusPanels_[1]->setText(QStringLiteral("测试2"));
    setStatusBar(bar);
}

// Builds the menu bar and both popup menus through three small helpers that set object names; the
// popups are only built here and are shown by showRowMenu and eventFilter.
void MainWindow::buildMenus()
{
    auto action = [](QMenu *menu, const char *name, const QString &caption, const QString &hint = {}) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            a->setStatusTip(hint);
        return a;
    };
    auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    auto menu = [this](QMenu *parent, const char *name, const QString &caption) {
        // A null parent puts the menu on the menu bar; otherwise it becomes a submenu.
        QMenu *m = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    menuBar()->setFont(songTi(12));

    QMenu *system = menu(nullptr, "N1", QStringLiteral("系统(&F)"));
    system->menuAction()->setStatusTip(QStringLiteral("系统菜单"));
    exportShown_ = action(system, "N2", QStringLiteral("导出到Excel"), QStringLiteral("把数据导出到Excel，显示Excel"));
    exportFile_ = action(system, "N3", QStringLiteral("导出到文件"), QStringLiteral("把数据导出到Excel文件，不显示Excel"));
    importContacts_ = action(system, "importContacts", QStringLiteral("导入联系人…"),
                             QStringLiteral("从vCard、CSV或Excel文件导入联系人"));
    exportVCard_ = action(system, "exportVCard", QStringLiteral("导出为 vCard…"),
                          QStringLiteral("把当前列出的联系人导出为vCard文件"));
    exportCsv_ = action(system, "exportCsv", QStringLiteral("导出为 CSV…"),
                        QStringLiteral("把当前列出的联系人导出为CSV文件"));
    serverSettings_ = action(system, "serverSettings", QStringLiteral("通讯录服务器…"),
                             QStringLiteral("设置通讯录服务器的地址、用户名和密码"));
    syncNow_ = action(system, "syncNow", QStringLiteral("立即同步"), QStringLiteral("与通讯录服务器双向同步联系人"));
    compact_ = action(system, "N32", QStringLiteral("压缩数据库"), QStringLiteral("压缩/修复Access数据库"));
    separator(system, "N15");
    exit_ = action(system, "N5", QStringLiteral("退出"), QStringLiteral("退出『Tellaro』"));

    QMenu *edit = menu(nullptr, "N6", QStringLiteral("编辑(&E)"));
    QMenu *renumber = menu(edit, "N36", QStringLiteral("重编序号"));
    renumberByName_ = action(renumber, "N39", QStringLiteral("按姓名"));
    renumberByCategory_ = action(renumber, "N40", QStringLiteral("按类型"));
    renumberByModified_ = action(renumber, "N41", QStringLiteral("按修改日期"));
    pinyin_ = action(edit, "pinyinMatching", QStringLiteral("拼音匹配"),
                     QStringLiteral("按拼音或拼音首字母查找姓名，如zs找到张三"));
    // Checkable so its state can be restored and kept; connectFeatures reads its stored value and
    // saves each change.
    pinyin_->setCheckable(true);
    findDuplicates_ = action(edit, "findDuplicates", QStringLiteral("查找重复联系人…"),
                             QStringLiteral("找出并合并姓名、电话或邮箱相同的联系人"));
    birthdays_ = action(edit, "upcomingBirthdays", QStringLiteral("近期生日…"),
                        QStringLiteral("列出今后30天内过生日的联系人"));

    QMenu *helpMenu = menu(nullptr, "N10", QStringLiteral("帮助(&H)"));
    count_ = action(helpMenu, "N17", QStringLiteral("总数统计"));
    separator(helpMenu, "N16");
    help_ = action(helpMenu, "N11", QStringLiteral("帮助"));
    about_ = action(helpMenu, "N12", QStringLiteral("关于"));

    // The export button's context menu.
    exportMenu_ = new QMenu(this);
    exportMenu_->setObjectName(QStringLiteral("PopupMenu2"));
    exportShownFromMenu_ = action(exportMenu_, "Excel1", QStringLiteral("显示Excel"));
    exportFileFromMenu_ = action(exportMenu_, "Excel2", QStringLiteral("不显示Excel"));
    separator(exportMenu_, "N33");
    compactFromMenu_ = action(exportMenu_, "N34", QStringLiteral("压缩数据库"));

    // The grid's context menu.
    gridMenu_ = new QMenu(this);
    gridMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    editRow_ = action(gridMenu_, "N18", QStringLiteral("修改此条数据"));
    deleteRow_ = action(gridMenu_, "N19", QStringLiteral("删除此条数据"));
    searchFromMenu_ = action(gridMenu_, "N21", QStringLiteral("按条件查找"));
    separator(gridMenu_, "N20");
    cut_ = action(gridMenu_, "N28", QStringLiteral("剪切(&T)"));
    cut_->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    cut_->setVisible(false);
    copy_ = action(gridMenu_, "N23", QStringLiteral("复制(&C)"));
    copy_->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    paste_ = action(gridMenu_, "N27", QStringLiteral("粘贴(&P)"));
    paste_->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    separator(gridMenu_, "N22");
    countFromGrid_ = action(gridMenu_, "N24", QStringLiteral("总数统计"));
    aboutFromGrid_ = action(gridMenu_, "N25", QStringLiteral("关于(&A)"));
    exitFromGrid_ = action(gridMenu_, "N26", QStringLiteral("退出(&Z)"));
    // The two count entries and the three renumber entries are made checkable; countFromMenu reads
    // the checked state of both count entries.
    for (QAction *a : {count_, countFromGrid_, renumberByName_, renumberByCategory_, renumberByModified_})
        a->setCheckable(true);
}

// Creates the feature objects and connects controls and actions to them. ListController,
// ContactExporter and Compactor are owned through unique_ptr; the file export, import flow and
// sync controller have the window as QObject parent.
void MainWindow::connectFeatures()
{
    // Built on the grid's own model, so what the controller lists is what the grid shows.
    list_ = std::make_unique<ListController>(*book_, *grid_->listModel(), *platform_.messages, this);
    exporter_ = std::make_unique<ContactExporter>(spreadsheets_, *platform_.messages, *platform_.printers,
                                                  *platform_.saveDialog, *platform_.clock);
    compactor_ = std::make_unique<Compactor>(*book_, *platform_.messages);
    fileExport_ = new ContactFileExport(*book_, *platform_.messages, *platform_.saveDialog, *platform_.clock, this);
    importFlow_ = new ContactImportFlow(*book_, *platform_.messages, *platform_.openDialog, *platform_.clock, this);
    sync_ = new SyncController(*book_, platform_, this, nullptr, this);
    // The hidden printer list holds the names the last export found.
    exporter_->onPrintersGathered([this](const QStringList &names) {
        printerBox_->clear();
        printerBox_->addItems(names);
    });

    // The controller's count text goes to panel 1, the panel start and the import, merge and sync
    // handlers also write counts to.
    connect(list_.get(), &ListController::countChanged, this, [this](const QString &text) { setPanelText(1, text); });
    // Lets the controller rewrite the keyword box, e.g. when it changes the search text.
    connect(list_.get(), &ListController::keywordTextReplaced, keywordEdit_, &QLineEdit::setText);
    connect(grid_, &ContactGrid::titleClicked, list_.get(), &ListController::sortByColumn);
    connect(grid_, &ContactGrid::openRequested, this, [this] {
        // editor_ stays null until buildSecondaryWindows runs, so a double click before then does
        // nothing.
        if (editor_)
            editor_->openCurrent();
    });
    connect(grid_, &ContactGrid::rowMenuRequested, this, &MainWindow::showRowMenu);

    connect(searchButton_, &QPushButton::clicked, this, &MainWindow::searchByKeyword);
    connect(showAllButton_, &QPushButton::clicked, list_.get(), &ListController::showAll);
    connect(addButton_, &QPushButton::clicked, this, [this] {
        if (editor_)
            editor_->openForAdding();
    });
    // The button exports straight to a file without showing Excel; the shown export is reached
    // through its context menu.
    connect(exportButton_, &QPushButton::clicked, this, &MainWindow::exportToFile);
    connect(exitButton_, &QPushButton::clicked, this, &MainWindow::leave);
    // Every toggle reapplies the focus policies, so Tab always lands on whichever mode is checked
    // now.
    for (QRadioButton *mode : {modeAll_, modeMobile_, modePhone_, modeName_})
        connect(mode, &QRadioButton::toggled, this, &MainWindow::letTabReachCheckedModeOnly);

    // Menu bar entries and their popup twins share one handler, so both routes behave alike.
    for (QAction *a : {exportShown_, exportShownFromMenu_})
        connect(a, &QAction::triggered, this, &MainWindow::exportToShownWorkbook);
    for (QAction *a : {exportFile_, exportFileFromMenu_})
        connect(a, &QAction::triggered, this, &MainWindow::exportToFile);
    connect(importContacts_, &QAction::triggered, importFlow_, &ContactImportFlow::run);
    connect(exportVCard_, &QAction::triggered, this,
            [this] { fileExport_->exportTo(ContactFileExport::Format::VCard, this); });
    connect(exportCsv_, &QAction::triggered, this, [this] { fileExport_->exportTo(ContactFileExport::Format::Csv, this); });
    connect(fileExport_, &ContactFileExport::exported, this, [this](const QString &text) { setPanelText(0, text); });
    // After an import the whole list is shown with its count, as 显示全部 shows it.
    connect(importFlow_, &ContactImportFlow::listReopened, this,
            [this] { setPanelText(1, ListController::countText(book_->count())); });
    // The choice of pinyin matching is kept between starts.
    pinyin_->setChecked(QSettings().value(pinyinSetting, true).toBool());
    // The stored choice is applied before the toggled handler is connected, so restoring it
    // neither writes it back nor reaches the book; the book is told here instead. With nothing
    // stored, the default is on.
    book_->setPinyinMatching(pinyin_->isChecked());
    connect(pinyin_, &QAction::toggled, this, [this](bool on) {
        book_->setPinyinMatching(on);
        // Each toggle is saved at once, so the choice survives even an abnormal end.
        QSettings().setValue(pinyinSetting, on);
    });
    // Both windows are made by buildSecondaryWindows; these entries reach them only through these
    // pointers.
    connect(findDuplicates_, &QAction::triggered, this, [this] { duplicatesWindow_->findAndShow(); });
    connect(birthdays_, &QAction::triggered, this, [this] { birthdaysWindow_->refreshAndShow(); });
    connect(serverSettings_, &QAction::triggered, sync_, &SyncController::openSettings);
    connect(syncNow_, &QAction::triggered, sync_, &SyncController::syncNow);
    // A sync that changed contacts here reopened the list: its count goes to the panel.
    connect(sync_, &SyncController::finished, this,
            [this] { setPanelText(1, ListController::countText(book_->count())); });
    // Both compact entries, in the system menu and the export button's popup, run the same
    // Compactor.
    for (QAction *a : {compact_, compactFromMenu_})
        connect(a, &QAction::triggered, this, [this] { compactor_->compact(); });
    // The menu exits fade the window out first, whereas the exit button calls leave directly.
    for (QAction *a : {exit_, exitFromGrid_})
        connect(a, &QAction::triggered, this, &MainWindow::fadeOutAndLeave);
    connect(renumberByName_, &QAction::triggered, this, [this] { renumberFromMenu(renumberByName_, RenumberOrder::ByName); });
    connect(renumberByCategory_, &QAction::triggered, this,
            [this] { renumberFromMenu(renumberByCategory_, RenumberOrder::ByCategory); });
    connect(renumberByModified_, &QAction::triggered, this,
            [this] { renumberFromMenu(renumberByModified_, RenumberOrder::ByModified); });
    // Each count entry passes itself, so CheckMark is given the entry that was actually chosen.
    connect(count_, &QAction::triggered, this, [this] { countFromMenu(count_); });
    connect(countFromGrid_, &QAction::triggered, this, [this] { countFromMenu(countFromGrid_); });
    // Modal: the main window waits until the help window closes.
    connect(help_, &QAction::triggered, this, [this] {
        if (helpWindow_)
            helpWindow_->exec();
    });
    for (QAction *a : {about_, aboutFromGrid_})
        connect(a, &QAction::triggered, this, [this] {
            if (aboutBox_)
                aboutBox_->exec();
        });
    connect(editRow_, &QAction::triggered, this, [this] {
        if (editor_)
            editor_->openCurrent();
    });
    connect(deleteRow_, &QAction::triggered, this, [this] {
        if (editor_)
            editor_->removeCurrent();
    });
    connect(searchFromMenu_, &QAction::triggered, this, &MainWindow::searchByKeyword);
    // The clipboard commands act on the focused line edit.
    auto onFocusedEdit = [](auto command) {
        // Builds a handler that applies the given QLineEdit member to whatever widget has focus
        // when the action fires; if that widget is not a line edit, e.g. the grid, nothing
        // happens.
        return [command] {
            if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                (edit->*command)();
        };
    };
    connect(cut_, &QAction::triggered, this, onFocusedEdit(&QLineEdit::cut));
    connect(copy_, &QAction::triggered, this, onFocusedEdit(&QLineEdit::copy));
    connect(paste_, &QAction::triggered, this, onFocusedEdit(&QLineEdit::paste));
}

// Makes the about box, the help and detail windows, the editor and the finding windows, and joins
// their signals to the main window. A copy that found another one running skips the sync start, so
// it contacts no server before it quits.
void MainWindow::buildSecondaryWindows()
{
    // Given a function rather than a name, so the about box reads the login name when it needs it.
    aboutBox_ = new AboutBox([this] { return userName(); }, platform_.shell, this);
    helpWindow_ = new HelpWindow(this);
    detailWindow_ = new DetailWindow(platform_.shell, this);
    editor_ = std::make_unique<ContactEditor>(*book_, *detailWindow_, *platform_.messages, *platform_.clock, this);
    // Double-clicking the name in the detail window copies it into the search box.
    connect(detailWindow_, &DetailWindow::nameDoubleClicked, keywordEdit_, &QLineEdit::setText);
    connect(detailWindow_, &DetailWindow::hintChanged, this, [this](const QString &hint) { setPanelText(0, hint); });
    duplicatesWindow_ = new DuplicatesWindow(*book_, *platform_.messages, *platform_.clock, this);
    birthdaysWindow_ = new BirthdaysWindow(*book_, *platform_.messages, *platform_.clock, this);
    connect(duplicatesWindow_, &DuplicatesWindow::hintChanged, this, [this](const QString &hint) { setPanelText(0, hint); });
    // A merge deleted contacts and reopened the list: its count goes to the panel.
    connect(duplicatesWindow_, &DuplicatesWindow::contactsMerged, this,
            [this] { setPanelText(1, ListController::countText(book_->count())); });
    // Choosing a contact in the birthday list opens it in the editor.
    connect(birthdaysWindow_, &BirthdaysWindow::contactChosen, editor_.get(), &ContactEditor::openContact);
    // The syncs the server settings ask for: one now, and then every N minutes.
    if (!quitRequested_)
        sync_->startUp();
}

void MainWindow::start()
{
    // Comes first; a second copy still completes start-up, since its quit is only queued.
    checkSingleInstance();
    // A skin that fails to load is reported and start-up goes on with the default look.
    runGuarded(*platform_.messages, [] { activateSkin(*qApp); });
    setWindowIcon(tellaroIcon());
    const QString user = userName();
    // With an empty login name the title leaves out the user part.
    setWindowTitle(user.isEmpty() ? QStringLiteral("Tellaro 通讯录")
                                  : QStringLiteral("Tellaro 通讯录 —— 当前用户：%1").arg(user));
    setPanelText(0, QString());
    setPanelText(2, QStringLiteral("     〖设计：Osterfeld  Varnel〗"));
    // Locating, preparing and opening the file share one guard: if any step throws, the count is
    // not written to panel 1 and the rest of start still runs.
    runGuarded(*platform_.messages, [this] {
        const DataLocation location = contactLocation(platform_);
        location.prepare(*platform_.messages, writeEmptyContactFile);
        // The folder is passed with a trailing slash, so the book can append the file name
        // directly.
        book_->openInFolder(location.folder() + QLatin1Char('/'));
        setPanelText(1, ListController::countText(book_->count()));
    });
    // Runs after the opening, since it returns early when the list did not open.
    announceBirthdays();
    trimTimer_->start();
}

void MainWindow::announceBirthdays()
{
    // A reminder, not a feature the start depends on: a file that cannot be read for it has
    // already been reported by the opening of the list.
    if (!book_->isListOpen())
        return;
    // Looks 7 days ahead from the clock's current date; any std::exception is swallowed and panel
    // 0 keeps what it had.
    try {
        const QList<Birthdays::Ahead> ahead =
            Birthdays::ahead(book_->connection(), platform_.clock->now().date(), birthdayNoticeDays);
        setPanelText(0, Birthdays::notice(ahead, birthdayNoticeDays));
    } catch (const std::exception &) {
    }
}

void MainWindow::checkSingleInstance()
{
    // Claiming the marker under the application title succeeds only for the first running copy,
    // which simply carries on.
    if (platform_.instanceMarker->claim(MessageService::applicationTitle()))
        return;
    platform_.messages->typedDialog(MessageIcon::Information, QStringLiteral("该程序已经运行，请不要重复运行！"));
    // The request takes effect once the message loop runs; start-up goes on until then.
    quitRequested_ = true;
    // Queued, so quit runs once the event loop starts; quitRequested_ lets callers see the copy is
    // ending before then.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

QString MainWindow::userName() const
{
    return platform_.userName->loginName();
}

// Panels are 0 to 2; the index goes straight into the three-entry array.
void MainWindow::setPanelText(int panel, const QString &text)
{
    statusPanels_[panel]->setText(text);
}

// Checks the three other modes in turn and falls back to All, which also covers 所有 being the
// checked one.
SearchMode MainWindow::checkedSearchMode() const
{
    if (modeMobile_->isChecked())
        return SearchMode::MobileOrPhs;
    if (modePhone_->isChecked())
        return SearchMode::PhoneOrFax;
    if (modeName_->isChecked())
        return SearchMode::NameOrCategory;
    return SearchMode::All;
}

// Tab stops only at widgets with StrongFocus; ClickFocus ones still take focus by mouse but are
// skipped by Tab.
void MainWindow::letTabReachCheckedModeOnly()
{
    // The arrow keys still move between all four: Qt moves the focus among exclusive
    // radio buttons whatever their focus policy.
    for (QRadioButton *mode : {modeAll_, modeMobile_, modePhone_, modeName_})
        mode->setFocusPolicy(mode->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// Passes the keyword as typed together with the checked mode; the controller does the search.
void MainWindow::searchByKeyword()
{
    list_->search(checkedSearchMode(), keywordEdit_->text());
}

// The CheckMark lives for the duration of the call; countAll is told true when either of the two
// count entries is checked.
void MainWindow::countFromMenu(QAction *entry)
{
    const CheckMark mark(entry);
    list_->countAll(count_->isChecked() || countFromGrid_->isChecked());
}

// The CheckMark on the chosen entry lives while the controller renumbers in the given order.
void MainWindow::renumberFromMenu(QAction *entry, RenumberOrder order)
{
    const CheckMark mark(entry);
    list_->renumber(order);
}

// Sends the grid's shown columns, in their shown order with their titles, plus the book's list
// under the grid's object name, as the only sheet of the shown workbook.
void MainWindow::exportToShownWorkbook()
{
    QList<ContactExporter::Column> columns;
    for (const ContactGrid::ShownColumn &c : grid_->shownColumns())
        columns.append({c.title, c.field});
    exporter_->exportToShownWorkbook({{grid_->objectName(), columns, &book_->list()}});
}

// Exports the book's whole current list, with the window as the parent for any dialog.
void MainWindow::exportToFile()
{
    exporter_->exportToFile(book_->list(), this);
}

// malloc_trim(0) keeps no extra free space at the top of the heap; processEvents then lets pending
// events run. Called every two seconds by trimTimer_.
void MainWindow::trimMemory()
{
    malloc_trim(0); // give freed heap memory back to the system
    QCoreApplication::processEvents();
}

void MainWindow::leave()
{
    // A workbook the user keeps open keeps the program open: then nothing else happens.
    if (!SpreadsheetWindow::closeAll())
        return;
    // The clipboard clearing and the list closing are guarded: a failure is reported and close
    // still runs.
    runGuarded(*platform_.messages, [this] {
        platform_.clipboard->clear();
        book_->closeList();
    });
    close();
}

void MainWindow::fadeOutAndLeave()
{
    // The animation has the window as parent and deletes itself when it stops, so each fade leaves
    // nothing behind.
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(1000);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Closing a window that is already hidden would leave the program running: it closes
    // while still shown, faded out.
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        // close returns false when closeEvent ignored the event, which happens when a workbook
        // stays open.
        if (!close()) {
            // Kept open (a workbook the user did not let go): the window comes back.
            setWindowOpacity(1.0);
            setEnabled(true);
        }
    });
    setEnabled(false); // the window takes no input while it fades out
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Shows the grid's popup at the given screen position; onRow is false when the click was not on a
// row, e.g. below the last one.
void MainWindow::showRowMenu(const QPoint &globalPosition, bool onRow)
{
    // Changing and deleting act on the row under the mouse; elsewhere there is none.
    editRow_->setEnabled(onRow);
    deleteRow_->setEnabled(onRow);
    // exec blocks until the menu closes; both entries are enabled again afterwards, so the next
    // showing starts from a known state.
    gridMenu_->exec(globalPosition);
    editRow_->setEnabled(true);
    deleteRow_->setEnabled(true);
}

// Asks every open workbook to close before the window does; closed is emitted only once the close
// has been accepted.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // A shown workbook asks its save question before the program ends; kept open, it
    // keeps the main window open too, so nothing typed there is lost.
    if (!SpreadsheetWindow::closeAll()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    emit closed();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Enter or Return in the keyword box or on a search mode clicks 查找 without consuming the key;
    // the export button is excluded, so Enter there presses that button itself.
    if (event->type() == QEvent::KeyPress && watched != exportButton_) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            searchButton_->click(); // the key itself goes on to the control as usual
    }
    // A right click on the export button shows its popup with the two export choices and
    // compaction; the event is consumed so no other menu appears.
    if (watched == exportButton_ && event->type() == QEvent::ContextMenu) {
        exportMenu_->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
