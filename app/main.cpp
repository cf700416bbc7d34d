#include "app/MainWindow.h"
#include "platform/WindowPlacement.h"
#include "spreadsheet/SpreadsheetFactory.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellaro"));
    // Settings go to ~/.config/Tellaro/Tellaro.conf.
    QApplication::setOrganizationName(QStringLiteral("Tellaro"));
    // A Chinese program: dates in the Chinese long and short forms whatever the system's
    // language is.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own dialogs (the file dialog) speak Chinese too, where the translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // The main window opens the database and lists the contacts as it is built, and is
    // shown at the end of its creation; the secondary windows are built hidden after it.
    // The program ends when the main window closes, whatever other window is left.
    Platform platform = Platform::qt();
    auto spreadsheets = std::make_shared<InProcessSpreadsheetFactory>(platform.messages, platform.saveDialog);
    MainWindow mainWindow(platform, spreadsheets);
    QObject::connect(&mainWindow, &MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    mainWindow.adjustSize();
    centreOnScreen(mainWindow);
    mainWindow.show();
    mainWindow.buildSecondaryWindows();
    return QApplication::exec();
}
