/*
 * Checks the about box and the help window under the program's skin: their names, sizes, fixed
 * texts, colours and mail link, how their notes and help text are laid out, and that both open
 * modally from the main window's entries. Helpers grab widgets as images to look for colours, send
 * mouse and leave events straight to a widget, and find controls by object name. A modal window is
 * reached through whileModal. Its zero-delay timer fires inside the window's own exec loop,
 * because the opening call only returns once the window closes.
 */
#include "about/AboutBox.h"
#include "about/HelpWindow.h"
#include "platform/Fonts.h"
#include "platform/Skin.h"
#include "support/MainWindowFixture.h"
#include "support/TestPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// A shell that refuses every open request and counts them. A test can then see that the about box
// asked exactly once and stayed open after the failure.
struct FailingShell : Shell {
    int asked = 0;
    bool open(const QUrl &) override { ++asked; return false; }
};

// Walks the memo's document block by block, so each paragraph counts as one entry even when the
// widget wraps it on screen. An empty document still gives one empty block.
QStringList memoLines(const QPlainTextEdit *memo)
{
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// The text colour the label's palette holds, not what is drawn. The mail-link test reads it to
// follow the link through hover, click and leave.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// True when the widget, as drawn now, shows the colour somewhere; text is smoothed at its
// edges, so a tolerance per channel lets its strokes count.
bool drawsColour(QWidget *widget, const QColor &colour, int tolerance = 0)
{
    // Every pixel of the grab is scanned and alpha is ignored. With tolerance 0 only an exact
    // match counts, which suits flat backgrounds. With 60, a pixel of (200, 30, 30) counts as red
    // (255, 0, 0), since each channel differs by at most 60.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            if (qAbs(seen.red() - colour.red()) <= tolerance
                && qAbs(seen.green() - colour.green()) <= tolerance
                && qAbs(seen.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// Delivers the event directly, without the window system. Leave needs no position, and mouse
// events land 2 pixels in from the top-left. A move holds no button. A press names the left button
// and holds it. A release names the left button but holds none, as just after letting go.
void sendTo(QWidget *widget, QEvent::Type type)
{
    if (type == QEvent::Leave) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
        return;
    }
    const QPointF inside(2, 2);
    QMouseEvent event(type, inside, widget->mapToGlobal(inside),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                          ? Qt::NoButton
                          : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The windows' colours are compared channel for channel, so each window must use exactly these
// values.
const QColor blue(0, 0, 255), red(255, 0, 0), maroon(128, 0, 0), yellow(255, 255, 0);

// The windows keep their controls to themselves; tests find them by name, as a screen
// reader does.
template <typename T = QWidget>
T *part(const QWidget &window, const char *name)
{
    // Searches all descendants for that object name. It returns null when there is none, or when
    // the one found is not a T, so callers check the result where a miss is possible.
    return window.findChild<T *>(QString::fromLatin1(name));
}
QLabel *label(const QWidget &window, const char *name) { return part<QLabel>(window, name); }
// Both windows name their text area Memo1, so one helper serves the about box and the help window.
QPlainTextEdit *memo(const QWidget &window) { return part<QPlainTextEdit>(window, "Memo1"); }

// Runs `inspect` on the modal window that `open` shows, once it is up; gives up after a
// while so a box that never opens or never closes cannot hang the test.
void whileModal(const std::function<void()> &open, const std::function<void(QWidget *)> &inspect)
{
    // The timers' lambdas capture locals by reference. If open() returns before they fire, leaving
    // this scope destroys the timers with this object, so they never run on dead locals.
    QObject context; // the timers go with it when nothing opened
    // A zero-delay timer fires from the first event loop that runs, which is the modal window's
    // own loop started inside open(). If nothing modal is up by then, inspect is skipped and the
    // test's captured values stay unchanged.
    QTimer::singleShot(0, &context, [&] {
        if (QWidget *shown = QApplication::activeModalWidget())
            inspect(shown);
    });
    // After five seconds any modal window still up is hidden, which ends its exec loop. open()
    // then returns and the test fails on its checks instead of hanging.
    QTimer::singleShot(5000, &context, [] {
        if (QWidget *stuck = QApplication::activeModalWidget())
            stuck->hide();
    });
    open();
}

} // namespace

// Each slot builds its own windows, so no window state passes from one test to the next. Only the
// skin set in initTestCase stays for the whole run.
class AboutTest : public QObject {
    Q_OBJECT

private slots:
    // The windows are tested in the program's skin, so the checks below also show that the
    // skin leaves their own colours alone.
    void initTestCase() { activateSkin(*qApp); }

    void skinIsApplied()
    {
        // The application-wide style sheet must hold this colour, showing the skin was set.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#FFD993")));
        QDialog dialog;
        dialog.resize(40, 40);
        // The middle pixel of a bare 40×40 dialog must be the skin's window background, showing
        // that the sheet reaches plain dialogs.
        QCOMPARE(dialog.grab().toImage().pixelColor(20, 20), QColor(0xFF, 0xF8, 0xEA));
    }

    // The windows give their inputs the info-tip background and red text; the skin must not
    // paint over them.
    void skinKeepsTheColoursWindowsChoose()
    {
        QWidget window;
        // Three kinds of input are stacked 30 pixels apart, so the window ends 90 pixels tall and
        // none covers another.
        auto *edit = new QLineEdit(QStringLiteral("关键字"), &window);
        auto *combo = new QComboBox(&window);
        combo->addItem(QStringLiteral("同事"));
        auto *date = new QDateEdit(QDate(2006, 6, 4), &window);
        const QList<QWidget *> inputs{edit, combo, date};
        // The info-tip colour comes from the window's own palette, so the expected value is
        // whatever the current style gives.
        const QColor infoTip = window.palette().color(QPalette::ToolTipBase);
        int top = 0;
        for (QWidget *input : inputs) {
            QPalette palette = input->palette();
            palette.setColor(QPalette::Base, infoTip);
            palette.setColor(QPalette::Button, infoTip);
            palette.setColor(QPalette::Text, red);
            palette.setColor(QPalette::ButtonText, red);
            input->setPalette(palette);
            input->setGeometry(0, top, 150, 22);
            top += 30;
        }
        window.resize(200, top);
        window.show();
        // Text edges are smoothed, so red is looked for with a tolerance of 60 per channel. The
        // backgrounds are flat and must match exactly.
        QVERIFY(drawsColour(edit, infoTip));
        QVERIFY(drawsColour(edit, red, 60));
        QVERIFY(drawsColour(date, infoTip));

        // No rule of the style sheet touches an input: without it they look the same.
        QList<QImage> skinned;
        for (QWidget *input : inputs)
            skinned << input->grab().toImage();
        // The sheet is removed and each input grabbed again. Identical images show that no rule
        // touched them. The sheet is then put back, because later tests run in the skin.
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        for (int i = 0; i < inputs.size(); ++i)
            QVERIFY2(inputs.at(i)->grab().toImage() == skinned.at(i),
                     inputs.at(i)->metaObject()->className());
        qApp->setStyleSheet(sheet);
    }

    void songTiFallsBackToAFaceWithChinese()
    {
        // The size must stay in pixels, and the face resolved must have a glyph for a Chinese
        // character, whichever face the system supplied.
        const QFont font = songTi(12);
        QCOMPARE(font.pixelSize(), 12);
        QVERIFY(QFontMetrics(font).inFontUcs4(U'关'));
    }

    // The minimum size equals the maximum, so the box cannot be resized. It stays on top with no
    // minimise or maximise button. Every named control must exist, lie inside the window and carry
    // no tooltip.
    void aboutBoxLooksAsDesigned()
    {
        TestPlatform platform;
        // The box shows whatever the callable passed here returns as the user name.
        AboutBox form([] { return QStringLiteral("tester"); }, platform.shell);
        QCOMPARE(form.objectName(), QStringLiteral("aboutForm"));
        QCOMPARE(form.windowTitle(), QStringLiteral("关于本程序"));
        QCOMPARE(form.size(), QSize(405, 174));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        for (const char *name : {"Image1", "Label1", "Label2", "Label4", "Label5", "Label7",
                                 "Label8", "Label9", "Label10", "Button1", "Memo1"}) {
            QWidget *control = part(form, name);
            QVERIFY2(control, name);
            QVERIFY2(form.rect().contains(control->geometry()), name);
            QVERIFY2(control->toolTip().isEmpty(), name);
        }
        QVERIFY(!label(form, "Image1")->pixmap().isNull());
        QCOMPARE(label(form, "Label1")->text(), QStringLiteral("tester"));
        QCOMPARE(label(form, "Label2")->text(), QStringLiteral("Tellaro"));
        // Only the start and end of Label4 are fixed. Whatever lies between the brackets is not
        // checked.
        QVERIFY(label(form, "Label4")->text().startsWith(QStringLiteral("程序设计：Osterfeld Varnel（")));
        QVERIFY(label(form, "Label4")->text().endsWith(QStringLiteral("）")));
        QCOMPARE(label(form, "Label5")->text(), QStringLiteral("Version:1.2.2"));
        QCOMPARE(part<QPushButton>(form, "Button1")->text(), QStringLiteral("确定"));

        // Colours are checked only after show, once the widgets are polished: the memo's viewport
        // must paint yellow and the mail label blue.
        form.show();
        QVERIFY(drawsColour(memo(form)->viewport(), yellow));
        QVERIFY(drawsColour(label(form, "Label8"), blue));
    }

    void userNameIsShownAsItStands()
    {
        TestPlatform platform;
        // A name containing markup must appear literally. The label holds the raw string in
        // plain-text format, so the tags are not rendered.
        AboutBox form([] { return QStringLiteral("<b>王</b>"); }, platform.shell);
        QLabel *user = label(form, "Label1");
        QCOMPARE(user->text(), QStringLiteral("<b>王</b>"));
        QCOMPARE(user->textFormat(), Qt::PlainText);
    }

    void showingAgainKeepsNameAndNotes()
    {
        TestPlatform platform;
        QString name = QStringLiteral("alice");
        int asked = 0;
        // The callable counts its calls. The name is asked once, at construction, so changing it
        // later must not reach the label.
        AboutBox form([&] { ++asked; return name; }, platform.shell);
        QCOMPARE(label(form, "Label1")->text(), QStringLiteral("alice"));

        form.show();
        memo(form)->appendPlainText(QStringLiteral("用户写的话"));
        // OK only hides the box. The label therefore keeps the first name, the count stays 1, and
        // the typed note survives the second showing.
        QTest::mouseClick(part(form, "Button1"), Qt::LeftButton);
        QVERIFY(!form.isVisible());
        name = QStringLiteral("bob");
        form.show();
        QCOMPARE(label(form, "Label1")->text(), QStringLiteral("alice"));
        QCOMPARE(asked, 1);
        QVERIFY(memo(form)->toPlainText().endsWith(QStringLiteral("用户写的话")));
    }

    void mailLinkChangesColourAndAsksForANewMail()
    {
        TestPlatform platform;
        AboutBox form([] { return QStringLiteral("tester"); }, platform.shell);
        form.show();
        // The link goes blue at rest, red while the mouse moves over it, maroon after a click and
        // blue again on leaving. It stays underlined throughout and shows a pointing-hand cursor.
        QLabel *link = label(form, "Label8");
        QCOMPARE(textColour(link), blue);
        QVERIFY(link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        sendTo(link, QEvent::MouseMove);
        QCOMPARE(textColour(link), red);

        // The click asks the shell, exactly once, to open a mailto URL made from the label's own
        // text, and the box stays open.
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(textColour(link), maroon);
        QVERIFY(link->font().underline());
        QCOMPARE(platform.shell->opened, QList<QUrl>{QUrl(QStringLiteral("mailto:") + link->text())});
        QVERIFY(link->text().endsWith(QStringLiteral("@example.com")));
        QVERIFY(form.isVisible());

        sendTo(link, QEvent::Leave);
        QCOMPARE(textColour(link), blue);
        QVERIFY(link->font().underline());
        // After leaving, the link must really be drawn in blue, not only hold blue in its palette.
        QVERIFY(drawsColour(link, blue));
    }

    void mailRequestCarriesOnlyTheAddress()
    {
        auto shell = std::make_shared<FakeShell>();
        AboutBox form([] { return QString(); }, shell);
        form.show();
        QLabel *link = label(form, "Label8");
        // The address has characters that would start a query and a fragment in a URL. All of them
        // must stay in the mailto path, so text in the label cannot add a subject or body to the
        // mail.
        const QString odd = QStringLiteral("mo lu?subject=x&body=y#z@example.com");
        link->setText(odd);
        // The label is resized to fit its longer text before the click at its centre.
        link->adjustSize();
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(shell->opened.size(), 1);
        const QUrl mail = shell->opened.first();
        QVERIFY(mail.isValid());
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        QCOMPARE(mail.path(), odd);
        QVERIFY(!mail.hasQuery());
        QVERIFY(!mail.hasFragment());
    }

    void unopenableMailLeavesTheBoxOpen()
    {
        // A shell that fails to open is asked once, and the failure leaves the box shown.
        auto shell = std::make_shared<FailingShell>();
        AboutBox form([] { return QString(); }, shell);
        form.show();
        QTest::mouseClick(label(form, "Label8"), Qt::LeftButton);
        QCOMPARE(shell->asked, 1);
        QVERIFY(form.isVisible());
    }

    void enterClosesTheAboutBox()
    {
        TestPlatform platform;
        // Made on the heap and watched through QPointer, so the check after exec can tell the box
        // was hidden, not deleted.
        QPointer<AboutBox> form = new AboutBox([] { return QStringLiteral("tester"); }, platform.shell);
        QWidget *focused = nullptr;
        // Both timers are parented to the box. Deleting it at the end removes the two-second one
        // before it can touch the locals it captured.
        QTimer::singleShot(0, form, [&] {
            focused = form->focusWidget();
            if (focused)
                QTest::keyClick(focused, Qt::Key_Return);
        });
        bool stuck = false;
        // If Return did not close the box, this timer hides it and sets stuck, so exec returns and
        // the test fails instead of hanging.
        QTimer::singleShot(2000, form, [&] { stuck = true; form->hide(); });
        form->exec();
        // Return goes to whatever had focus, which must be the OK button.
        QCOMPARE(focused, part(*form, "Button1"));
        QVERIFY(!stuck);
        QVERIFY(!form->isVisible());
        QVERIFY(form); // closing only hides
        delete form;
    }

    void helpWindowClosesOnlyOnItsMargin_data()
    {
        QTest::addColumn<QPoint>("where");
        QTest::addColumn<bool>("closes");
        // The window is 422×233 and its memo spans x 8..416 and y 8..224. The margin points lie 3
        // pixels inside each edge, outside the memo. (408, 100) lies inside the memo, on its
        // right-hand scroll bar.
        QTest::newRow("left margin") << QPoint(3, 100) << true;
        QTest::newRow("top margin") << QPoint(200, 3) << true;
        QTest::newRow("right margin") << QPoint(419, 100) << true;
        QTest::newRow("bottom margin") << QPoint(200, 229) << true;
        QTest::newRow("inside the text") << QPoint(200, 100) << false;
        QTest::newRow("on the text's scroll bar") << QPoint(408, 100) << false;
    }

    void helpWindowClosesOnlyOnItsMargin()
    {
        QFETCH(QPoint, where);
        QFETCH(bool, closes);
        HelpWindow form;
        QCOMPARE(form.objectName(), QStringLiteral("helpForm"));
        QCOMPARE(form.windowTitle(), QStringLiteral("帮助"));
        QCOMPARE(form.size(), QSize(422, 233));
        QCOMPARE(memo(form)->geometry(), QRect(8, 8, 409, 217));
        form.show();
        // The click is sent through the window handle, so the window must be exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Through the window, so the click lands on whatever control lies there.
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, where);
        // Only a click outside the memo closes the window.
        QCOMPARE(form.isVisible(), !closes);
    }

    void releaseNotesHaveTheirStructure()
    {
        TestPlatform platform;
        AboutBox form([] { return QString(); }, platform.shell);
        const QStringList lines = memoLines(memo(form));
        // 74 lines: a heading, then six entries, newest first. Each entry has a version line, one
        // or more paragraphs, an indented designer line and an indented date line. A 58-dash
        // separator sits between entries but not after the last.
        QCOMPARE(lines.size(), 74);
        QCOMPARE(lines.first(), QStringLiteral("开发手记："));

        const QStringList versions{"V1.2.2：", "V1.2.1：", "V1.2：", "V1.1：", "V1.0：", "V0.9："};
        const QStringList dates{"2006-06-04", "2006-06-02", "2006-05-10",
                                "2005-12-05", "2005-11-22", "2005-11-11"};
        const QString separator(58, QLatin1Char('-'));
        const QRegularExpression indented(QStringLiteral("^ +\\S"));
        int line = 1;
        for (int entry = 0; entry < versions.size(); ++entry) {
            QCOMPARE(lines.at(line++), versions.at(entry));
            int paragraphs = 0;
            // Paragraphs are counted up to the designer line. An empty line among them fails the
            // check, which names the version.
            while (line < lines.size() && !lines.at(line).contains(QStringLiteral("设计人："))) {
                QVERIFY2(!lines.at(line).trimmed().isEmpty(), qPrintable(versions.at(entry)));
                ++paragraphs;
                ++line;
            }
            // At least two lines must remain for the designer and date lines, so the at() calls
            // below stay inside the list.
            QVERIFY(line + 1 < lines.size());
            QVERIFY(paragraphs > 0);
            QVERIFY(indented.match(lines.at(line)).hasMatch());
            QCOMPARE(lines.at(line++).trimmed(), QStringLiteral("设计人：Osterfeld Varnel"));
            QVERIFY(indented.match(lines.at(line)).hasMatch());
            QCOMPARE(lines.at(line++).trimmed(), dates.at(entry));
            if (entry + 1 < versions.size())
                QCOMPARE(lines.at(line++), separator);
        }
        // The entries must use up every line, so no trailing text is allowed.
        QCOMPARE(line, lines.size());
    }

    void helpTextHasItsStructure()
    {
        HelpWindow form;
        const QStringList lines = memoLines(memo(form));
        // 52 lines: a title, a blank line, four lines of text, then nine headings in order, each
        // with its exact leading spaces.
        QCOMPARE(lines.size(), 52);
        QCOMPARE(lines.at(0), QStringLiteral("【Tellaro】使用说明"));
        QCOMPARE(lines.at(1), QString());
        for (int i = 2; i < 6; ++i)
            QVERIFY(!lines.at(i).trimmed().isEmpty());

        // Headings in order, each with its exact indentation.
        const QStringList headings{
            "    ★ 查询数据", "    ★ 添加数据",   "    ★ 修改数据", "    ★ 删除数据",
            "     ★ 其他",    "        ☆ 数据导出", "        ☆ 重编序号",
            "        ☆ 帮助", "        ☆ 关于"};
        QList<int> at;
        for (const QString &heading : headings) {
            at << int(lines.indexOf(heading));
            QVERIFY2(at.last() > (at.size() > 1 ? at.at(at.size() - 2) : 5), qPrintable(heading));
        }
        // Steps back over blank lines from a heading and returns the last line with text before
        // it. This checks how a section ends, however many blank lines follow it.
        const auto lastTextBefore = [&](int index) {
            while (lines.at(index - 1).trimmed().isEmpty())
                --index;
            return lines.at(index - 1);
        };
        // The last text before the 修改数据 heading closes the 添加数据 section.
        QCOMPARE(lastTextBefore(at[2]),
                 QStringLiteral("        特别申明：数据输入时候要注意各项有最大字数限定！"));
        QVERIFY(lastTextBefore(at[3]).contains(QStringLiteral("新的联系人")));
        // The 修改数据 section is joined with no separator, so the phrase still matches if wrapped
        // across lines.
        QVERIFY(lines.mid(at[2], at[3] - at[2]).join(QString()).contains(
            QStringLiteral("『序号』和『姓名』")));
        // The 数据导出 section is joined with line breaks, so this statement must sit on a single
        // line.
        QVERIFY(lines.mid(at[5], at[6] - at[5]).join(QLatin1Char('\n')).contains(
            QStringLiteral("特别说明：此软件为免费版本，纯粹为了学习和交流！")));
        // Each of the last three headings is followed at once by its one-line description.
        QCOMPARE(lines.at(at[6] + 1).trimmed(), QStringLiteral("此版本只提供按姓名编序号的功能！"));
        QCOMPARE(lines.at(at[7] + 1).trimmed(), QStringLiteral("本程序的操作简明手册！"));
        QCOMPARE(lines.at(at[8] + 1).trimmed(),
                 QStringLiteral("本程序的开发者相关资料和开发手记！"));
    }

    // --- Reached from the main window ----------------------------------------------------

    void aboutBoxOpensModallyFromTheMainWindow_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("帮助 → 关于") << "N12";
        QTest::newRow("grid menu 关于") << "N25";
    }

    void aboutBoxOpensModallyFromTheMainWindow()
    {
        // The entry comes from the data row, so one test covers the 帮助 menu and the grid menu.
        QFETCH(QString, entry);
        MainWindowFixture f;
        f.services.userName->name = QStringLiteral("小王");
        f.start();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QString shownName, userName;
        QWidget *shownBox = nullptr;
        // The trigger runs inside whileModal, so the checks happen while the box's exec loop is
        // live.
        whileModal([&] { f.trigger(entry); },
                   [&](QWidget *box) {
                       shownBox = box;
                       shownName = box->objectName();
                       userName = label(*box, "Label1")->text();
                       QTest::mouseClick(part(*box, "Button1"), Qt::LeftButton);
                   });
        QCOMPARE(shownName, QStringLiteral("aboutForm"));
        // The shown box must be the very object the fixture keeps under aboutForm, and no message
        // box may appear.
        QCOMPARE(shownBox, f.secondary(QStringLiteral("aboutForm")));
        QCOMPARE(userName, QStringLiteral("小王"));
        QVERIFY(!shownBox->isVisible());
        QVERIFY(f.messages().shown.isEmpty());

        // A second showing is the same box, with what the user typed into its notes.
        memo(*shownBox)->appendPlainText(QStringLiteral("用户写的话"));
        QWidget *again = nullptr;
        QString notes;
        // The second showing is ended by close() rather than by the button, and must show the same
        // object with the note still at the end.
        whileModal([&] { f.trigger(entry); },
                   [&](QWidget *box) {
                       again = box;
                       notes = memo(*box)->toPlainText();
                       box->close();
                   });
        QCOMPARE(again, shownBox);
        QVERIFY(notes.endsWith(QStringLiteral("用户写的话")));
    }

    void helpWindowOpensModallyFromTheMainWindow()
    {
        MainWindowFixture f;
        f.start();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QWidget *shownWindow = nullptr;
        QString firstLine;
        // N11 must open the help window modally. A click at (3, 100), in the left margin, closes
        // it so exec returns.
        whileModal([&] { f.trigger(QStringLiteral("N11")); },
                   [&](QWidget *window) {
                       shownWindow = window;
                       firstLine = memoLines(memo(*window)).value(0);
                       // A click on its margin closes it.
                       QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(3, 100));
                   });
        QVERIFY(shownWindow);
        // The shown window must be the object the fixture keeps under helpForm.
        QCOMPARE(shownWindow, f.secondary(QStringLiteral("helpForm")));
        QCOMPARE(firstLine, QStringLiteral("【Tellaro】使用说明"));
        QVERIFY(!shownWindow->isVisible());
    }
};

// Creates the application object the widget tests need and runs every slot in order.
QTEST_MAIN(AboutTest)
#include "tst_about.moc"
