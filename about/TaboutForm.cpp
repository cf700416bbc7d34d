/*
 * Builds the about dialog as a fixed-size, always-on-top window whose labels, icon, OK button and
 * memo are kept as public members, then keeps the mail link's look in step with the mouse. The
 * constructor creates every child, sizes the labels, shifts Label4 by its measured width and
 * finally runs FormCreate. eventFilter on Label8 routes movement to Label8MouseMove, a left
 * release inside it to Label8Click, and leaving to FormCreate. FormCreate is therefore both the
 * last building step and the reset of the link's blue look.
 */
#include "about/TaboutForm.h"

#include "about/AboutTexts.h"
#include "about/NoteMemo.h"
#include "app/Skin.h"
#include "platform/Fonts.h"
#include "platform/Services.h"
#include "platform/WindowPlacement.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>

namespace {

const QString designer = QStringLiteral("Osterfeld Varnel");
const QString designerNickname = QStringLiteral("墨鹭");
const QString authorMail = QStringLiteral("varnel@example.com");
const QString authorQQ = QStringLiteral("278104653");

const QColor black(0, 0, 0);
const QColor blue(0, 0, 255);
const QColor red(255, 0, 0);
const QColor maroon(128, 0, 0);
const QColor teal(0, 128, 128);

// Changes only the WindowText role, the one QLabel draws its text with, on a copy of the label's
// palette; all other roles stay as they were.
void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Only ever turns underline on; the link therefore stays underlined in every state.
void setUnderlined(QLabel *label)
{
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
}

// Fixed client size; clientWidth also bounds Label4's placement.
constexpr int clientWidth = 405;
constexpr int clientHeight = 174;

} // namespace

// Both the callback and the shell may be empty: FormCreate then shows no name and Label8Click
// opens nothing.
TaboutForm::TaboutForm(std::function<QString()> windowsUserName, std::shared_ptr<Shell> shell,
                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      windowsUserName_(std::move(windowsUserName)), shell_(std::move(shell))
{
    setObjectName(QStringLiteral("aboutForm"));
    setWindowTitle(QStringLiteral("关于本程序"));
    setFixedSize(clientWidth, clientHeight);
    setFont(msSansSerif8());

    // Button1 is made first so that it is first in the tab order and holds the focus:
    // Enter closes the box.
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(320, 68, 59, 25);
    Button1->setFont(songTi(12));
    Button1->setAutoDefault(true);
    Button1->setDefault(true);
    // Button1Click only closes, so a modal run of the box ends with the rejected result.
    connect(Button1, &QPushButton::clicked, this, &TaboutForm::Button1Click);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 16, 41, 41);
    // The icon is scaled into the same 41 x 41 box as the label's geometry.
    Image1->setPixmap(tellaroIcon().pixmap(QSize(41, 41)));

    Label2 = addLabel("Label2", 64, 16, QStringLiteral("Tellaro"));
    QFont titleFont = songTi(21);
    titleFont.setBold(true);
    Label2->setFont(titleFont);
    setTextColour(Label2, black);

    // Left empty here; FormCreate fills it at the end of the constructor.
    Label1 = addLabel("Label1", 64, 46, QString());
    Label1->setFont(songTi(12));
    setTextColour(Label1, black);
    // The user's name must not run into the version on the right.
    Label1->setFixedWidth(232);

    // Both placeholders are filled in one arg call, so text from the first argument is never read
    // as a placeholder for the second.
    Label4 = addLabel("Label4", 264, 16,
                      QStringLiteral("程序设计：%1（%2）").arg(designer, designerNickname));
    Label4->setFont(songTi(12));
    setTextColour(Label4, black);

    Label5 = addLabel("Label5", 304, 40, QStringLiteral("Version:1.2.2"));
    Label5->setFont(songTi(14));
    setTextColour(Label5, maroon);

    Label7 = addLabel("Label7", 8, 72, QStringLiteral("Email："));
    Label7->setFont(songTi(12));

    Label8 = addLabel("Label8", 48, 72, authorMail);
    Label8->setFont(msSansSerif8());
    Label8->setCursor(Qt::PointingHandCursor);
    Label8->setMouseTracking(true);
    // With mouse tracking on, plain moves over Label8 reach eventFilter below, not only moves with
    // a button held.
    Label8->installEventFilter(this);

    Label9 = addLabel("Label9", 208, 72, QStringLiteral("QQ："));

    Label10 = addLabel("Label10", 232, 72, authorQQ);
    Label10->setFont(msSansSerif8());
    setTextColour(Label10, teal);

    // Memo1 is owned by the box through its parent; the member only keeps a handle to it.
    Memo1 = makeNoteMemo(this, QRect(5, 96, 396, 73), releaseNotesText());

    // Sizing must come before Label4 moves, since the move reads its measured width: a width of
    // 180 gives min(264, 405 - 4 - 180) = 221, ending 4 pixels inside the right edge. Label1 keeps
    // its fixed width of 232.
    for (QLabel *label : findChildren<QLabel *>())
        label->adjustSize();
    // The designer's line is longer than the room right of 264; rather than be cut off at
    // the window's edge it moves left just enough to end inside the box.
    Label4->move(std::min(264, clientWidth - 4 - Label4->width()), 16);

    // Focus is set after all children exist, so Button1 holds it when the box first appears.
    Button1->setFocus();
    FormCreate();
}

// Positions a label only; its size comes from the constructor's adjustSize pass, and the object
// name lets it be found by name.
QLabel *TaboutForm::addLabel(const char *name, int left, int top, const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    return label;
}

void TaboutForm::FormCreate()
{
    // The name is read again on each call, so every Leave of Label8 refreshes it too, not only the
    // link's colour.
    Label1->setText(windowsUserName_ ? windowsUserName_() : QString());
    setUnderlined(Label8);
    setTextColour(Label8, blue);
}

void TaboutForm::Button1Click()
{
    close();
}

void TaboutForm::Label8Click()
{
    setUnderlined(Label8);
    // Maroon marks the link as used until the mouse leaves it and FormCreate turns it blue again.
    setTextColour(Label8, maroon);
    // Only the address itself goes into the request: a '?' or '&' in it stays part of the
    // address instead of adding headers to the mail.
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the text literally, so a '%' in it is stored as a percent sign, not read
    // as the start of an escape.
    mail.setPath(Label8->text(), QUrl::DecodedMode);
    // Without a mail program nothing opens; the box says nothing and stays open.
    if (shell_)
        shell_->open(mail);
}

void TaboutForm::Label8MouseMove()
{
    setTextColour(Label8, red);
}

bool TaboutForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only Label8 is inspected; every event is then handed to QDialog's own filter and its answer
    // returned.
    if (watched == Label8) {
        switch (event->type()) {
        case QEvent::MouseMove:
            Label8MouseMove();
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Acts on release, and only inside the label's own rect: a press released elsewhere
            // opens no mail.
            if (mouse->button() == Qt::LeftButton
                && Label8->rect().contains(mouse->position().toPoint()))
                Label8Click();
            break;
        }
        case QEvent::Leave:
            FormCreate();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TaboutForm::showEvent(QShowEvent *event)
{
    // Only a show the program asks for centres the box; a spontaneous show from the window system
    // keeps its place.
    if (!event->spontaneous())
        centreOnScreen(*this);
    QDialog::showEvent(event);
}
