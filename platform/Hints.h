#pragma once
#include <QObject>

class QWidget;

// The hints of a window's controls are help texts for the first status panel, never
// pop-up tooltips. The router watches a window and its controls and reports every hint
// that Qt would show in a status bar; tooltips are swallowed.
class HintRouter : public QObject {
    Q_OBJECT
public:
    enum class Fallback {
        None,         // only controls with a hint change the panel
        NearestParent // entering a control without a hint shows the nearest parent's
    };
    // Watches the window and the controls inside `area` (the whole window when none).
    HintRouter(QWidget *window, Fallback fallback, QWidget *area = nullptr);

signals:
    void hintChanged(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *control);

    QWidget *window_;
    Fallback fallback_;
};
