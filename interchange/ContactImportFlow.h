#pragma once
#include "interchange/ContactImporter.h"

#include <QObject>
#include <QString>

#include <functional>

class Clock;
class ContactBook;
class ImportWindow;
class MessageService;
class OpenDialog;
class QWidget;

// The whole import as the menu starts it: the file chosen in the open dialog, read, shown
// in the preview window with its columns, category and counts, and on 导入 stored in one
// transaction under a progress bar with cancel. A closing box gives the counts; after a
// stored import the whole list is shown again with the new contacts. Every step runs in the
// guard that restores the cursor and reports errors (a file that cannot be read is named).
class ContactImportFlow : public QObject {
    Q_OBJECT
public:
    // `owner` owns the dialogs and boxes.
    ContactImportFlow(ContactBook &book, MessageService &messages, OpenDialog &openDialog, Clock &clock,
                      QWidget *owner);

    void run();

    // The open dialog's filters, all supported kinds first.
    static QString filter();

signals:
    // An import stored contacts and the whole list was opened again.
    void listReopened();

private:
    void importFile(const QString &path);
    ImportOutcome store(const ImportPlan &plan, DuplicateChoice duplicates, int defaultCategory);

    ContactBook &book_;
    MessageService &messages_;
    OpenDialog &openDialog_;
    Clock &clock_;
    QWidget *owner_;
};
