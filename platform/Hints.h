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
    HintRouter(QWidget *window, Fallback fallback);
    // Watches controls added after the router was made.
    void watch(QWidget *control);

signals:
    void hintChanged(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    Fallback fallback_;
};
