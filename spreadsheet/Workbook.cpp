/*
 * Keeps an application's workbooks and their worksheets in memory and checks each access, so calls
 * are refused once the application has stopped or the workbook is closed. Changes mark a workbook
 * unsaved and are passed on to the application, while saveAs goes through WorkbookFileWriter.
 * Workbooks owns every workbook ever added and lists the open ones separately, with the last added
 * as the active one.
 */
#include "spreadsheet/Workbook.h"

#include "platform/Guard.h"
#include "spreadsheet/SpreadsheetApplication.h"
#include "spreadsheet/WorkbookFileWriter.h"

#include <QFileInfo>

#include <algorithm>

Workbook::Workbook(SpreadsheetApplication *application, QString name, int sheetCount)
    : application_(application), name_(std::move(name))
{
    // Three sheets are named Sheet1, Sheet2 and Sheet3.
    for (int i = 1; i <= sheetCount; ++i)
        sheets_.push_back(std::unique_ptr<Worksheet>(new Worksheet(this, QStringLiteral("Sheet%1").arg(i))));
}

void Workbook::checkOpen() const
{
    application_->checkRunning();
    if (!open_)
        throw AppError(QStringLiteral("工作簿“%1”已经关闭").arg(name_));
}

void Workbook::discard()
{
    open_ = false;
    for (auto &sheet : sheets_)
        sheet->clear();
}

void Workbook::noteChange()
{
    saved_ = false;
    application_->noteChange();
}

void Workbook::noteLayoutChange()
{
    application_->noteLayoutChange();
}

Worksheet &Workbook::worksheets(int index)
{
    checkOpen();
    if (index < 1 || index > int(sheets_.size()))
        throw AppError(QStringLiteral("下标越界：工作簿“%1”没有第 %2 个工作表").arg(name_).arg(index));
    return *sheets_[index - 1];
}

Worksheet &Workbook::worksheets(const QString &name)
{
    checkOpen();
    for (const auto &sheet : sheets_)
        if (sheet->name_.compare(name, Qt::CaseInsensitive) == 0)
            return *sheet;
    throw AppError(QStringLiteral("下标越界：工作簿“%1”中没有名为“%2”的工作表").arg(name_, name));
}

int Workbook::worksheetCount() const
{
    checkOpen();
    return int(sheets_.size());
}

Worksheet &Workbook::activeSheet()
{
    return worksheets(1);
}

QString Workbook::name() const
{
    return name_;
}

QString Workbook::fullName() const
{
    return filePath_.isEmpty() ? name_ : filePath_;
}

bool Workbook::saved() const
{
    return saved_;
}

void Workbook::saveAs(const QString &fileName)
{
    checkOpen();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // Name, path and saved state change only after the write returns, so a failed save leaves the
    // workbook as it was.
    WorkbookFileWriter::write(*this, path);
    filePath_ = path;
    name_ = QFileInfo(path).fileName();
    saved_ = true;
    // The name has changed, which the window title shows.
    noteLayoutChange();
}

void Workbook::save()
{
    checkOpen();
    if (filePath_.isEmpty())
        throw AppError(QStringLiteral("工作簿“%1”还没有文件名，无法保存").arg(name_));
    saveAs(filePath_);
}

void Workbook::close(bool saveChanges)
{
    checkOpen();
    // A save that throws, as when there is no file yet, ends close before discard, so the workbook
    // stays open.
    if (saveChanges && !saved_)
        save();
    discard();
    application_->workbooks_.closed(this);
}

// --- Workbooks ---

Workbook &Workbooks::addWith(int sheetCount)
{
    application_->checkRunning();
    all_.push_back(std::unique_ptr<Workbook>(
        new Workbook(application_, QStringLiteral("Book%1").arg(++booksMade_), sheetCount)));
    open_.push_back(all_.back().get());
    application_->noteLayoutChange();
    return *open_.back();
}

Workbook &Workbooks::add()
{
    return addWith(application_->sheetsInNewWorkbook());
}

Workbook &Workbooks::add(int templateCode)
{
    if (templateCode != xl::WBATWorksheet)
        throw AppError(QStringLiteral("电子表格不接受 Workbooks.Add 的值“%1”").arg(templateCode));
    return addWith(1);
}

Workbook &Workbooks::item(int index)
{
    application_->checkRunning();
    // Indexes count open workbooks only, so closing Book1 makes Book2 item 1.
    if (index < 1 || index > int(open_.size()))
        throw AppError(QStringLiteral("下标越界：没有第 %1 个工作簿").arg(index));
    return *open_[index - 1];
}

int Workbooks::count() const
{
    application_->checkRunning();
    return int(open_.size());
}

void Workbooks::closed(Workbook *workbook)
{
    // The workbook leaves open_ but stays, emptied, in all_.
    open_.erase(std::remove(open_.begin(), open_.end(), workbook), open_.end());
    application_->noteLayoutChange();
}

void Workbooks::closeAll()
{
    // This discards without the per-workbook layout notices that close sends.
    for (Workbook *workbook : open_)
        workbook->discard();
    open_.clear();
}
