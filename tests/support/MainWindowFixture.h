#pragma once
#include "SpreadsheetDoubles.h"
#include "TempDatabase.h"
#include "TestPlatform.h"
#include "app/MainWindow.h"
#include "contacts/ContactBook.h"
#include "store/DbQuery.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <memory>

// The main window on a temporary database (its program folder), with doubles for every
// service and a recording spreadsheet; the secondary windows built. Controls are found by
// their object names, as a screen reader or a test finds them.
struct MainWindowFixture {
    TestPlatform services;
    TempDatabase db;
    std::shared_ptr<SpreadsheetFactory> spreadsheets;
    std::unique_ptr<MainWindow> window;

    // Builds the window; the start-up boxes are forgotten.
    MainWindow &start()
    {
        services.programFolder = db.dir();
        if (!spreadsheets)
            spreadsheets = std::make_shared<RecordingSpreadsheetFactory>(services.messages, services.saveDialog);
        window = std::make_unique<MainWindow>(services.platform(), spreadsheets);
        window->buildSecondaryWindows();
        services.messages->clear();
        return *window;
    }

    RecordingMessages &messages() { return *services.messages; }
    ContactBook &book() { return window->contacts(); }
    DbQuery &list() { return window->contacts().list(); }
    RecordingSpreadsheetFactory *recordingSpreadsheets() const
    {
        return dynamic_cast<RecordingSpreadsheetFactory *>(spreadsheets.get());
    }

    // A control of the main window itself (not of its secondary windows).
    template <typename T = QWidget>
    T *control(const QString &name) const
    {
        for (QObject *root : {static_cast<QObject *>(window->centralWidget()), static_cast<QObject *>(window->statusBar()),
                              static_cast<QObject *>(window->menuBar()), static_cast<QObject *>(window.get())})
            if (T *found = root->findChild<T *>(name, root == window.get() ? Qt::FindDirectChildrenOnly
                                                                           : Qt::FindChildrenRecursively))
                return found;
        return nullptr;
    }
    // A secondary window by its name ("ProgramForm", "aboutForm", "helpForm").
    QWidget *secondary(const QString &name) const { return window->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly); }
    // A control of a secondary window.
    template <typename T = QWidget>
    T *inWindow(const QString &windowName, const QString &name) const
    {
        QWidget *w = secondary(windowName);
        return w ? w->findChild<T *>(name) : nullptr;
    }
    // A menu entry by name, wherever it is (menu bar or context menus).
    QAction *action(const QString &name) const { return window->findChild<QAction *>(name); }
    void trigger(const QString &name) const { action(name)->trigger(); }
    void click(const QString &buttonName) const { QTest::mouseClick(control<QWidget>(buttonName), Qt::LeftButton); }
    QString panel(int i) const { return control<QLabel>(QStringLiteral("StatusPanel%1").arg(i))->text(); }
};
