#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Shell;

// The about box: the program's name, version, designer and release notes, the user's
// name, and a mail link to the author. Built once at start-up, shown modally by the main
// window; closing only hides it, so it shows the same the next time.
class TaboutForm : public QDialog {
    Q_OBJECT
public:
    TaboutForm(std::function<QString()> windowsUserName, std::shared_ptr<Shell> shell,
               QWidget *parent = nullptr);

    // The building step: writes the user's name into Label1 and gives the mail link its
    // blue underlined look. Runs when the box is built and whenever the mouse leaves Label8.
    void FormCreate();
    void Button1Click();
    // The mail link: maroon, then a new mail to the address it shows.
    void Label8Click();
    // The mouse over the mail link: red.
    void Label8MouseMove();

    QLabel *Image1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label7;
    QLabel *Label8;
    QLabel *Label9;
    QLabel *Label10;
    QPushButton *Button1;
    QPlainTextEdit *Memo1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *addLabel(const char *name, int left, int top, const QString &text);

    std::function<QString()> windowsUserName_;
    std::shared_ptr<Shell> shell_;
};
