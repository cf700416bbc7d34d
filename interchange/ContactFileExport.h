#pragma once
#include <QObject>
#include <QString>

class Clock;
class ContactBook;
class MessageService;
class QDate;
class QWidget;
class SaveDialog;

// Writes the contacts the list holds now (after a search only those, in the list's order)
// into a vCard or CSV file the user chooses. The file is written whole under a temporary
// name in the target's folder and then takes the chosen name, so an existing file is
// replaced only by a complete one. Cancelling writes nothing and says nothing; each export
// runs in the guard that restores the cursor and reports errors.
class ContactFileExport : public QObject {
    Q_OBJECT
public:
    enum class Format { VCard, Csv };

    ContactFileExport(ContactBook &book, MessageService &messages, SaveDialog &saveDialog, Clock &clock,
                      QObject *parent = nullptr);

    void exportTo(Format format, QWidget *dialogParent);

    // The proposed name for a day: "Tellaro (<date>).vcf" or ".csv".
    static QString proposedFileName(Format format, const QDate &today);
    // The dialog's filter and default suffix for a format.
    static QString filter(Format format);
    static QString suffix(Format format);

signals:
    // A file was written: the text for the status bar, naming the count and the file.
    void exported(const QString &statusText);

private:
    ContactBook &book_;
    MessageService &messages_;
    SaveDialog &saveDialog_;
    Clock &clock_;
};
