/*
 * Builds the import preview dialog and keeps it in step with the caller's choices. The constructor
 * lays out a file label, a scrolling grid of column boxes, the default category box, the preview
 * table, the counts, the list of unreadable contacts, the duplicate choices and the two buttons.
 * setSource rebuilds the grid from the table's headers, and each box reports a new target through
 * columnChanged. showPlan keeps the plan's first entries in shown_, updates the counts, the list
 * and the buttons, then calls fillPreview, which also reruns when the default category changes. A
 * box's index is a position in columnChoices(), both when the box is built and when columns()
 * reads it back.
 */
#include "interchange/ImportWindow.h"

#include "contacts/ContactFields.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using F = ContactField;
using Kind = ColumnTarget::Kind;

// The fields a contact brings from a file: all but the number and the date of change,
// which the import gives.
QList<ContactField> importedFields()
{
    // Order follows ContactFields::all(). Both the preview's field columns and the column choices
    // use it.
    QList<ContactField> fields;
    for (const ContactFieldInfo &f : ContactFields::all())
        if (f.field != F::Id && f.field != F::Modified)
            fields << f.field;
    return fields;
}

// Column boxes per row of the mapping's grid.
constexpr int kColumnsPerRow = 3;
// The widest a column of the preview starts.
constexpr int kMaxColumnWidth = 220;

// A value outside the three statuses gives an empty text.
QString statusText(ImportCheck::Status status)
{
    switch (status) {
    case ImportCheck::Status::New: return QStringLiteral("新联系人");
    case ImportCheck::Status::AlreadyThere: return QStringLiteral("已存在");
    case ImportCheck::Status::Unreadable: return QStringLiteral("无法读取");
    }
    return {};
}

// A label with its control: the label names the control for screen readers too.
QLabel *labelFor(const QString &text, QWidget *control, QWidget *parent)
{
    // The trailing full-width colon is dropped only from the accessible name: "无法读取的联系人：" is read
    // out as "无法读取的联系人", while the label keeps its colon.
    auto *label = new QLabel(text, parent);
    label->setBuddy(control);
    QString name = text;
    if (name.endsWith(QStringLiteral("：")))
        name.chop(1);
    control->setAccessibleName(name);
    return label;
}

} // namespace

QList<std::pair<ColumnTarget, QString>> ImportWindow::columnChoices()
{
    // Skip comes first, so index 0 of every box means the column is skipped.
    QList<std::pair<ColumnTarget, QString>> choices{{ColumnTarget{Kind::Skip}, QStringLiteral("跳过")}};
    for (const ContactField f : importedFields())
        choices.append({ColumnTarget{Kind::Field, f}, ContactFields::info(f).label});
    choices.append({ColumnTarget{Kind::GivenName}, QStringLiteral("名")});
    choices.append({ColumnTarget{Kind::FamilyName}, QStringLiteral("姓")});
    choices.append({ColumnTarget{Kind::Phone}, QStringLiteral("电话")});
    // Told apart from the field 备注: each value comes with its column's title.
    choices.append({ColumnTarget{Kind::Remarks}, QStringLiteral("备注（带列名）")});
    return choices;
}

namespace {

// A column's choice that the mouse wheel changes only once the user has picked the box: a
// wheel turned while passing over the column list scrolls the list instead.
class ColumnBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // An ignored event goes on to the parent widgets, so the scroll area around the boxes
        // scrolls instead.
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore();
    }
};

// Rows of the column list shown without scrolling.
constexpr int kVisibleColumnRows = 3;

} // namespace

ImportWindow::ImportWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("importForm"));
    setWindowTitle(QStringLiteral("导入联系人"));
    resize(900, 620);

    auto *layout = new QVBoxLayout(this);
    fileLabel_ = new QLabel(this);
    fileLabel_->setObjectName(QStringLiteral("fileLabel"));
    fileLabel_->setTextFormat(Qt::PlainText);
    fileLabel_->setWordWrap(true);
    layout->addWidget(fileLabel_);

    columnsBox_ = new QGroupBox(QStringLiteral("各列导入到"), this);
    columnsBox_->setObjectName(QStringLiteral("columnsBox"));
    auto *columnsLayout = new QVBoxLayout(columnsBox_);
    auto *scroll = new QScrollArea(columnsBox_);
    scroll->setObjectName(QStringLiteral("columnsArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new QWidget(scroll));
    // The grid is kept by no field: setSource finds it again through the group's scroll area and
    // its inner widget.
    new QGridLayout(scroll->widget());
    columnsLayout->addWidget(scroll);
    layout->addWidget(columnsBox_);

    auto *categoryRow = new QHBoxLayout;
    categoryBox_ = new QComboBox(this);
    categoryBox_->setObjectName(QStringLiteral("categoryBox"));
    categoryBox_->addItems(Categories::names());
    // defaultCategory() returns this index as the category number, so the box's order must stay
    // that of Categories::names().
    categoryBox_->setCurrentIndex(0); // 未分类
    categoryRow->addWidget(labelFor(QStringLiteral("文件中没有类型的联系人归入："), categoryBox_, this));
    categoryRow->addWidget(categoryBox_);
    categoryRow->addStretch();
    layout->addLayout(categoryRow);

    preview_ = new QTableWidget(this);
    preview_->setObjectName(QStringLiteral("previewTable"));
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setSelectionBehavior(QAbstractItemView::SelectRows);
    preview_->verticalHeader()->setVisible(false);
    // Tab leaves the table for the choices and buttons below it.
    preview_->setTabKeyNavigation(false);
    // Line and status take columns 0 and 1, so fillPreview writes field i into column i + 2.
    QStringList titles{QStringLiteral("行"), QStringLiteral("状态")};
    for (const ContactField f : importedFields())
        titles << ContactFields::info(f).label;
    preview_->setColumnCount(int(titles.size()));
    preview_->setHorizontalHeaderLabels(titles);
    layout->addWidget(labelFor(QStringLiteral("导入后的联系人（最多显示前 %1 个）：").arg(previewRows), preview_, this));
    layout->addWidget(preview_, 1);

    counts_ = new QLabel(this);
    counts_->setObjectName(QStringLiteral("countsLabel"));
    counts_->setTextFormat(Qt::PlainText);
    layout->addWidget(counts_);

    auto *lower = new QHBoxLayout;
    auto *unreadableColumn = new QVBoxLayout;
    unreadable_ = new QListWidget(this);
    unreadable_->setObjectName(QStringLiteral("unreadableList"));
    unreadable_->setMaximumHeight(110);
    unreadableColumn->addWidget(labelFor(QStringLiteral("无法读取的联系人："), unreadable_, this));
    unreadableColumn->addWidget(unreadable_);
    lower->addLayout(unreadableColumn, 1);

    duplicatesBox_ = new QGroupBox(QStringLiteral("已存在的联系人"), this);
    duplicatesBox_->setObjectName(QStringLiteral("duplicatesBox"));
    auto *duplicatesLayout = new QVBoxLayout(duplicatesBox_);
    duplicates_ = new QButtonGroup(this);
    // Each button's id is the choice's enum value, and duplicateChoice() casts checkedId()
    // straight back, so ids and enum values must stay the same.
    const std::pair<DuplicateChoice, std::pair<const char *, QString>> choices[] = {
        {DuplicateChoice::Skip, {"skipDuplicates", QStringLiteral("跳过")}},
        {DuplicateChoice::ImportAnyway, {"importDuplicates", QStringLiteral("仍然导入")}},
        {DuplicateChoice::FillEmptyFields, {"fillDuplicates", QStringLiteral("只补充空白字段")}},
    };
    for (const auto &[choice, button] : choices) {
        auto *radio = new QRadioButton(button.second, duplicatesBox_);
        radio->setObjectName(QString::fromLatin1(button.first));
        duplicates_->addButton(radio, int(choice));
        duplicatesLayout->addWidget(radio);
    }
    // A choice is checked from the start, so checkedId() names one of the three even if the user
    // never touches them.
    duplicates_->button(int(DuplicateChoice::Skip))->setChecked(true);
    lower->addWidget(duplicatesBox_);
    layout->addLayout(lower);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    importButton_ = new QPushButton(QStringLiteral("导入"), this);
    importButton_->setObjectName(QStringLiteral("importButton"));
    importButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(importButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    connect(importButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // The category shown for contacts without one follows the choice.
    connect(categoryBox_, &QComboBox::currentIndexChanged, this, &ImportWindow::fillPreview);
}

void ImportWindow::setSource(const QString &path, const QStringList &headers, const QList<ColumnTarget> &columns)
{
    fileLabel_->setText(QStringLiteral("文件：") + QDir::toNativeSeparators(path));
    // The grid is emptied with repeated takeAt(0) and its widgets deleted. Deleting a box also
    // ends its connection, so boxes from an earlier file emit nothing.
    auto *grid = static_cast<QGridLayout *>(columnsBox_->findChild<QScrollArea *>()->widget()->layout());
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    columnBoxes_.clear();
    // No headers (a vCard file) hides the whole group. The loop then adds no boxes.
    columnsBox_->setVisible(!headers.isEmpty());
    const auto choices = columnChoices();
    for (qsizetype c = 0; c < headers.size(); ++c) {
        // StrongFocus lets a click or Tab give the box focus, which ColumnBox needs before the
        // wheel changes it.
        auto *box = new ColumnBox(grid->parentWidget());
        box->setFocusPolicy(Qt::StrongFocus);
        box->setObjectName(QStringLiteral("column%1").arg(c));
        for (const auto &choice : choices)
            box->addItem(choice.second);
        // A column past the end of columns gets the default target. If no choice equals the
        // target, the box stays on its first item, Skip.
        const ColumnTarget target = c < columns.size() ? columns[c] : ColumnTarget{};
        for (qsizetype i = 0; i < choices.size(); ++i)
            if (choices[i].first == target)
                box->setCurrentIndex(int(i));
        // For example, column 0 titled "手机" is labelled "第1列“手机”：", and a blank title gives
        // "第1列：".
        const QString header = headers[c].trimmed().isEmpty() ? QStringLiteral("第%1列").arg(c + 1)
                                                              : QStringLiteral("第%1列“%2”").arg(c + 1).arg(headers[c]);
        // Each column takes two grid columns, label then box. For example, c = 4 goes to row 1,
        // with its label in grid column 2 and its box in grid column 3.
        const int row = int(c) / kColumnsPerRow, column = (int(c) % kColumnsPerRow) * 2;
        grid->addWidget(labelFor(header + QStringLiteral("："), box, grid->parentWidget()), row, column);
        grid->addWidget(box, row, column + 1);
        columnBoxes_ << box;
        // Connected only after the box's index is set, so building the grid emits no
        // columnChanged. Index -1 (a cleared box) is ignored.
        connect(box, &QComboBox::currentIndexChanged, this, [this, c, choices](int index) {
            if (index >= 0 && index < choices.size())
                emit columnChanged(int(c), choices[index].first);
        });
    }
    // Whole rows of choices, up to a few; more scroll.
    if (!columnBoxes_.isEmpty()) {
        // Rows are rounded up, then capped. Seven boxes give (7 + 2) / 3 = 3 rows. Ten give 4,
        // capped to 3, and the fourth row scrolls.
        const int rows = std::min(int((columnBoxes_.size() + kColumnsPerRow - 1) / kColumnsPerRow), kVisibleColumnRows);
        const QMargins margins = grid->contentsMargins();
        // verticalSpacing() may be negative when the style gives none, and a negative value must
        // not shrink the area.
        const int spacing = std::max(grid->verticalSpacing(), 0);
        auto *scroll = columnsBox_->findChild<QScrollArea *>();
        scroll->setFixedHeight(margins.top() + margins.bottom() + rows * columnBoxes_.first()->sizeHint().height()
                               + (rows - 1) * spacing + 2);
    }
}

void ImportWindow::showPlan(const ImportPlan &plan)
{
    shown_.clear();
    // Only these entries are drawn, and fillPreview redraws them when the category changes without
    // needing the plan again.
    for (qsizetype i = 0; i < std::min<qsizetype>(plan.size(), previewRows); ++i)
        shown_ << plan.entry(i);
    const int fresh = plan.count(ImportCheck::Status::New);
    const int already = plan.count(ImportCheck::Status::AlreadyThere);
    const int broken = plan.count(ImportCheck::Status::Unreadable);
    // Counts cover the whole plan, not only the rows shown.
    counts_->setText(QStringLiteral("新联系人：%1　　已存在：%2　　无法读取：%3").arg(fresh).arg(already).arg(broken));
    unreadable_->clear();
    // The unreadable list covers every entry, including those past the previewRows limit, each
    // with the line its contact came from.
    for (qsizetype i = 0; i < plan.size(); ++i)
        if (plan.status(i) == ImportCheck::Status::Unreadable)
            unreadable_->addItem(QStringLiteral("第 %1 行：%2").arg(plan.imported(i).line).arg(plan.entry(i).reason));
    duplicatesBox_->setEnabled(already > 0);
    // A plan whose entries are all unreadable leaves nothing to import, so the button is disabled.
    importButton_->setEnabled(fresh + already > 0);
    fillPreview();
}

void ImportWindow::fillPreview()
{
    const QList<ContactField> fields = importedFields();
    const int rows = int(shown_.size());
    // setItem replaces any item already in a cell, and the table owns the new ones.
    preview_->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const ImportCheck &entry = shown_[r];
        const ContactRecord &record = entry.imported.record;
        auto set = [&](int column, const QString &text) {
            auto *item = new QTableWidgetItem(text);
            preview_->setItem(r, column, item);
        };
        set(0, QString::number(entry.imported.line));
        set(1, entry.status == ImportCheck::Status::Unreadable ? statusText(entry.status) + QStringLiteral("：") + entry.reason
                                                               : statusText(entry.status));
        for (int i = 0; i < fields.size(); ++i) {
            QString text = record.text(fields[i]);
            if (fields[i] == F::Category) {
                // As it will be stored: the file's category, or the one chosen for the rest.
                const int number = record.hasCategory() ? record.category() : defaultCategory();
                // A number outside the list of names gives an empty text rather than failing.
                text = Categories::names().value(number);
            }
            set(i + 2, text);
        }
    }
    // Fitted to contents first, then each column is capped at kMaxColumnWidth. A 400-pixel address
    // column becomes 220, while narrower columns keep their width.
    preview_->resizeColumnsToContents();
    // A long address or remark is not to push the other columns out of sight.
    for (int c = 0; c < preview_->columnCount(); ++c)
        preview_->setColumnWidth(c, std::min(preview_->columnWidth(c), kMaxColumnWidth));
}

int ImportWindow::defaultCategory() const
{
    // The index is taken as the category number. It is -1 only if the box has no items.
    return categoryBox_->currentIndex();
}

DuplicateChoice ImportWindow::duplicateChoice() const
{
    // Valid because the ids were given as the enum's values when the buttons were added.
    return DuplicateChoice(duplicates_->checkedId());
}

QList<ColumnTarget> ImportWindow::columns() const
{
    const auto choices = columnChoices();
    QList<ColumnTarget> targets;
    // An index of -1 falls outside choices. value() then gives a default pair whose target is the
    // default ColumnTarget.
    for (QComboBox *box : columnBoxes_)
        targets << choices.value(box->currentIndex()).first;
    return targets;
}
