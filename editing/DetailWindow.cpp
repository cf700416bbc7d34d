#include "editing/DetailWindow.h"

#include "editing/KeyFilter.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "platform/Hints.h"
#include "platform/Services.h"
#include "platform/ShellAddress.h"
#include "platform/WidgetLook.h"
#include "platform/WindowPlacement.h"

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
#include <QTextDocument>

namespace {

const QColor red(255, 0, 0);
const QColor black(0, 0, 0);
const QColor maroon(128, 0, 0);

// The separator of the short date the program shows ("yyyy-M-d").
constexpr QChar dateSeparator = u'-';

// Qt's own limit of a line edit, which typing keeps; a longer stored text is held whole.
constexpr int typedLengthLimit = 32767;

// Layout of the group box: three columns of a label and its input, rows 28 pixels apart.
// The right column is the widest: the date picker there shows the long date.
constexpr int labelLeft[3] = {10, 180, 350};
constexpr int inputLeft[3] = {72, 242, 414};
constexpr int inputWidth[3] = {98, 98, 152};
constexpr int wideWidth = 340 - 72; // an input spanning the left and middle columns
constexpr int rowHeight = 20;

int rowTop(int row) { return 20 + (row - 1) * 28; }

enum class Colours { Plain, RedText, Required };

// The typed character of a key press, as the key filters see it; null for keys that type
// nothing (arrows, Delete, Tab and the like).
QChar typedCharacter(const QKeyEvent *event)
{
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

// A key that changes an input's text: a printable character, Backspace, Delete, or a
// shortcut that cuts, pastes, undoes or redoes.
bool changesText(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape: return false;
    default: break;
    }
    for (QKeySequence::StandardKey k : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo,
                                        QKeySequence::Redo})
        if (event->matches(k))
            return true;
    const QString text = event->text();
    return !text.isEmpty() && text.front().isPrint();
}

// A stored text quoted in a message: its beginning when it is long.
QString quoted(const QString &text)
{
    constexpr int shown = 40;
    return text.size() > shown ? text.left(shown) + QStringLiteral("…") : text;
}

} // namespace

DetailWindow::DetailWindow(std::shared_ptr<Shell> shell, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      shell_(std::move(shell))
{
    setObjectName(QStringLiteral("ProgramForm"));
    setWindowTitle(QStringLiteral("详细资料"));
    setFixedSize(588, 361); // 596 x 395 with the frame and caption
    setFont(songTi(12));
    buildInputs();
    buildButtons();
    showLinksAsLinks();
    // Hints are help texts for the main window's first status panel, never pop-ups.
    hints_ = new HintRouter(this, HintRouter::Fallback::None);
    connect(hints_, &HintRouter::hintChanged, this, &DetailWindow::hintChanged);
}

DetailWindow::~DetailWindow() = default;

void DetailWindow::buildInputs()
{
    detailsGroup_ = new QGroupBox(QStringLiteral("详细资料(红色为必填)"), this);
    detailsGroup_->setObjectName(QStringLiteral("GroupBox2"));
    detailsGroup_->setGeometry(8, 2, 572, 318);

    // Every input: its name, its label beside it (the field's label and a colon), the
    // info-tip background, its hint as help text (the status panel and the accessible
    // description, never a pop-up). Red text for the inputs that need attention, red
    // labels for the required fields.
    auto place = [this](QWidget *input, const char *name, ContactField field, int column, int row,
                        int width, const QString &hint, Colours colours = Colours::Plain) {
        const QString caption = ContactFields::info(field).label;
        input->setObjectName(QString::fromLatin1(name));
        input->setGeometry(inputLeft[column], rowTop(row), width, rowHeight);
        auto *label = new QLabel(caption + QLatin1Char(':'), detailsGroup_);
        label->setObjectName(QStringLiteral("Label_") + input->objectName());
        label->setGeometry(labelLeft[column], rowTop(row), inputLeft[column] - labelLeft[column] - 2, rowHeight);
        label->setBuddy(input);
        setTextColour(label, colours == Colours::Required ? red : black);
        input->setAccessibleName(caption);
        if (!hint.isEmpty()) {
            input->setStatusTip(hint);
            input->setAccessibleDescription(hint);
        }
        setInfoBackground(input);
        setTextColour(input, colours == Colours::Plain ? black : red);
    };
    // Line edits follow their field's key rule.
    auto edit = [&](const char *name, ContactField field, int column, int row, int width,
                    const QString &hint, Colours colours = Colours::Plain) {
        auto *e = new QLineEdit(detailsGroup_);
        place(e, name, field, column, row, width, hint, colours);
        textEdits_.insert(field, e);
        if (ContactFields::info(field).keyRule != KeyRule::Free)
            filteredEdits_.insert(e, field);
        e->installEventFilter(this);
        inputs_.insert(e, field);
        connect(e, &QLineEdit::textEdited, this, [this, field] { userEdited(field); });
        return e;
    };
    const QString numberHint = QStringLiteral("，只能输入数字,\"/\",\"-\"，限30字符");
    using F = ContactField;

    // Created in the tab order of the inputs.
    nameEdit_ = edit("Edit_xm", F::Name, 0, 1, inputWidth[0], QStringLiteral("姓名必填！限10汉字(20字符)"), Colours::Required);
    mobile1Edit_ = edit("Edit_sjhm1", F::Mobile1, 0, 3, inputWidth[0], QStringLiteral("手机号！只能输入数字,\"/\",\"-\"，限30字符"));
    homePhoneEdit_ = edit("Edit_jtdh", F::HomePhone, 0, 2, inputWidth[0], QStringLiteral("家庭电话号码") + numberHint);
    officePhoneEdit_ = edit("Edit_bgdh", F::OfficePhone, 1, 2, inputWidth[1],
                            QStringLiteral("办公电话号码,只能输入数字,\"/\",\"-\"，限30字符"));
    phsEdit_ = edit("Edit_xlt", F::Phs, 1, 1, inputWidth[1], QString());
    faxEdit_ = edit("Edit_cz", F::Fax, 1, 3, inputWidth[1], QStringLiteral("传真机号码") + numberHint);
    addressEdit_ = edit("Edit_txdz", F::Address, 0, 6, wideWidth, QStringLiteral("通信地址，限25汉字（50字符）"));
    emailEdit_ = edit("Edit_dzyx", F::Email, 0, 7, wideWidth, QStringLiteral("双击发送邮件，限25汉字（50字符）"));
    msnEdit_ = edit("Edit_msn", F::Msn, 0, 5, wideWidth, QStringLiteral("MSN号码哦！限25汉字（50字符）"));
    qqEdit_ = edit("Edit_qq", F::Qq, 1, 4, inputWidth[1], QStringLiteral("QQ号码！只能输入数字,\"/\",\"-\"，限30字符"));
    homePageEdit_ = edit("Edit_grzy", F::HomePage, 0, 8, wideWidth, QStringLiteral("双击链接到网站，限25汉字（50字符）"));

    remarksEdit_ = new QPlainTextEdit(detailsGroup_);
    place(remarksEdit_, "Memo_bz", F::Remarks, 0, 9, wideWidth, QString());
    remarksEdit_->setGeometry(inputLeft[0], rowTop(9), wideWidth, 62); // about four lines
    remarksEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    remarksEdit_->setTabChangesFocus(true);
    remarksEdit_->installEventFilter(this);
    inputs_.insert(remarksEdit_, F::Remarks);
    connect(remarksEdit_, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_)
            userEdited(ContactField::Remarks);
    });

    numberEdit_ = edit("Edit_id", F::Id, 2, 8, inputWidth[2], QStringLiteral("序号，只能输入数字,限10字符"), Colours::Required);
    numberEdit_->setEnabled(false);

    sexBox_ = new QComboBox(detailsGroup_);
    sexBox_->setEditable(true);
    sexBox_->setInsertPolicy(QComboBox::NoInsert);
    sexBox_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    place(sexBox_, "ComboBox_xb", F::Sex, 2, 1, inputWidth[2], QString());
    for (QObject *input : {static_cast<QObject *>(sexBox_), static_cast<QObject *>(sexBox_->lineEdit())}) {
        input->installEventFilter(this);
        inputs_.insert(input, F::Sex);
    }
    connect(sexBox_->lineEdit(), &QLineEdit::textEdited, this, [this] { userEdited(ContactField::Sex); });
    connect(sexBox_, &QComboBox::activated, this, [this] { userEdited(ContactField::Sex); });

    birthdayEdit_ = new QLineEdit(detailsGroup_);
    // Eight digit places, year, month and day, with the date separator between them; a
    // place left empty reads as a blank, a typed 0 as 0.
    const QString sep(dateSeparator);
    birthdayMask_ = QStringLiteral("0000") + sep + QStringLiteral("00") + sep + QStringLiteral("00; ");
    birthdayEdit_->setInputMask(birthdayMask_);
    place(birthdayEdit_, "MaskEdit_sr", F::Birthday, 2, 2, inputWidth[2], QString());
    birthdayEdit_->installEventFilter(this);
    inputs_.insert(birthdayEdit_, F::Birthday);
    connect(birthdayEdit_, &QLineEdit::textEdited, this, [this] { userEdited(ContactField::Birthday); });
    birthdayEdit_->move(birthdayEdit_->x(), birthdayEdit_->y() + 3);

    modifiedPicker_ = new QDateTimeEdit(detailsGroup_);
    modifiedPicker_->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    modifiedPicker_->setCalendarPopup(true);
    place(modifiedPicker_, "DateTimePicker1", F::Modified, 2, 10, inputWidth[2],
          QStringLiteral("该数据最后修改时间，系统将自动修改"), Colours::RedText);

    categoryBox_ = new QComboBox(detailsGroup_);
    categoryBox_->setEditable(true);
    categoryBox_->setInsertPolicy(QComboBox::NoInsert);
    categoryBox_->addItems(Categories::names());
    place(categoryBox_, "ComboBox_lx", F::Category, 2, 9, inputWidth[2], QStringLiteral("请选择你需要的类型"),
          Colours::Required);
    // Typing in the box while its list is closed leaves no entry selected.
    connect(categoryBox_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        const int cursor = categoryBox_->lineEdit()->cursorPosition();
        categoryBox_->setCurrentIndex(-1);
        categoryBox_->lineEdit()->setText(text);
        categoryBox_->lineEdit()->setCursorPosition(cursor);
    });

    mobile2Edit_ = edit("Edit_sjhm2", F::Mobile2, 0, 4, inputWidth[0], QStringLiteral("手机号！只能输入数字,\"/\",\"-\"，限30字符"));
}

void DetailWindow::buildButtons()
{
    auto button = [this](const char *name, const QString &caption, int left, int width) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 328, width, 25);
        // Enter is the key filters' business: no button takes it for the window.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    addButton_ = button("addButton", QStringLiteral("确认增加数据"), 176, 95);
    updateButton_ = button("updateButton", QStringLiteral("修改"), 120, 75);
    deleteButton_ = button("delButton", QStringLiteral("删除"), 232, 75);
    backButton_ = button("Button4", QStringLiteral("返回"), 496, 75);
    addButton_->hide();
    connect(addButton_, &QPushButton::clicked, this, &DetailWindow::addRequested);
    connect(updateButton_, &QPushButton::clicked, this, &DetailWindow::updateRequested);
    connect(deleteButton_, &QPushButton::clicked, this, &DetailWindow::removeRequested);
    connect(backButton_, &QPushButton::clicked, this, &QDialog::close);

    const QList<QWidget *> tabOrder{nameEdit_, mobile1Edit_, homePhoneEdit_, officePhoneEdit_, phsEdit_,
                                    faxEdit_, addressEdit_, emailEdit_, msnEdit_, qqEdit_, homePageEdit_,
                                    remarksEdit_, numberEdit_, sexBox_, birthdayEdit_, modifiedPicker_,
                                    categoryBox_, mobile2Edit_, addButton_, updateButton_, deleteButton_,
                                    backButton_};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

// The e-mail and home-page fields look like links: black and underlined.
void DetailWindow::showLinksAsLinks()
{
    for (QLineEdit *link : {emailEdit_, homePageEdit_}) {
        setTextColour(link, black);
        setUnderlined(link, true);
    }
}

void DetailWindow::setFreeText(QComboBox *box, const QString &text)
{
    const int selected = box->currentIndex();
    if (selected >= 0 && box->itemText(selected) == text)
        return;
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void DetailWindow::emptyCategoryText()
{
    setFreeText(categoryBox_, QString());
}

int DetailWindow::chosenCategory()
{
    const QString text = categoryBox_->currentText();
    const int selected = categoryBox_->currentIndex();
    if (selected >= 0 && categoryBox_->itemText(selected) == text)
        return selected;
    const int named = Categories::numberOf(text);
    if (named >= 0)
        categoryBox_->setCurrentIndex(named);
    return named;
}

QString DetailWindow::nameText() const
{
    return nameEdit_->text();
}

QString DetailWindow::numberText() const
{
    return numberEdit_->text();
}

QString DetailWindow::categoryText() const
{
    return categoryBox_->currentText();
}

QString DetailWindow::birthdayText() const
{
    // The mask's blank is a blank, so the displayed text is the field's text: separators
    // always there, a blank wherever no digit was typed.
    return birthdayEdit_->displayText();
}

QString DetailWindow::remarksText() const
{
    // The raw text keeps every character as typed; only the line breaks become CR LF.
    QString text = remarksEdit_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

void DetailWindow::setRemarksText(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    remarksEdit_->setPlainText(lines);
}

Contact DetailWindow::contact() const
{
    using F = ContactField;
    Contact c;
    for (auto [field, edit] : textEdits_.asKeyValueRange())
        c.set(field, edit->text());
    c.set(F::Sex, sexBox_->currentText());
    c.set(F::Birthday, birthdayText());
    c.set(F::Remarks, remarksText());
    c.set(F::Category, categoryBox_->currentIndex());
    c.setCategoryName(categoryBox_->currentText());
    c.set(F::Modified, modifiedPicker_->dateTime());
    return c;
}

void DetailWindow::prepareAddMode(int proposedNumber, const QDate &today)
{
    filling_ = true;
    for (QLineEdit *e : std::as_const(textEdits_))
        e->setMaxLength(typedLengthLimit);
    sexBox_->lineEdit()->setMaxLength(typedLengthLimit);
    useBirthdayMask();
    numberEdit_->setText(QString::number(proposedNumber));
    nameEdit_->clear();
    setFreeText(sexBox_, QString());
    for (QLineEdit *e : {mobile1Edit_, homePhoneEdit_, officePhoneEdit_, mobile2Edit_, phsEdit_, faxEdit_,
                         msnEdit_, qqEdit_, addressEdit_, emailEdit_})
        e->clear();
    homePageEdit_->setText(QStringLiteral("http://"));
    birthdayEdit_->clear();
    remarksEdit_->clear();
    emptyCategoryText();
    modifiedPicker_->setDateTime(QDateTime(today, QTime(0, 0)));
    filling_ = false;
    updateButton_->hide();
    deleteButton_->hide();
    addButton_->show();
}

void DetailWindow::prepareEditMode(const Contact &contact)
{
    using F = ContactField;
    showLinksAsLinks(); // black and underlined again after a double-click made them maroon
    filling_ = true;
    // The edits hold what is stored, however long; their key filters still limit typing.
    for (auto [field, edit] : textEdits_.asKeyValueRange()) {
        edit->setMaxLength(std::max(typedLengthLimit, int(contact.text(field).size())));
        edit->setText(contact.text(field));
    }
    sexBox_->lineEdit()->setMaxLength(std::max(typedLengthLimit, int(contact.text(F::Sex).size())));
    setFreeText(sexBox_, contact.text(F::Sex));
    setBirthdayText(contact.text(F::Birthday));
    setRemarksText(contact.text(F::Remarks));

    // The entry by number, then the name the list gave it, which a file may have changed.
    categoryBox_->setCurrentIndex(contact.value(F::Category).toInt());
    setFreeText(categoryBox_, contact.categoryName());

    // What each input now holds, and whether that is the stored value itself: an empty
    // value always is; a birthday is when it fits the mask.
    for (const ContactFieldInfo &f : ContactFields::all()) {
        Shown &shown = shown_[size_t(f.field)];
        shown.given = contact.text(f.field);
        shown.held = inputText(f.field);
        const bool sameText = f.field == F::Birthday ? !birthdayEdit_->inputMask().isEmpty()
                                                     : shown.held == shown.given;
        shown.whole = shown.given.isEmpty() || (contact.isExact(f.field) && sameText);
        shown.replaceAllowed = false;
    }
    filling_ = false;

    // A contact written by another program may have no date: the picker then shows none.
    // The stored date and time show as they are, in local time.
    const QVariant modified = contact.value(F::Modified);
    modifiedPicker_->setDateTime(modified.isValid()
                                     ? QDateTime(modified.toDateTime().date(), modified.toDateTime().time())
                                     : modifiedPicker_->minimumDateTime());

    addButton_->hide();
    updateButton_->show();
    deleteButton_->show();
}

bool DetailWindow::inAddMode() const
{
    return !addButton_->isHidden();
}

QString DetailWindow::inputText(ContactField field) const
{
    using F = ContactField;
    switch (field) {
    case F::Sex: return sexBox_->currentText();
    case F::Birthday: return birthdayText();
    case F::Remarks: return remarksText();
    case F::Category: return QString::number(categoryBox_->currentIndex()) + QLatin1Char('|') + categoryBox_->currentText();
    case F::Modified: return QString();
    default: {
        const QLineEdit *edit = textEdits_.value(field);
        return edit ? edit->text() : QString();
    }
    }
}

QList<ContactField> DetailWindow::changedFields() const
{
    QList<ContactField> changed;
    for (const ContactFieldInfo &f : ContactFields::all())
        if (f.field != ContactField::Id && f.field != ContactField::Modified
            && inputText(f.field) != shown_[size_t(f.field)].held)
            changed << f.field;
    return changed;
}

void DetailWindow::useBirthdayMask()
{
    if (birthdayEdit_->inputMask() != birthdayMask_)
        birthdayEdit_->setInputMask(birthdayMask_);
    birthdayEdit_->clear();
    birthdayEdit_->setCursorPosition(0);
}

void DetailWindow::setBirthdayText(const QString &text)
{
    useBirthdayMask();
    birthdayEdit_->setText(text);
    if (text.isEmpty() || birthdayText() == text)
        return;
    // Not a date of the mask ("农历三月初五", "1983-1-5"): shown as it is stored.
    birthdayEdit_->setInputMask(QString());
    birthdayEdit_->setMaxLength(std::max(typedLengthLimit, int(text.size())));
    birthdayEdit_->setText(text);
}

QString DetailWindow::replaceQuestion(ContactField field) const
{
    const Shown &shown = shown_[size_t(field)];
    const QString label = ContactFields::info(field).label;
    if (field == ContactField::Birthday && birthdayEdit_->inputMask().isEmpty())
        return QStringLiteral("  生日中保存的是“%1”，不是日期。修改生日将替换这段文字，要继续修改吗？  ")
            .arg(quoted(shown.given));
    return QStringLiteral("  %1中保存的文字不能在这里原样显示。修改%1将用这里显示的文字替换原来保存的内容，要继续修改吗？  ")
        .arg(label);
}

bool DetailWindow::mayEdit(ContactField field)
{
    Shown &shown = shown_[size_t(field)];
    if (filling_ || inAddMode() || shown.whole || shown.replaceAllowed)
        return true;
    if (!askReplace_ || !askReplace_(replaceQuestion(field)))
        return false;
    shown.replaceAllowed = true;
    if (field == ContactField::Birthday && birthdayEdit_->inputMask().isEmpty())
        useBirthdayMask(); // from here on a date is typed into the mask
    return true;
}

void DetailWindow::restore(ContactField field)
{
    const QString &given = shown_[size_t(field)].given;
    filling_ = true;
    switch (field) {
    case ContactField::Sex: setFreeText(sexBox_, given); break;
    case ContactField::Birthday: setBirthdayText(given); break;
    case ContactField::Remarks: setRemarksText(given); break;
    default:
        if (QLineEdit *edit = textEdits_.value(field))
            edit->setText(given);
        break;
    }
    filling_ = false;
}

void DetailWindow::userEdited(ContactField field)
{
    // Edits that no key announced (a paste by the mouse, a choice in a list) are asked
    // about afterwards: left alone, the input gets its value back.
    if (!mayEdit(field))
        restore(field);
}

void DetailWindow::pressEnter()
{
    // In add mode Enter adds: the update would write the add-mode values over whichever
    // contact happens to carry the proposed number.
    if (inAddMode())
        addButton_->click();
    else
        updateButton_->click();
}

bool DetailWindow::filterKey(ContactField field, const QLineEdit *edit, QChar key)
{
    const ContactFieldInfo &info = ContactFields::info(field);
    const bool enter = key == QChar(KeyFilter::enter);
    // Typing a name or a number makes the category a choice to be made again.
    if (info.keyRule == KeyRule::Id)
        emptyCategoryText();
    const bool digitsOnly = info.keyRule == KeyRule::Number || info.keyRule == KeyRule::Id;
    if (digitsOnly && !KeyFilter::isNumberFieldCharacter(key))
        return false;
    if (enter)
        pressEnter();
    if (info.keyRule == KeyRule::Name)
        emptyCategoryText();
    return !KeyFilter::overLimit(edit->text(), key, info.keyLimit);
}

void DetailWindow::openLink(QLineEdit *edit)
{
    WaitCursor wait;
    setTextColour(edit, maroon);
    const QString text = edit->text();
    if (text.isEmpty() || !shell_)
        return;
    if (edit == emailEdit_) {
        shell_->open(ShellAddress::mailTo(text));
    } else if (const auto page = ShellAddress::webPage(text)) {
        shell_->open(*page);
    }
}

bool DetailWindow::eventFilter(QObject *watched, QEvent *event)
{
    // An edit of a field the window could not show as stored is asked about first; left
    // alone, the key goes no further.
    if (const auto input = inputs_.constFind(watched); input != inputs_.cend()) {
        const bool editing =
            (event->type() == QEvent::KeyPress && changesText(static_cast<QKeyEvent *>(event)))
            || (event->type() == QEvent::InputMethod && !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty());
        if (editing && !mayEdit(*input))
            return true;
    }
    const auto filtered = filteredEdits_.constFind(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (filtered == filteredEdits_.cend())
            break;
        const QChar key = typedCharacter(static_cast<QKeyEvent *>(event));
        if (key.isNull())
            break;
        // A dropped character goes no further.
        return !filterKey(*filtered, static_cast<QLineEdit *>(watched), key);
    }
    case QEvent::InputMethod: {
        if (filtered == filteredEdits_.cend())
            break;
        // Characters composed by an input method are typed keys too, one by one.
        auto *input = static_cast<QInputMethodEvent *>(event);
        const QString committed = input->commitString();
        if (committed.isEmpty())
            break;
        auto *edit = static_cast<QLineEdit *>(watched);
        for (qsizetype i = 0; i < committed.size(); ++i) {
            const qsizetype length = committed[i].isHighSurrogate() && i + 1 < committed.size() ? 2 : 1;
            if (filterKey(*filtered, edit, committed[i]))
                edit->insert(committed.mid(i, length));
            i += length - 1;
        }
        input->setCommitString(QString());
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == nameEdit_)
            emit nameDoubleClicked(nameEdit_->text());
        else if (watched == emailEdit_ || watched == homePageEdit_)
            openLink(static_cast<QLineEdit *>(watched));
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void DetailWindow::keyPressEvent(QKeyEvent *event)
{
    // The window closes by its buttons and its close box only, not by Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DetailWindow::showEvent(QShowEvent *event)
{
    centreOnScreen(*this);
    QDialog::showEvent(event);
}
