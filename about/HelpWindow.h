#pragma once
#include <QDialog>

// The help window: the short manual in a yellow text field. A click on the window's own
// margin around the text closes it; built once at start-up, closing only hides it.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
