/*
 * Shows a spreadsheet application's active workbook as tabs of table views, one per worksheet, and
 * lets the user save the workbook or close the window. rebuild replaces the tabs when the set of
 * worksheets changes. scheduleRefresh gathers value and format changes into one later refreshNow,
 * which resets each SheetModel and lays out its view again. models_ and shown_ run parallel to the
 * tabs, so index i in each is tab i.
 */
#include "spreadsheet/SpreadsheetWindow.h"

#include "spreadsheet/SpreadsheetApplication.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

// A worksheet as a table: its used cells plus a margin of empty ones, as a sheet looks.
class SheetModel : public QAbstractTableModel {
public:
    // Holds only a reference, so the worksheet must outlive the model; rebuild deletes every view,
    // and its model with it, before replacing shown_.
    SheetModel(const Worksheet &sheet, QObject *parent) : QAbstractTableModel(parent), sheet_(sheet)
    {
        countCells();
    }

    void refresh()
    {
        // The reset tells the view that size and cells may all have changed; counts and the font
        // cache are redone between begin and end.
        beginResetModel();
        fonts_.clear();
        countCells();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columns_; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return section + 1;
        // Rows are numbered from 1; column section 0 asks columnLetters for column 1.
        return columnLetters(section + 1);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Model indexes are 0-based and the sheet is 1-based: index (0, 0) reads sheet cell (1,
        // 1).
        const int row = index.row() + 1, column = index.column() + 1;
        switch (role) {
        case Qt::DisplayRole:
            return sheet_.value(row, column);
        case Qt::FontRole:
            return fontFor(sheet_.format(row, column));
        case Qt::ForegroundRole: {
            const CellFormat f = sheet_.format(row, column);
            if (!f.fontColor)
                return {};
            return QColor(QRgb(rgbFromSpreadsheetColor(*f.fontColor)));
        }
        case Qt::TextAlignmentRole:
            return int(alignmentFor(sheet_.format(row, column)));
        default:
            return {};
        }
    }

private:
    void countCells()
    {
        // At least 50 rows and 26 columns are shown: a sheet using 80 rows and 3 columns gives 80
        // by 26.
        rows_ = std::max(sheet_.usedRowCount(), 50);
        columns_ = std::max(sheet_.usedColumnCount(), 26);
    }

    QFont fontFor(const CellFormat &f) const
    {
        // Fonts are cached per distinct format; the map is mutable because data() is const.
        auto it = fonts_.find(f);
        if (it == fonts_.end()) {
            QFont font;
            // The sheet's font first, then the CJK fonts a Linux desktop has for Chinese text.
            font.setFamilies({f.fontName.value_or(sheetdefaults::fontName), QStringLiteral("SimSun"),
                              QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
            font.setPointSizeF(f.fontSize.value_or(sheetdefaults::fontSize));
            font.setBold(f.bold.value_or(false));
            it = fonts_.emplace(f, font).first;
        }
        return it->second;
    }

    static Qt::Alignment alignmentFor(const CellFormat &f)
    {
        Qt::Alignment a;
        // An unset horizontal alignment counts as General, which shows left-aligned, as Left and
        // Fill do.
        switch (f.horizontal.value_or(HorizontalAlignment::General)) {
        case HorizontalAlignment::Center:
        case HorizontalAlignment::CenterAcrossSelection: a = Qt::AlignHCenter; break;
        case HorizontalAlignment::Right: a = Qt::AlignRight; break;
        case HorizontalAlignment::Justify:
        case HorizontalAlignment::Distributed: a = Qt::AlignJustify; break;
        default: a = Qt::AlignLeft; break; // general text, left, fill
        }
        // An unset vertical alignment counts as Bottom; Center, Justify and Distributed show
        // vertically centred.
        switch (f.vertical.value_or(VerticalAlignment::Bottom)) {
        case VerticalAlignment::Top: a |= Qt::AlignTop; break;
        case VerticalAlignment::Bottom: a |= Qt::AlignBottom; break;
        default: a |= Qt::AlignVCenter; break;
        }
        return a;
    }

    const Worksheet &sheet_;
    int rows_ = 0, columns_ = 0;
    mutable std::map<CellFormat, QFont> fonts_;
};

SpreadsheetWindow::SpreadsheetWindow(std::shared_ptr<SpreadsheetApplication> application)
    : application_(std::move(application)), tabs_(new QTabWidget(this))
{
    // The window is deleted once a close is accepted, which drops its hold on the application.
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(tabs_);
    tabs_->setTabPosition(QTabWidget::South);

    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    save_ = file->addAction(QStringLiteral("保存(&S)"), this, &SpreadsheetWindow::saveActiveWorkbook);
    save_->setShortcut(QKeySequence::Save);
    file->addSeparator();
    close_ = file->addAction(QStringLiteral("关闭(&C)"), this, &QWidget::close);
    close_->setShortcut(QKeySequence::Close);

    resize(1000, 640);
    // rebuild enables save_, so it must run after the menu is built.
    rebuild();
}

SpreadsheetWindow::~SpreadsheetWindow() = default;

QTableView *SpreadsheetWindow::sheetView(int index) const
{
    return qobject_cast<QTableView *>(tabs_->widget(index));
}

void SpreadsheetWindow::rebuild()
{
    // Worksheet pointers in workbook order identify what is shown; with no workbook the list is
    // empty and every tab is removed.
    Workbook *workbook = application_->currentWorkbook();
    std::vector<const Worksheet *> sheets;
    if (workbook)
        for (int i = 1; i <= workbook->worksheetCount(); ++i)
            sheets.push_back(&workbook->worksheets(i));

    setWindowTitle(workbook ? application_->caption_ + QStringLiteral(" - ") + workbook->name()
                            : application_->caption_);
    save_->setEnabled(workbook != nullptr);

    if (sheets == shown_) { // the same sheets: only names may have changed
        for (int i = 0; i < int(sheets.size()); ++i)
            tabs_->setTabText(i, sheets[i]->name());
        return;
    }
    while (tabs_->count() > 0) {
        QWidget *page = tabs_->widget(0);
        tabs_->removeTab(0);
        delete page; // its model goes with it
    }
    models_.clear();
    shown_ = sheets;
    for (const Worksheet *sheet : sheets) {
        auto *view = new QTableView;
        auto *model = new SheetModel(*sheet, view);
        view->setModel(model);
        models_.push_back(model);
        layOut(view, *sheet);
        tabs_->addTab(view, sheet->name());
    }
}

void SpreadsheetWindow::scheduleRefresh()
{
    // However many changes arrive before control returns to the event loop, there is only one
    // refresh, because the flag stays set until refreshNow runs.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, &SpreadsheetWindow::refreshNow);
}

void SpreadsheetWindow::refreshNow()
{
    refreshPending_ = false;
    // Nothing is refreshed once the window closes for the application or the application has quit.
    if (closingForApplication_ || application_->hasQuit())
        return;
    for (size_t i = 0; i < models_.size(); ++i) {
        models_[i]->refresh();
        layOut(sheetView(int(i)), *shown_[i]);
    }
}

// Row heights are in points, as the sheet keeps them; spans show values centred across
// the selection.
void SpreadsheetWindow::layOut(QTableView *view, const Worksheet &sheet)
{
    // Sheet heights are in points; at 96 dpi a point is 96 / 72 = 1.333 pixels, so a 15-point row
    // becomes 20 pixels.
    const double pixelsPerPoint = view->logicalDpiY() / 72.0;
    const auto pixels = [&](double points) { return int(std::lround(points * pixelsPerPoint)); };
    QHeaderView *rows = view->verticalHeader();
    // A one-pixel minimum keeps very low rows from being raised to the header's minimum size.
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(pixels(sheet.standardHeight()));
    const int usedRows = sheet.usedRowCount(); // the empty margin below has the standard height
    for (int row = 1; row <= usedRows; ++row) {
        const double height = sheet.rowHeight(row);
        if (height != sheet.standardHeight())
            rows->resizeSection(row - 1, pixels(height));
    }
    view->clearSpans();
    for (const CellArea &run : sheet.centredAcrossRuns())
        view->setSpan(run.firstRow - 1, run.firstColumn - 1, 1, run.lastColumn - run.firstColumn + 1);
    view->resizeColumnsToContents();
    // This is 64 pixels at 96 dpi and scales with the screen, so at 144 dpi it is 96.
    const int standardWidth = qRound(64 * view->logicalDpiX() / 96.0); // a sheet's 8.43 characters
    for (int c = 0; c < view->model()->columnCount(); ++c)
        view->setColumnWidth(c, std::max(view->columnWidth(c), standardWidth));
}

void SpreadsheetWindow::saveActiveWorkbook()
{
    if (Workbook *workbook = application_->currentWorkbook())
        application_->saveAskingForFile(*workbook, this);
}

void SpreadsheetWindow::closeForApplication()
{
    // The flag makes closeEvent accept without asking about unsaved workbooks or shutting the
    // application down, and it stops pending refreshes.
    closingForApplication_ = true;
    close();
}

bool SpreadsheetWindow::closeAll()
{
    bool allClosed = true;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<SpreadsheetWindow *>(w); window && window->isVisible())
            allClosed = window->close() && allClosed;
    return allClosed;
}

void SpreadsheetWindow::closeEvent(QCloseEvent *event)
{
    if (!closingForApplication_) {
        // On a refusal the event is ignored, and both the window and the application stay.
        if (!application_->settleUnsavedWorkbooks(this)) {
            event->ignore();
            return;
        }
        // The application stops pointing at this window before shutDown, because the window is
        // deleted after the event is accepted.
        application_->window_ = nullptr;
        application_->shutDown();
    }
    event->accept();
}
