/*
 * Builds and runs the main address-book window: a data grid over one query on one database
 * connection, a search area, action buttons, menus, a three-panel status bar and a periodic timer.
 * The constructor creates the connection and query, builds controls and menus, and opens the
 * connection with its stored settings. FormCreate then checks for a running instance, reconnects
 * through a string built from the program folder, opens the query and starts the timer. Hints
 * never appear as tooltips: event() and eventFilter route them into the first status panel.
 * Several menu entries and the export button share handlers, and database work runs through
 * guarded.
 */
#include "app/MainForm.h"

#include "app/Skin.h"
#include "browse/ContactGrid.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "platform/SystemColors.h"
#include "store/ConnectionString.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/ListStatement.h"

#include <QAccessible>
#include <QApplication>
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
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

#include <malloc.h>

namespace {

// Names and places a widget in one call and returns it with its own type, so callers can assign it
// straight to typed members.
template <typename W>
W *placed(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The hint of a control: shown in the first status panel while the mouse is over it,
// never as a pop-up tooltip.
void setHint(QWidget *widget, const QString &hint)
{
    widget->setStatusTip(hint);
}

} // namespace

// Order matters: the query needs the connection, the grid built in buildControls needs the query,
// and FormCreate needs the timer and status panels made there.
TmainForm::TmainForm(Platform platform, QWidget *parent)
    : QMainWindow(parent), platform_(std::move(platform))
{
    setObjectName(QStringLiteral("mainForm"));
    ADOConnection1 = new DbConnection(this);
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    ADOQuery1 = new DbQuery(ADOConnection1, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    // The query gets its statement and the field names it exposes before any grid is bound to it.
    ADOQuery1->addSql(ListStatement::text());
    ADOQuery1->setFixedFields(ListStatement::fieldNames());

    buildControls();
    buildMenus();
    applyStoredSettings();
    FormCreate();
}

TmainForm::~TmainForm() = default;

void TmainForm::buildControls()
{
    setFont(msSansSerif8());
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // The client is fixed at 790 x 370, and every control below is placed at absolute coordinates
    // inside it.
    client->setFixedSize(790, 370);
    client->setStatusTip(QStringLiteral("Tellaro1.2.2")); // the window's own hint
    setCentralWidget(client);

    // The picture label spans the client behind the grid; the grid is created later and so is
    // drawn above it where the two overlap, from top 0 to 292.
    Image1 = placed(new QLabel(client), "Image1", 8, 0, 777, 369);
    setHint(Image1, QStringLiteral("Tellaro"));

    DBGrid1 = placed(new ContactGrid(ADOQuery1, client), "DBGrid1", 8, 0, 777, 292);
    DBGrid1->setAccessibleName(QStringLiteral("通讯录"));
    connect(DBGrid1, &ContactGrid::titleClicked, this, &TmainForm::DBGrid1TitleClick);
    // The clicked index is not passed on; DBGrid1DblClick is called without arguments.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });

    Label1 = placed(new QLabel(QStringLiteral("请输入查找关键字"), client), "Label1", 288, 296, 96, 12);
    Label1->setFont(songTi(12));
    // adjustSize replaces the 96 x 12 size given just above with the size of the text in its font.
    Label1->adjustSize();

    GroupBox1 = placed(new QGroupBox(QStringLiteral("选择查找方式"), client), "GroupBox1", 16, 296, 209, 65);
    GroupBox1->setFont(songTi(12));
    RadioButton1 = placed(new QRadioButton(QStringLiteral("所有"), GroupBox1), "RadioButton1", 16, 18, 81, 17);
    RadioButton2 = placed(new QRadioButton(QStringLiteral("手机/小灵通"), GroupBox1), "RadioButton2", 104, 18, 97, 17);
    RadioButton3 = placed(new QRadioButton(QStringLiteral("电话/传真"), GroupBox1), "RadioButton3", 104, 40, 97, 17);
    RadioButton4 = placed(new QRadioButton(QStringLiteral("姓名/类型"), GroupBox1), "RadioButton4", 16, 40, 81, 17);
    setHint(RadioButton1, QStringLiteral("查找方式：按QQ/MSN号码"));
    setHint(RadioButton2, QStringLiteral("查找方式：按手机号码"));
    setHint(RadioButton3, QStringLiteral("查找方式：按电话号码"));
    setHint(RadioButton4, QStringLiteral("查找方式：按姓名/类型"));
    // The four buttons share GroupBox1 as parent, so Qt's auto-exclusivity keeps at most one
    // checked; RadioButton1 starts as that one.
    RadioButton1->setChecked(true);

    seachEdit = placed(new QLineEdit(client), "seachEdit", 272, 312, 129, 20);
    seachEdit->setFont(songTi(12));
    seachEdit->setAccessibleName(QStringLiteral("请输入查找关键字"));
    setHint(seachEdit, QStringLiteral("请输入查找关键字"));
    {
        QPalette p = seachEdit->palette();
        // Base is the role a line edit paints its text area with.
        p.setColor(QPalette::Base, infoBackground());
        seachEdit->setPalette(p);
    }

    // Every button is 70 x 25. An empty hint leaves the status tip unset, so eventFilter falls
    // back to the client's hint: hovering addbt shows "Tellaro1.2.2".
    auto button = [&](const char *name, const QString &caption, int left, int top, const QString &hint) {
        auto *b = placed(new QPushButton(caption, client), name, left, top, 70, 25);
        b->setFont(songTi(12));
        b->setAutoDefault(true); // Enter presses the button that has the focus
        if (!hint.isEmpty())
            setHint(b, hint);
        return b;
    };
    seachButton = button("seachButton", QStringLiteral("查找"), 296, 336, QStringLiteral("按关键字和查找方式查找信息"));
    allButton = button("allButton", QStringLiteral("显示全部"), 448, 320, QStringLiteral("显示数据库所有信息并统计总数"));
    addbt = button("addbt", QStringLiteral("增加数据"), 528, 320, QString());
    Button_Print = button("Button_Print", QStringLiteral("导出"), 608, 320, QStringLiteral("导出数据到Excel文件"));
    exitButton = button("exitButton", QStringLiteral("退出"), 688, 320, QString());
    connect(seachButton, &QPushButton::clicked, this, [this] { seachButtonClick(); });
    connect(allButton, &QPushButton::clicked, this, [this] { allButtonClick(); });
    connect(addbt, &QPushButton::clicked, this, [this] { addbtClick(); });
    // The export button runs the same handler as the export-to-file menu entry N3.
    connect(Button_Print, &QPushButton::clicked, this, [this] { N3Click(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { exitButtonClick(); });

    ComboBox1 = placed(new QComboBox(client), "ComboBox1", 360, 248, 49, 20);
    ComboBox1->setAccessibleName(QStringLiteral("ComboBox1"));
    ComboBox1->setVisible(false);

    // The window watches its controls: for the hint of the control under the mouse, Enter in
    // the search area and the export button's context menu.
    for (QWidget *w : client->findChildren<QWidget *>())
        w->installEventFilter(this);

    // Tab order: exitButton, Button_Print, seachEdit, GroupBox1, seachButton, allButton,
    // DBGrid1, addbt; inside the group RadioButton4, 2, 3, 1.
    setTabOrder(exitButton, Button_Print);
    setTabOrder(Button_Print, seachEdit);
    setTabOrder(seachEdit, RadioButton4);
    setTabOrder(RadioButton4, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, RadioButton1);
    setTabOrder(RadioButton1, seachButton);
    setTabOrder(seachButton, allButton);
    setTabOrder(allButton, DBGrid1);
    setTabOrder(DBGrid1, addbt);
    // Focus starts on exitButton, the first control in the tab chain above.
    exitButton->setFocus();

    QStatusBar *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(19);
    // Panels 0 and 1 get fixed widths of 255 and 145; panel 2 is added with stretch 1 and fills
    // whatever width remains.
    const int widths[3] = {255, 145, 390};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(bar);
        statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusPanels[i]->setFont(songTi(12));
        statusPanels[i]->setFrameShape(QFrame::Panel);
        statusPanels[i]->setFrameShadow(QFrame::Sunken);
        if (i < 2)
            statusPanels[i]->setFixedWidth(widths[i]);
        bar->addWidget(statusPanels[i], i == 2 ? 1 : 0);
    }
    // Panel 1 keeps this text until FormCreate writes the record count there, and keeps it if that
    // guarded step does not reach the count.
    statusPanels[1]->setText(QStringLiteral("测试2"));
    setStatusBar(bar);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1Timer runs every 2000 ms once FormCreate starts the timer.
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TmainForm::Timer1Timer);
}

void TmainForm::buildMenus()
{
    // Adds a named entry; an empty hint leaves its status tip unset.
    auto action = [this](QMenu *menu, const char *name, const QString &caption, const QString &hint = {}) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            a->setStatusTip(hint);
        return a;
    };
    auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setFont(songTi(12));

    // The ampersand marks the letter that opens the menu with Alt.
    N1 = bar->addMenu(QStringLiteral("系统(&F)"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->menuAction()->setStatusTip(QStringLiteral("系统菜单"));
    N2 = action(N1, "N2", QStringLiteral("导出到Excel"), QStringLiteral("把数据导出到Excel，显示Excel"));
    N3 = action(N1, "N3", QStringLiteral("导出到文件"), QStringLiteral("把数据导出到Excel文件，不显示Excel"));
    N32 = action(N1, "N32", QStringLiteral("压缩数据库"), QStringLiteral("压缩/修复Access数据库"));
    separator(N1, "N15");
    N5 = action(N1, "N5", QStringLiteral("退出"), QStringLiteral("退出『Tellaro』"));

    N6 = bar->addMenu(QStringLiteral("编辑(&E)"));
    N6->setObjectName(QStringLiteral("N6"));
    N36 = N6->addMenu(QStringLiteral("重编序号"));
    N36->setObjectName(QStringLiteral("N36"));
    N39 = action(N36, "N39", QStringLiteral("按姓名"));
    N40 = action(N36, "N40", QStringLiteral("按类型"));
    N41 = action(N36, "N41", QStringLiteral("按修改日期"));

    N10 = bar->addMenu(QStringLiteral("帮助(&H)"));
    N10->setObjectName(QStringLiteral("N10"));
    N17 = action(N10, "N17", QStringLiteral("总数统计"));
    separator(N10, "N16");
    N11 = action(N10, "N11", QStringLiteral("帮助"));
    N12 = action(N10, "N12", QStringLiteral("关于"));

    // The export button's context menu.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Excel1 = action(PopupMenu2, "Excel1", QStringLiteral("显示Excel"));
    Excel2 = action(PopupMenu2, "Excel2", QStringLiteral("不显示Excel"));
    separator(PopupMenu2, "N33");
    N34 = action(PopupMenu2, "N34", QStringLiteral("压缩数据库"));

    // A context menu that no control offers; its entries exist for their handlers.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N18 = action(PopupMenu1, "N18", QStringLiteral("修改此条数据"));
    N19 = action(PopupMenu1, "N19", QStringLiteral("删除此条数据"));
    N21 = action(PopupMenu1, "N21", QStringLiteral("按条件查找"));
    separator(PopupMenu1, "N20");
    N28 = action(PopupMenu1, "N28", QStringLiteral("剪切(&T)"));
    N28->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    N28->setVisible(false);
    N23 = action(PopupMenu1, "N23", QStringLiteral("复制(&C)"));
    N23->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    N27 = action(PopupMenu1, "N27", QStringLiteral("粘贴(&P)"));
    N27->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    separator(PopupMenu1, "N22");
    N24 = action(PopupMenu1, "N24", QStringLiteral("总数统计"));
    N25 = action(PopupMenu1, "N25", QStringLiteral("关于(&A)"));
    N26 = action(PopupMenu1, "N26", QStringLiteral("退出(&Z)"));
    // These five can carry a check mark, so a handler serving several of them can mark the clicked
    // one, as CheckMark does.
    for (QAction *a : {N17, N24, N39, N40, N41})
        a->setCheckable(true);

    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
    connect(N32, &QAction::triggered, this, [this] { N32Click(); });
    connect(N5, &QAction::triggered, this, [this] { N5Click(); });
    // The three renumbering entries share N39Click, which receives the entry that was clicked.
    for (QAction *a : {N39, N40, N41})
        connect(a, &QAction::triggered, this, [this, a] { N39Click(a); });
    // N17 and N24 share N17Click, which is told which of the two was clicked.
    connect(N17, &QAction::triggered, this, [this] { N17Click(N17); });
    connect(N11, &QAction::triggered, this, [this] { N11Click(); });
    connect(N12, &QAction::triggered, this, [this] { N12Click(); });
    // The export button's menu reuses the main menu's handlers: Excel1 runs N2's, Excel2 runs N3's
    // and N34 runs N32's.
    connect(Excel1, &QAction::triggered, this, [this] { N2Click(); });
    connect(Excel2, &QAction::triggered, this, [this] { N3Click(); });
    connect(N34, &QAction::triggered, this, [this] { N32Click(); });
    connect(N18, &QAction::triggered, this, [this] { N18Click(); });
    connect(N19, &QAction::triggered, this, [this] { N19Click(); });
    // N21 runs the same search as the search button.
    connect(N21, &QAction::triggered, this, [this] { seachButtonClick(); });
    connect(N28, &QAction::triggered, this, [this] { N28Click(); });
    connect(N23, &QAction::triggered, this, [this] { N23Click(); });
    connect(N27, &QAction::triggered, this, [this] { N27Click(); });
    connect(N24, &QAction::triggered, this, [this] { N17Click(N24); });
    connect(N25, &QAction::triggered, this, [this] { N12Click(); });
    connect(N26, &QAction::triggered, this, [this] { N5Click(); });
}

// The three other windows are made elsewhere and handed in after construction; only the pointers
// are stored.
void TmainForm::setSecondaryWindows(TaboutForm *about, ThelpForm *help, TProgramForm *program)
{
    aboutForm = about;
    helpForm = help;
    ProgramForm = program;
}

bool TmainForm::guarded(const std::function<void()> &handler)
{
    // Returns runGuarded's result for the handler, run with this form's message service.
    return runGuarded(messages(), handler);
}

QString TmainForm::panelText(int panel) const
{
    // Precondition: panel is 0, 1 or 2, one of the three panels built in buildControls.
    return statusPanels[panel]->text();
}

void TmainForm::setPanelText(int panel, const QString &text)
{
    statusPanels[panel]->setText(text);
}

QString TmainForm::countText(int count)
{
    // For example, 42 gives " 当前数据总数： 42", with the leading space.
    return QStringLiteral(" 当前数据总数： ") + QString::number(count);
}

// The connection's stored settings: connected, through the bare file name in the working
// folder, without a password. FormCreate replaces them.
void TmainForm::applyStoredSettings()
{
    ADOConnection1->setLoginPrompt(false);
    ADOConnection1->setConnectionString(ConnectionString::stored());
    // The open runs through guarded. When a connection string is set, FormCreate later closes this
    // connection and reconnects anyway.
    guarded([this] { ADOConnection1->open(); });
}

void TmainForm::FormCreate()
{
    // The instance check runs first. When another instance is found, it only queues a quit, so the
    // rest of FormCreate still runs.
    CheckSingleInstance();
    // skinActive_ keeps a later FormCreate from activating the skin and setting the icon again;
    // the flag is set whatever the guarded call returned.
    if (!skinActive_) {
        guarded([] { activateSkin(*qApp); });
        skinActive_ = true;
        setWindowIcon(tellaroIcon());
    }
    const QString user = GetWindowsUserName();
    // Without a login name the title leaves out the user part.
    setWindowTitle(user.isEmpty() ? QStringLiteral("Tellaro 通讯录")
                                  : QStringLiteral("Tellaro 通讯录 —— 当前用户：%1").arg(user));
    // Clears the hint panel; panel 1 is filled by the count below.
    setPanelText(0, QString());
    setPanelText(2, QStringLiteral("     〖设计：Osterfeld  Varnel〗"));
    // Any earlier connection is closed and its string cleared, so the new string is set on a
    // closed connection.
    if (!ADOConnection1->connectionString().isEmpty()) {
        ADOConnection1->close();
        ADOConnection1->setConnectionString(QString());
    }
    guarded([this] {
        // The program folder from the platform wins, and the executable's folder is used when it
        // is empty. A '/' is appended, so compose receives a folder ending in a separator.
        const QString folder = (platform_.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                  : platform_.programFolder) +
                               QLatin1Char('/');
        ADOConnection1->setLoginPrompt(false);
        ADOConnection1->setConnectionString(ConnectionString::compose(folder));
        ADOConnection1->open();
        // These steps share one guarded block, so an exception from any step skips the steps after
        // it, the count included.
        ADOQuery1->open();
        setPanelText(1, countText(ADOQuery1->recordCount()));
    });
    // The timer starts whatever the outcome of the guarded block.
    Timer1->start();
}

void TmainForm::CheckSingleInstance()
{
    // A true result from claim, under the application title, ends the check at once.
    if (platform_.instanceMarker->claim(MessageService::applicationTitle()))
        return;
    messages().typedDialog(MessageIcon::Information, QStringLiteral("该程序已经运行，请不要重复运行！"));
    // The request takes effect once the message loop runs; start-up goes on until then.
    quitRequested_ = true;
    // Queued on the application, the quit runs only once the event loop processes it.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

QString TmainForm::GetWindowsUserName()
{
    return platform_.userName->loginName();
}

void TmainForm::Timer1Timer()
{
    malloc_trim(0); // give freed heap memory back to the system
    // Pending events are run from inside the timer slot itself on each tick.
    QCoreApplication::processEvents();
}

void TmainForm::exitButtonClick()
{
    // Clipboard clearing and query closing share one guarded block; close() below runs after the
    // block returns.
    guarded([this] {
        platform_.clipboard->clear();
        ADOQuery1->close();
    });
    close();
}

void TmainForm::N5Click()
{
    // The animation is a child of the window and deletes itself when it stops.
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    // Opacity runs from 1 to 0 over 1000 ms.
    fade->setDuration(1000);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Closing a window that is already hidden would leave the program running: close it
    // while it is still shown, faded out.
    connect(fade, &QPropertyAnimation::finished, this, [this] { close(); });
    setEnabled(false); // the window takes no input while it fades out
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TmainForm::N28Click()
{
    // Acts only when a QLineEdit such as the search field has the focus; with the focus elsewhere
    // the entry does nothing. N23Click and N27Click follow the same rule.
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        edit->cut();
}

void TmainForm::N23Click()
{
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        edit->copy();
}

void TmainForm::N27Click()
{
    if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        edit->paste();
}

bool TmainForm::event(QEvent *event)
{
    // Hints go to the first status panel, never into pop-up tooltips.
    if (event->type() == QEvent::StatusTip) {
        // Returning true skips QMainWindow's own handling, which would show the tip as a temporary
        // status bar message over the panels.
        setPanelText(0, static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    // ToolTip events are consumed without being shown, so no tooltip ever appears.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QMainWindow::event(event);
}

bool TmainForm::eventFilter(QObject *watched, QEvent *event)
{
    // On entering a widget, walks up to the nearest widget with a hint and shows it. The walk
    // stops at this window, or at null if it passes above it.
    if (event->type() == QEvent::Enter && watched->isWidgetType()) {
        QWidget *w = static_cast<QWidget *>(watched);
        while (w && w->statusTip().isEmpty() && w != this)
            w = w->parentWidget();
        setPanelText(0, w ? w->statusTip() : QString());
    }
    // The search area is the edit field and the four mode buttons.
    const bool searchArea = watched == seachEdit || watched == RadioButton1 || watched == RadioButton2 ||
                            watched == RadioButton3 || watched == RadioButton4;
    if (event->type() == QEvent::KeyPress && searchArea) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Character 13 is the carriage return handed to seachEditKeyPress for Return and Enter
            // alike.
            QChar enter(13);
            seachEditKeyPress(enter); // the key itself goes on to the control as usual
        }
    }
    // Opens PopupMenu2 at the pointer's screen position and consumes the event, so no other
    // context menu appears.
    if (watched == Button_Print && event->type() == QEvent::ContextMenu) {
        PopupMenu2->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    // All other events, including the Enter and key-press events handled above, go on to the base
    // filter.
    return QMainWindow::eventFilter(watched, event);
}
