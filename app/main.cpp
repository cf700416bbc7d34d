#include "about/TaboutForm.h"
#include "about/ThelpForm.h"
#include "app/MainForm.h"
#include "editing/TProgramForm.h"
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellaro"));
    // A Chinese program: dates in the Chinese long and short forms whatever the system's
    // language is.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own dialogs (the file dialog) speak Chinese too, where the translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // The main window opens the database and lists the contacts as it is built, and is
    // shown at the end of its creation.
    Platform platform = Platform::qt();
    TmainForm mainForm(platform);
    mainForm.adjustSize();
    centreOnScreen(mainForm);
    mainForm.show();

    // The secondary windows: built hidden, in this order, living as long as the main window.
    TaboutForm aboutForm([&mainForm] { return mainForm.GetWindowsUserName(); }, platform.shell, &mainForm);
    ThelpForm helpForm(&mainForm);
    TProgramForm ProgramForm(&mainForm);
    mainForm.setSecondaryWindows(&aboutForm, &helpForm, &ProgramForm);
    return QApplication::exec();
}
