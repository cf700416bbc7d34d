/*
 * Builds the about dialog as a fixed-size, always-on-top window of labels placed at fixed
 * positions, an icon, an OK button and a release-notes memo, then keeps the mail link's look in
 * step with the mouse. The constructor creates every child and sizes the labels to their text.
 * Only then does it shift the designer line, because that move needs the measured width. refresh
 * and writeMail share the user-name callback and shell handle kept at construction. The event
 * filter on the mail label drives them: movement turns the link red, a left release inside it
 * calls writeMail, and leaving calls refresh to restore blue.
 */
#include "about/AboutBox.h"

#include "about/AboutTexts.h"
#include "about/NoteMemo.h"
#include "platform/Skin.h"
#include "platform/Fonts.h"
#include "platform/Services.h"
#include "platform/ShellAddress.h"
#include "platform/WidgetLook.h"
#include "platform/WindowPlacement.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>

namespace {

// Fixed texts of the designer and contact lines; the mail text is also the address writeMail sends
// to.
const QString designer = QStringLiteral("Osterfeld Varnel");
const QString designerNickname = QStringLiteral("墨鹭");
const QString authorMail = QStringLiteral("varnel@example.com");
const QString authorQQ = QStringLiteral("278104653");

// Text colours of the labels and of the mail link's three states: blue at rest, red under the
// mouse, maroon once clicked.
const QColor black(0, 0, 0);
const QColor blue(0, 0, 255);
const QColor red(255, 0, 0);
const QColor maroon(128, 0, 0);
const QColor teal(0, 128, 128);

// The window's fixed client size; clientWidth also bounds where the designer line may sit.
constexpr int clientWidth = 405;
constexpr int clientHeight = 174;

} // namespace

// Both the callback and the shell may be empty: refresh then shows no name and writeMail opens
// nothing.
AboutBox::AboutBox(std::function<QString()> userName, std::shared_ptr<Shell> shell, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      userName_(std::move(userName)), shell_(std::move(shell))
{
    setObjectName(QStringLiteral("aboutForm"));
    setWindowTitle(QStringLiteral("关于本程序"));
    setFixedSize(clientWidth, clientHeight);
    setFont(msSansSerif8());

    // The OK button is made first so that it is first in the tab order and holds the focus:
    // Enter closes the box.
    auto *okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("Button1"));
    okButton->setGeometry(320, 68, 59, 25);
    okButton->setFont(songTi(12));
    okButton->setAutoDefault(true);
    // As the default button it is pressed by Enter from any control that does not take Enter for
    // itself.
    okButton->setDefault(true);
    // close rather than accept, so a modal run of the box ends with the rejected result.
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setGeometry(16, 16, 41, 41);
    // The icon is scaled into the same 41 x 41 box as the label's geometry.
    icon->setPixmap(tellaroIcon().pixmap(QSize(41, 41)));

    QLabel *programName = addLabel("Label2", 64, 16, QStringLiteral("Tellaro"));
    QFont titleFont = songTi(21);
    titleFont.setBold(true);
    programName->setFont(titleFont);
    setTextColour(programName, black);

    // Left empty here; refresh fills it at the end of the constructor.
    userLabel_ = addLabel("Label1", 64, 46, QString());
    userLabel_->setFont(songTi(12));
    setTextColour(userLabel_, black);
    // The user's name must not run into the version on the right.
    userLabel_->setFixedWidth(232);

    // Both placeholders are filled in one arg call, so text from the first argument is never read
    // as a placeholder for the second.
    QLabel *designerLine = addLabel("Label4", 264, 16, QStringLiteral("程序设计：%1（%2）").arg(designer, designerNickname));
    designerLine->setFont(songTi(12));
    setTextColour(designerLine, black);

    QLabel *version = addLabel("Label5", 304, 40, QStringLiteral("Version:1.2.2"));
    version->setFont(songTi(14));
    setTextColour(version, maroon);

    addLabel("Label7", 8, 72, QStringLiteral("Email："))->setFont(songTi(12));

    mailLink_ = addLabel("Label8", 48, 72, authorMail);
    mailLink_->setFont(msSansSerif8());
    mailLink_->setCursor(Qt::PointingHandCursor);
    mailLink_->setMouseTracking(true);
    // With mouse tracking on, plain moves over the label reach eventFilter below, not only moves
    // with a button held.
    mailLink_->installEventFilter(this);

    addLabel("Label9", 208, 72, QStringLiteral("QQ："));

    QLabel *qq = addLabel("Label10", 232, 72, authorQQ);
    qq->setFont(msSansSerif8());
    setTextColour(qq, teal);

    // The memo is owned by the box through its parent; nothing here changes it later, so no
    // pointer is kept.
    makeNoteMemo(this, QRect(5, 96, 396, 73), releaseNotesText());

    // Sizing must come before the designer line moves, since the move reads its measured width: a
    // width of 180 gives min(264, 405 - 4 - 180) = 221, ending 4 pixels inside the right edge. The
    // user label keeps its fixed width of 232.
    for (QLabel *label : findChildren<QLabel *>())
        label->adjustSize();
    // The designer's line is longer than the room right of 264; rather than be cut off at
    // the window's edge it moves left just enough to end inside the box.
    designerLine->move(std::min(264, clientWidth - 4 - designerLine->width()), 16);

    // Focus is set after all children exist, so the OK button holds it when the box first appears.
    okButton->setFocus();
    refresh();
}

// Positions a label only; its size comes from the constructor's adjustSize pass, and the object
// name lets it be found by name.
QLabel *AboutBox::addLabel(const char *name, int left, int top, const QString &text)
{
    auto *label = new QLabel(text, this);
    // Shown as it stands: a user name with angle brackets is not markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    return label;
}

void AboutBox::refresh()
{
    // The name is fetched again on each call, so each time the mouse leaves the link the label
    // shows the callback's current answer.
    userLabel_->setText(userName_ ? userName_() : QString());
    setUnderlined(mailLink_, true);
    setTextColour(mailLink_, blue);
}

void AboutBox::writeMail()
{
    // Maroon marks the link as used until the mouse leaves it and refresh turns it blue again.
    setUnderlined(mailLink_, true);
    setTextColour(mailLink_, maroon);
    // Without a mail program nothing opens; the box says nothing and stays open.
    if (shell_)
        shell_->open(ShellAddress::mailTo(mailLink_->text()));
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only the mail label is inspected; every event is then handed to QDialog's own filter and its
    // answer returned.
    if (watched == mailLink_) {
        switch (event->type()) {
        case QEvent::MouseMove:
            setTextColour(mailLink_, red);
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Acts on release, and only inside the label's rect: a press on the link released
            // elsewhere sends no mail. The position is in the label's own coordinates, matching
            // rect().
            if (mouse->button() == Qt::LeftButton && mailLink_->rect().contains(mouse->position().toPoint()))
                writeMail();
            break;
        }
        // Leaving undoes both looks, the red of hovering and the maroon of a click.
        case QEvent::Leave:
            refresh();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AboutBox::showEvent(QShowEvent *event)
{
    // Only a show the program asks for centres the box; a spontaneous show from the window system
    // keeps its place.
    if (!event->spontaneous())
        centreOnScreen(*this);
    QDialog::showEvent(event);
}
