// Preloaded (LD_PRELOAD) into the packaged program by test_package, which cannot reach into
// another process's widgets: notes every message box and the count panel's text in the file
// named by TELLARO_OBSERVER_LOG, answers each box as soon as it shows, and ends the program
// once its main window is shown and its message loop runs. The program itself is unchanged:
// these functions take the place of Qt's own for the calls the program makes, and hand on to
// them.
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

namespace {

void note(const char *kind, QString text)
{
    QFile log(qEnvironmentVariable("TELLARO_OBSERVER_LOG"));
    if (log.fileName().isEmpty() || !log.open(QIODevice::Append))
        return;
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n")); // one line a note
    log.write(QByteArray(kind) + '\t' + text.toUtf8() + '\n');
}

template <typename F>
F real(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    if (!address)
        qFatal("observer: no %s", symbol);
    return reinterpret_cast<F>(address);
}

} // namespace

void QMessageBox::setText(const QString &text)
{
    static const auto setText = real<void (*)(QMessageBox *, const QString &)>("_ZN11QMessageBox7setTextERK7QString");
    setText(this, text);
    note("box", text);
    // Closed by the first event its own loop handles.
    QTimer::singleShot(0, this, [box = QPointer<QMessageBox>(this)] {
        if (box)
            box->done(0);
    });
}

void QLabel::setText(const QString &text)
{
    static const auto setText = real<void (*)(QLabel *, const QString &)>("_ZN6QLabel7setTextERK7QString");
    setText(this, text);
    if (objectName() == QLatin1String("StatusPanel1"))
        note("count", text);
}

void QWidget::show()
{
    static const auto show = real<void (*)(QWidget *)>("_ZN7QWidget4showEv");
    show(this);
    if (objectName() == QLatin1String("mainForm")) {
        note("shown", objectName());
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
}
