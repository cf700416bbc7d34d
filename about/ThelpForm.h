#pragma once
#include <QDialog>

class QPlainTextEdit;

// The help window: the short manual in a yellow text field. A click on the window's own
// margin around the text closes it; built once at start-up, closing only hides it.
class ThelpForm : public QDialog {
    Q_OBJECT
public:
    explicit ThelpForm(QWidget *parent = nullptr);

    void FormClick();

    QPlainTextEdit *Memo1;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
