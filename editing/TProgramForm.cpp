/*
 * Builds the detail window's controls in code and runs its on-screen behaviour: layout, key
 * filtering, double-click actions, help texts and the two prepare modes. The constructor builds
 * the controls first and styles the link fields after. The main window calls prepareAddMode or
 * prepareEditMode before showing the window, and those only choose which buttons are visible,
 * which is all inAddMode reads. Key presses and input-method commits in the watched line edits go
 * through eventFilter to filterKey, which hands each character to one of four per-field filters. A
 * filter may drop the character, enforce a length limit, or turn Enter into a click of the add or
 * update button. The category box keeps its selection and its text in step through setFreeText and
 * chosenCategory, so the index the writers store agrees with the name shown.
 */
#include "editing/TProgramForm.h"

#include "app/MainForm.h"
#include "editing/KeyFilter.h"
#include "editing/ShellAddress.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "platform/SystemColors.h"
#include "platform/WindowPlacement.h"
#include "store/DbQuery.h"
#include "store/ListStatement.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTextDocument>

namespace {

// Red marks required labels and inputs that need attention, black is plain text, and maroon is
// what a double-clicked link field turns to.
const QColor red(255, 0, 0);
const QColor black(0, 0, 0);
const QColor maroon(128, 0, 0);

// The separator of the short date the program shows ("yyyy-M-d").
constexpr QChar dateSeparator = u'-';

// Sets both roles because labels draw with WindowText and line edits with Text, so one helper
// serves both kinds of widget.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Base is the role an input fills its field with, so this colours the entry area and not the
// surrounding frame.
void setInfoBackground(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, infoBackground());
    widget->setPalette(palette);
}

void setUnderlined(QWidget *widget, bool on)
{
    QFont font = widget->font();
    font.setUnderline(on);
    widget->setFont(font);
}

// Layout of the group box: three columns of a label and its input, rows 28 pixels apart.
// The right column is the widest: the date picker there shows the long date.
constexpr int labelLeft[3] = {10, 180, 350};
// Indexed by column; the right column's input starts at 414 and ends at 566, inside the 572-pixel
// group box.
constexpr int inputLeft[3] = {72, 242, 414};
constexpr int inputWidth[3] = {98, 98, 152};
// This is 268 pixels: from x 72 to x 340, ending just before the right column's label at 350.
constexpr int wideWidth = 340 - 72; // an input spanning the left and middle columns
// Rows start 28 pixels apart, so 20-pixel controls leave an 8-pixel gap.
constexpr int rowHeight = 20;

// Rows count from 1; for example, row 1 is at 20, row 8 at 216 and row 10 at 272, whose 20-pixel
// control ends at 292 inside the 318-pixel group box.
int rowTop(int row) { return 20 + (row - 1) * 28; }

// Plain gives a black label and black text, RedText a black label and red text, and Required a red
// label and red text.
enum class Colours { Plain, RedText, Required };

// The typed character of a key press, as the key filters see it; null for keys that type
// nothing (arrows, Delete, Tab and the like).
QChar typedCharacter(const QKeyEvent *event)
{
    // Return and Enter become KeyFilter::enter and Backspace becomes KeyFilter::backspace, so the
    // filters see them as characters. Tab, Backtab and Delete carry text or none but are returned
    // null, so eventFilter lets them through unfiltered.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(KeyFilter::enter);
    case Qt::Key_Backspace: return QChar(KeyFilter::backspace);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return QChar();
    default: return event->text().isEmpty() ? QChar() : event->text().front();
    }
}

} // namespace

// The flags give a fixed-size dialog with a title bar and close box only.
TProgramForm::TProgramForm(TmainForm *mainForm)
    : QDialog(mainForm, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mainForm_(mainForm)
{
    setObjectName(QStringLiteral("ProgramForm"));
    setWindowTitle(QStringLiteral("详细资料"));
    setFixedSize(588, 361); // 596 x 395 with the frame and caption
    setFont(songTi(12));
    // FormCreate styles the e-mail and home-page edits, so it must run after buildControls has
    // created them.
    buildControls();
    FormCreate();
}

QStringList TProgramForm::categoryNames()
{
    // The order is significant: the writers store ComboBox_lx's index as the category number, so
    // entry 0 through entry 8 are the stored values.
    return {QStringLiteral("未分类"), QStringLiteral("大学同学"), QStringLiteral("中学同学"),
            QStringLiteral("家庭"),   QStringLiteral("朋友"),     QStringLiteral("单位"),
            QStringLiteral("其它同学"), QStringLiteral("商务"),   QStringLiteral("其他")};
}

void TProgramForm::buildControls()
{
    GroupBox2 = new QGroupBox(QStringLiteral("详细资料(红色为必填)"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(8, 2, 572, 318);

    // Every input: its name, its label beside it, the info-tip background, its hint as help
    // text (the status panel and the accessible description, never a pop-up). Red text for
    // the inputs that need attention, red labels for the required fields.
    auto place = [this](QWidget *input, const char *name, int column, int row, int width,
                        const QString &caption, const QString &hint, Colours colours = Colours::Plain) {
        // The object name is used both for the label's name and later by Edit_dzyxDblClick to tell
        // the e-mail field from the home-page field.
        input->setObjectName(QString::fromLatin1(name));
        input->setGeometry(inputLeft[column], rowTop(row), width, rowHeight);
        auto *label = new QLabel(caption, GroupBox2);
        label->setObjectName(QStringLiteral("Label_") + input->objectName());
        label->setGeometry(labelLeft[column], rowTop(row), inputLeft[column] - labelLeft[column] - 2, rowHeight);
        // The buddy link is how labelOf finds a label again, and it also gives the label's
        // mnemonic target.
        label->setBuddy(input);
        setTextColour(label, colours == Colours::Required ? red : black);
        // Drops the trailing colon of the caption; every caption passed here ends with one, for
        // example "QQ:" gives "QQ".
        input->setAccessibleName(caption.chopped(1));
        if (!hint.isEmpty()) {
            // The status tip is routed to the main window's status panel by event(); tooltips are
            // swallowed there.
            input->setStatusTip(hint);
            input->setAccessibleDescription(hint);
        }
        setInfoBackground(input);
        setTextColour(input, colours == Colours::Plain ? black : red);
        return label;
    };
    auto edit = [&](const char *name, int column, int row, int width, const QString &caption,
                    const QString &hint, Colours colours = Colours::Plain) {
        auto *e = new QLineEdit(GroupBox2);
        place(e, name, column, row, width, caption, hint, colours);
        return e;
    };
    // Appended after a field's own name to form that field's hint.
    const QString numberHint = QStringLiteral("，只能输入数字,\"/\",\"-\"，限30字符");

    // Created in the tab order of the inputs.
    Edit_xm = edit("Edit_xm", 0, 1, inputWidth[0], QStringLiteral("姓名:"),
                   QStringLiteral("姓名必填！限10汉字(20字符)"), Colours::Required);
    Edit_sjhm1 = edit("Edit_sjhm1", 0, 3, inputWidth[0], QStringLiteral("手机号码1:"),
                      QStringLiteral("手机号！只能输入数字,\"/\",\"-\"，限30字符"));
    Edit_jtdh = edit("Edit_jtdh", 0, 2, inputWidth[0], QStringLiteral("家庭电话:"),
                     QStringLiteral("家庭电话号码") + numberHint);
    Edit_bgdh = edit("Edit_bgdh", 1, 2, inputWidth[1], QStringLiteral("办公电话:"),
                     QStringLiteral("办公电话号码,只能输入数字,\"/\",\"-\"，限30字符"));
    Edit_xlt = edit("Edit_xlt", 1, 1, inputWidth[1], QStringLiteral("小灵通:"), QString());
    Edit_cz = edit("Edit_cz", 1, 3, inputWidth[1], QStringLiteral("传真:"),
                   QStringLiteral("传真机号码") + numberHint);
    Edit_txdz = edit("Edit_txdz", 0, 6, wideWidth, QStringLiteral("通信地址:"),
                     QStringLiteral("通信地址，限25汉字（50字符）"));
    Edit_dzyx = edit("Edit_dzyx", 0, 7, wideWidth, QStringLiteral("电子邮箱:"),
                     QStringLiteral("双击发送邮件，限25汉字（50字符）"));
    Edit_msn = edit("Edit_msn", 0, 5, wideWidth, QStringLiteral("MSN:"),
                    QStringLiteral("MSN号码哦！限25汉字（50字符）"));
    Edit_qq = edit("Edit_qq", 1, 4, inputWidth[1], QStringLiteral("QQ:"),
                   QStringLiteral("QQ号码！只能输入数字,\"/\",\"-\"，限30字符"));
    Edit_grzy = edit("Edit_grzy", 0, 8, wideWidth, QStringLiteral("个人主页:"),
                     QStringLiteral("双击链接到网站，限25汉字（50字符）"));

    Memo_bz = new QPlainTextEdit(GroupBox2);
    // place sets the usual 20-pixel height, and the next line overrides it with a 62-pixel one.
    // Rows 9 and 10 on the left belong to the memo, ending at 306.
    place(Memo_bz, "Memo_bz", 0, 9, wideWidth, QStringLiteral("备注:"), QString());
    Memo_bz->setGeometry(inputLeft[0], rowTop(9), wideWidth, 62); // about four lines
    Memo_bz->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this, Tab would insert a tab character into the remarks instead of moving on.
    Memo_bz->setTabChangesFocus(true);

    Edit_id = edit("Edit_id", 2, 8, inputWidth[2], QStringLiteral("序号:"),
                   QStringLiteral("序号，只能输入数字,限10字符"), Colours::Required);
    // The number cannot be typed by the user; it comes only from prepareAddMode or
    // prepareEditMode.
    Edit_id->setEnabled(false);

    ComboBox_xb = new QComboBox(GroupBox2);
    ComboBox_xb->setEditable(true);
    // NoInsert keeps typed text from becoming a new entry, so the entry list stays fixed and free
    // text leaves no entry selected.
    ComboBox_xb->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_xb->addItems({QStringLiteral("男"), QStringLiteral("女")});
    place(ComboBox_xb, "ComboBox_xb", 2, 1, inputWidth[2], QStringLiteral("性别:"), QString());

    MaskEdit_sr = new QLineEdit(GroupBox2);
    // Eight digit places, year, month and day, with the date separator between them; a
    // place left empty reads as a blank, a typed 0 as 0.
    const QString sep(dateSeparator);
    MaskEdit_sr->setInputMask(QStringLiteral("0000") + sep + QStringLiteral("00") + sep
                              + QStringLiteral("00; "));
    place(MaskEdit_sr, "MaskEdit_sr", 2, 2, inputWidth[2], QStringLiteral("生日:"), QString());
    MaskEdit_sr->move(MaskEdit_sr->x(), MaskEdit_sr->y() + 3);

    DateTimePicker1 = new QDateTimeEdit(GroupBox2);
    DateTimePicker1->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    DateTimePicker1->setCalendarPopup(true);
    place(DateTimePicker1, "DateTimePicker1", 2, 10, inputWidth[2], QStringLiteral("修改日期:"),
          QStringLiteral("该数据最后修改时间，系统将自动修改"), Colours::RedText);

    ComboBox_lx = new QComboBox(GroupBox2);
    ComboBox_lx->setEditable(true);
    ComboBox_lx->setInsertPolicy(QComboBox::NoInsert);
    // The entries come from categoryNames, so an entry's position is its category number.
    ComboBox_lx->addItems(categoryNames());
    place(ComboBox_lx, "ComboBox_lx", 2, 9, inputWidth[2], QStringLiteral("所属类型:"),
          QStringLiteral("请选择你需要的类型"), Colours::Required);
    // Typing in the box while its list is closed leaves no entry selected.
    connect(ComboBox_lx->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        const int cursor = ComboBox_lx->lineEdit()->cursorPosition();
        // Clearing the index on an editable box also replaces its text, so the typed text and
        // cursor position are put back afterwards. The selection is found again later by
        // chosenCategory.
        ComboBox_lx->setCurrentIndex(-1);
        ComboBox_lx->lineEdit()->setText(text);
        ComboBox_lx->lineEdit()->setCursorPosition(cursor);
    });

    Edit_sjhm2 = edit("Edit_sjhm2", 0, 4, inputWidth[0], QStringLiteral("手机号码2:"),
                      QStringLiteral("手机号！只能输入数字,\"/\",\"-\"，限30字符"));

    auto button = [this](const char *name, const QString &caption, int left, int width) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // All buttons share the row at y 328, below the group box. The add button's place overlaps
        // update and delete, which works because the prepare methods show either add alone or
        // update and delete together.
        b->setGeometry(left, 328, width, 25);
        // Enter is the key filters' business: no button takes it for the window.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    addButton = button("addButton", QStringLiteral("确认增加数据"), 176, 95);
    updateButton = button("updateButton", QStringLiteral("修改"), 120, 75);
    delButton = button("delButton", QStringLiteral("删除"), 232, 75);
    Button4 = button("Button4", QStringLiteral("返回"), 496, 75);
    // Starts hidden, so inAddMode is false until prepareAddMode shows it.
    addButton->hide();
    connect(addButton, &QPushButton::clicked, this, &TProgramForm::addButtonClick);
    connect(updateButton, &QPushButton::clicked, this, &TProgramForm::updateButtonClick);
    connect(delButton, &QPushButton::clicked, this, &TProgramForm::delButtonClick);
    connect(Button4, &QPushButton::clicked, this, &TProgramForm::Button4Click);

    const QList<QWidget *> tabOrder{Edit_xm, Edit_sjhm1, Edit_jtdh, Edit_bgdh, Edit_xlt, Edit_cz,
                                    Edit_txdz, Edit_dzyx, Edit_msn, Edit_qq, Edit_grzy, Memo_bz,
                                    Edit_id, ComboBox_xb, MaskEdit_sr, DateTimePicker1, ComboBox_lx,
                                    Edit_sjhm2, addButton, updateButton, delButton, Button4};
    // Chains each widget to the next: 22 widgets give 21 setTabOrder calls.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Only these edits reach eventFilter. Its input-method branch casts the watched object to
    // QLineEdit, so anything installed here must be a line edit.
    for (QLineEdit *e : {Edit_xm, Edit_sjhm1, Edit_sjhm2, Edit_xlt, Edit_bgdh, Edit_cz, Edit_qq,
                         Edit_txdz, Edit_dzyx, Edit_grzy, Edit_msn, Edit_id})
        e->installEventFilter(this);
}

QLabel *TProgramForm::labelOf(const QWidget *input) const
{
    // Searches every label in the group box, so it returns null for an input that place did not
    // label.
    for (QLabel *label : GroupBox2->findChildren<QLabel *>())
        if (label->buddy() == input)
            return label;
    return nullptr;
}

MessageService &TProgramForm::messages()
{
    return mainForm_->messages();
}

// The e-mail and home-page fields look like links.
void TProgramForm::FormCreate()
{
    // Resets the maroon a double-click leaves, which is why prepareEditMode calls this again.
    for (QLineEdit *link : {Edit_dzyx, Edit_grzy}) {
        setTextColour(link, black);
        setUnderlined(link, true);
    }
}

void TProgramForm::Button4Click()
{
    close();
}

void TProgramForm::setFreeText(QComboBox *box, const QString &text)
{
    // For example, with 男 selected and text 男, nothing changes. With text "x", the index is
    // cleared first and the text set after, because clearing the index empties the text.
    const int selected = box->currentIndex();
    if (selected >= 0 && box->itemText(selected) == text)
        return;
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void TProgramForm::setCategoryText(const QString &text)
{
    setFreeText(ComboBox_lx, text);
}

void TProgramForm::emptyCategoryText()
{
    setCategoryText(QString());
}

int TProgramForm::chosenCategory()
{
    const QString text = ComboBox_lx->currentText();
    const int selected = ComboBox_lx->currentIndex();
    // The selection is trusted only while its text still matches what is shown; otherwise the
    // shown text decides.
    if (selected >= 0 && ComboBox_lx->itemText(selected) == text)
        return selected;
    // Exact match only: typing "朋友" with no selection finds 4, selects it and returns 4, while
    // "abc" returns -1.
    const int named = int(categoryNames().indexOf(text));
    if (named >= 0)
        ComboBox_lx->setCurrentIndex(named);
    return named;
}

QString TProgramForm::birthdayText() const
{
    // The mask's blank is a blank, so the displayed text is the field's text: separators
    // always there, a blank wherever no digit was typed.
    return MaskEdit_sr->displayText();
}

QString TProgramForm::remarksText() const
{
    // The raw text keeps every character as typed; only the line breaks become CR LF.
    QString text = Memo_bz->document()->toRawText();
    // toRawText keeps line breaks as Unicode separators, so for example typing a, Enter, b gives
    // "a\r\nb".
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

void TProgramForm::setRemarksText(const QString &text)
{
    QString lines = text;
    // This is the reverse of remarksText: CR LF back to a plain newline, so a stored value
    // round-trips unchanged.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo_bz->setPlainText(lines);
}

void TProgramForm::prepareAddMode(int proposedNumber, const QDate &today)
{
    Edit_id->setText(QString::number(proposedNumber));
    Edit_xm->clear();
    setFreeText(ComboBox_xb, QString());
    for (QLineEdit *e : {Edit_sjhm1, Edit_jtdh, Edit_bgdh, Edit_sjhm2, Edit_xlt, Edit_cz, Edit_msn,
                         Edit_qq, Edit_txdz, Edit_dzyx})
        e->clear();
    // The home page starts with the scheme already typed rather than empty.
    Edit_grzy->setText(QStringLiteral("http://"));
    MaskEdit_sr->clear();
    Memo_bz->clear();
    // With no category selected, an add warns until one is chosen or typed exactly.
    emptyCategoryText();
    // The modification date starts at midnight of the date the caller passes.
    DateTimePicker1->setDateTime(QDateTime(today, QTime(0, 0)));
    updateButton->hide();
    delButton->hide();
    addButton->show();
}

void TProgramForm::prepareEditMode(const DbQuery &list)
{
    FormCreate(); // the links black and underlined again
    using F = ListStatement::Field;
    Edit_id->setText(list.text(F::Id));
    Edit_xm->setText(list.text(F::Name));
    setFreeText(ComboBox_xb, list.text(F::Sex));
    Edit_sjhm1->setText(list.text(F::Mobile1));
    Edit_jtdh->setText(list.text(F::HomePhone));
    Edit_bgdh->setText(list.text(F::OfficePhone));
    Edit_sjhm2->setText(list.text(F::Mobile2));
    Edit_xlt->setText(list.text(F::Phs));
    Edit_cz->setText(list.text(F::Fax));
    Edit_msn->setText(list.text(F::Msn));
    Edit_qq->setText(list.text(F::Qq));
    Edit_txdz->setText(list.text(F::Address));
    Edit_dzyx->setText(list.text(F::Email));
    Edit_grzy->setText(list.text(F::HomePage));
    MaskEdit_sr->setText(list.text(F::Birthday));
    setRemarksText(list.text(F::Remarks));

    // The stored number selects an entry first. The stored name then keeps that selection only if
    // it is that entry's text; for example, 4 with 朋友 stays 4, while 4 with another name leaves
    // free text and no selection.
    ComboBox_lx->setCurrentIndex(list.value(F::CategoryId).toInt());
    setCategoryText(list.text(F::CategoryName));

    // A contact written by another program may have no date: the picker then shows none.
    const QVariant modified = list.value(F::Modified);
    // The picker shows the stored date and time as they are, in local time.
    DateTimePicker1->setDateTime(modified.isValid() ? QDateTime(modified.toDateTime().date(), modified.toDateTime().time())
                                                    : DateTimePicker1->minimumDateTime());

    addButton->hide();
    updateButton->show();
    delButton->show();
}

bool TProgramForm::inAddMode() const
{
    // The add button's visibility is the mode; no other state records it.
    return !addButton->isHidden();
}

void TProgramForm::performEnter()
{
    // In add mode Enter adds: the update would write the add-mode values over whichever
    // contact happens to carry the proposed number.
    if (inAddMode())
        addButton->click();
    else
        updateButton->click();
}

void TProgramForm::Edit_xmKeyPress(QObject *sender, QChar &key)
{
    if (key == QChar(KeyFilter::enter))
        performEnter();
    // Any key in the name empties the category, so it must be chosen again after the name changes.
    // Enter is handled before this, so that add or update reads the category as it stood.
    emptyCategoryText();
    // The limit is 20 characters for the name.
    if (KeyFilter::overLimit(static_cast<QLineEdit *>(sender)->text(), key, 20))
        key = QChar();
}

void TProgramForm::Edit_sjhm1KeyPress(QObject *sender, QChar &key)
{
    // Rejected characters return before the Enter check, so Enter acts here only if
    // isNumberFieldCharacter accepts it. This filter serves every watched edit not named in
    // filterKey, with a 30-character limit.
    if (!KeyFilter::isNumberFieldCharacter(key)) {
        key = QChar();
        return;
    }
    if (key == QChar(KeyFilter::enter))
        performEnter();
    if (KeyFilter::overLimit(static_cast<QLineEdit *>(sender)->text(), key, 30))
        key = QChar();
}

void TProgramForm::Edit_txdzKeyPress(QObject *sender, QChar &key)
{
    if (key == QChar(KeyFilter::enter))
        performEnter();
    // Serves the address, e-mail, home-page and MSN edits, with a 50-character limit.
    if (KeyFilter::overLimit(static_cast<QLineEdit *>(sender)->text(), key, 50))
        key = QChar();
}

void TProgramForm::Edit_idKeyPress(QObject *sender, QChar &key)
{
    emptyCategoryText();
    if (!KeyFilter::isNumberFieldCharacter(key)) {
        key = QChar();
        return;
    }
    if (key == QChar(KeyFilter::enter))
        performEnter();
    // The number is limited to 10 characters.
    if (KeyFilter::overLimit(static_cast<QLineEdit *>(sender)->text(), key, 10))
        key = QChar();
}

bool TProgramForm::filterKey(QObject *edit, QChar &key)
{
    if (edit == Edit_xm)
        Edit_xmKeyPress(edit, key);
    else if (edit == Edit_id)
        Edit_idKeyPress(edit, key);
    else if (edit == Edit_txdz || edit == Edit_dzyx || edit == Edit_grzy || edit == Edit_msn)
        Edit_txdzKeyPress(edit, key);
    else
        Edit_sjhm1KeyPress(edit, key);
    // True means the character is kept; a filter drops it by setting it to the null character.
    return !key.isNull();
}

void TProgramForm::Edit_xmDblClick()
{
    // Copies the name into the main window's search edit.
    mainForm_->seachEdit->setText(Edit_xm->text());
}

void TProgramForm::Edit_dzyxDblClick(QObject *sender)
{
    WaitCursor wait;
    auto *edit = qobject_cast<QLineEdit *>(sender);
    if (!edit)
        return;
    // The colour changes even when the field is empty, marking the link as visited; FormCreate
    // turns it black again.
    setTextColour(edit, maroon);
    const QString text = edit->text();
    if (text.isEmpty())
        return;
    Shell &shell = *mainForm_->platform().shell;
    if (edit->objectName() == QLatin1String("Edit_dzyx")) {
        shell.open(ShellAddress::mailTo(text));
    } else if (edit->objectName() == QLatin1String("Edit_grzy")) {
        // webPage may yield nothing, and then no page is opened.
        if (const auto page = ShellAddress::webPage(text))
            shell.open(*page);
    }
}

bool TProgramForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        QChar key = typedCharacter(static_cast<QKeyEvent *>(event));
        if (key.isNull())
            break;
        // Swallowing the event drops the character. A kept key falls through to
        // QDialog::eventFilter, so the edit handles it as usual.
        return !filterKey(watched, key); // a dropped character goes no further
    }
    case QEvent::InputMethod: {
        // Characters composed by an input method are typed keys too, one by one.
        auto *input = static_cast<QInputMethodEvent *>(event);
        const QString committed = input->commitString();
        if (committed.isEmpty())
            break;
        auto *edit = static_cast<QLineEdit *>(watched);
        for (qsizetype i = 0; i < committed.size(); ++i) {
            // A surrogate pair is judged by its first half and inserted whole, then the loop steps
            // past both halves. A lone trailing high surrogate counts as one character.
            const qsizetype length = committed[i].isHighSurrogate() && i + 1 < committed.size() ? 2 : 1;
            QChar key = committed[i];
            if (filterKey(watched, key))
                edit->insert(committed.mid(i, length));
            i += length - 1;
        }
        // The kept characters are already inserted, so the commit is emptied to stop the edit
        // inserting them a second time. Pre-edit text still passes on.
        input->setCommitString(QString());
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == Edit_xm)
            Edit_xmDblClick();
        else if (watched == Edit_dzyx || watched == Edit_grzy)
            Edit_dzyxDblClick(watched);
        // The double-click is not consumed, so the edit still does its own word selection.
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

bool TProgramForm::event(QEvent *event)
{
    // Hints are help texts: shown in the main window's first status panel, never as pop-ups.
    if (event->type() == QEvent::StatusTip) {
        // Panel 0 of the main window shows the hint, and accepting the event stops any default
        // handling.
        mainForm_->setPanelText(0, static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    if (event->type() == QEvent::ToolTip)
        return true;
    return QDialog::event(event);
}

void TProgramForm::keyPressEvent(QKeyEvent *event)
{
    // The window closes by its buttons and its close box only, not by Escape.
    if (event->key() == Qt::Key_Escape) {
        // Accepting without passing the event on keeps QDialog from rejecting, and so hiding, the
        // window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgramForm::showEvent(QShowEvent *event)
{
    // Centring runs on every showing, since the window is hidden and shown again rather than
    // rebuilt.
    centreOnScreen(*this);
    QDialog::showEvent(event);
}
