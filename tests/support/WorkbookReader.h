#pragma once
#include <QJsonObject>
#include <QString>

// Reads a written workbook with an independent reader (openpyxl, through
// tests/spreadsheet/read_workbook.py) into `out`; fails the running test when it cannot.
void readBack(const QString &path, QJsonObject &out);
