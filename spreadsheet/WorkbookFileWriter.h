#pragma once
#include <QString>

class Workbook;

// Writes a workbook as an Office Open XML workbook with libxlsxwriter, whatever the
// file's extension. The file is written whole under a temporary name in the target folder,
// flushed to disk and then renamed over the chosen name, so a save that fails leaves the
// file that was there untouched. The temporary file is locked while it is written; the
// temporary files of saves that were killed, which no one holds locked, are removed from
// the folder first. Rows are streamed in order (libxlsxwriter's constant-memory mode) and
// each distinct format is made once.
class WorkbookFileWriter {
public:
    // Throws AppError naming the file when it cannot be written.
    static void write(const Workbook &workbook, const QString &path);

private:
    class Impl;
};
