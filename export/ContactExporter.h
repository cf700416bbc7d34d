#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DbQuery;
class MessageService;
class Printers;
class SaveDialog;
class Clock;
class SpreadsheetFactory;
class QDate;
class QWidget;

// Writes listed contacts into workbooks: the rows of a list, in its current order, under
// the columns it is given, whoever shows them. Each export runs in the guard that restores
// the cursor and reports errors.
class ContactExporter {
public:
    // A column to write: its title and the position of its field in the rows.
    struct Column {
        QString title;
        int field = -1;
    };
    // One sheet of the shown workbook: its tab name, the columns as they are shown (the
    // last is left out) and the rows.
    struct Sheet {
        QString name;
        QList<Column> columns;
        DbQuery *rows = nullptr;
    };

    ContactExporter(std::shared_ptr<SpreadsheetFactory> spreadsheets, MessageService &messages,
                    Printers &printers, SaveDialog &saveDialog, Clock &clock);

    // Fills the first sheet of a new workbook per sheet given, prepares the page when a
    // printer is installed, shows the spreadsheet and asks it to quit: the user decides in
    // its own save question what becomes of the workbook. Fields cut to fit their cells
    // are told about once the workbook is shown, before that question.
    void exportToShownWorkbook(const QList<Sheet> &sheets);

    // Asks for a file (proposed "Tellaro (<date>).xlsx"), fills a hidden workbook with every
    // field of the rows but the last and saves it. The file is written whole under a
    // temporary name and then takes the chosen name, so an existing file is replaced only
    // by a complete workbook. Cancelling writes nothing and says nothing. Fields cut to fit
    // their cells are told about once the file is saved.
    void exportToFile(DbQuery &rows, QWidget *dialogParent);

    // The file export's proposed name for a day.
    static QString proposedFileName(const QDate &today);

    // Told the names of the installed printers each time an export looks for them (an
    // empty list when there is none), for whoever keeps the last list.
    void onPrintersGathered(std::function<void(const QStringList &names)> listener)
    {
        printersGathered_ = std::move(listener);
    }

    // A contact with a field longer than a cell holds (kCellTextLimit): every contact is
    // written, that field only up to the limit.
    struct CutContact {
        QString number;
        QString name;
        QStringList fields; // the labels of the fields cut, in column order
    };

private:
    void run(const QList<Sheet> &sheets);
    void writeFile(DbQuery &rows, QWidget *dialogParent, QList<CutContact> &cut);
    void tellCut(const QList<CutContact> &cut);
    bool printerInstalled();

    std::shared_ptr<SpreadsheetFactory> spreadsheets_;
    MessageService &messages_;
    Printers &printers_;
    SaveDialog &saveDialog_;
    Clock &clock_;
    std::function<void(const QStringList &)> printersGathered_;
};
