#pragma once
#include "spreadsheet/Worksheet.h"

#include <QString>

#include <memory>
#include <vector>

class SpreadsheetApplication;

// A workbook held in memory until it is saved. A new workbook counts as saved until its
// first change, as in the spreadsheet program, so an untouched one closes without a question.
class Workbook {
public:
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    Worksheet &worksheets(int index);           // 1-based; refused out of range
    Worksheet &worksheets(const QString &name); // by tab name, regardless of case
    int worksheetCount() const;
    Worksheet &activeSheet(); // the first worksheet

    QString name() const;     // "Book1" until saved, then the file's name
    QString fullName() const; // the file's full path once saved, else the name
    bool saved() const;

    // Writes the workbook to the file whole (see WorkbookFileWriter); afterwards the
    // workbook bears the file's name and counts as saved. Throws AppError naming the file.
    void saveAs(const QString &fileName);
    // Writes to the file of the last saveAs; throws when there is none.
    void save();
    // Closes the workbook; with saveChanges an unsaved change is saved first (save()).
    // Any later call on the workbook or its sheets is refused.
    void close(bool saveChanges);
    bool isOpen() const { return open_; }
    bool hasFile() const { return !filePath_.isEmpty(); }

    SpreadsheetApplication &application() const { return *application_; }

private:
    friend class Workbooks;
    friend class Worksheet;
    friend class WorkbookFileWriter;

    Workbook(SpreadsheetApplication *application, QString name, int sheetCount);
    void checkOpen() const;
    void noteChange();
    void noteLayoutChange();
    void discard(); // closed: the contents are freed

    SpreadsheetApplication *application_;
    QString name_;
    QString filePath_;
    bool saved_ = true;
    bool open_ = true;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
};

// The workbooks of an application, in the order they were added.
class Workbooks {
public:
    Workbooks(const Workbooks &) = delete;
    Workbooks &operator=(const Workbooks &) = delete;

    Workbook &add();                 // SheetsInNewWorkbook worksheets; becomes the active one
    Workbook &add(int templateCode); // xl::WBATWorksheet: a single worksheet
    Workbook &item(int index);       // 1-based among the open workbooks
    int count() const;

private:
    friend class SpreadsheetApplication;
    friend class Workbook;
    explicit Workbooks(SpreadsheetApplication *application) : application_(application) {}
    Workbook &addWith(int sheetCount);
    void closed(Workbook *workbook);
    Workbook *active() const { return open_.empty() ? nullptr : open_.back(); }
    void closeAll();

    SpreadsheetApplication *application_;
    int booksMade_ = 0;
    // Closed workbooks stay allocated (emptied) so that a reference kept to one is refused
    // with an error rather than left dangling.
    std::vector<std::unique_ptr<Workbook>> all_;
    std::vector<Workbook *> open_;
};
