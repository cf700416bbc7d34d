#pragma once
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class Shell;

// The about box: the program's name, version, designer and release notes, the user's
// name, and a mail link to the author. Built once at start-up, shown modally; closing
// only hides it, so it shows the same the next time.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(std::function<QString()> userName, std::shared_ptr<Shell> shell, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *addLabel(const char *name, int left, int top, const QString &text);
    // The user's name, and the mail link blue and underlined: when the box is built and
    // whenever the mouse leaves the link.
    void refresh();
    // The mail link: maroon, then a new mail to the address it shows.
    void writeMail();

    std::function<QString()> userName_;
    std::shared_ptr<Shell> shell_;
    QLabel *userLabel_;
    QLabel *mailLink_;
};
