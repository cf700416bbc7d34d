/*
 * Runs a Python reader script on a workbook and parses what it prints as JSON. Through QVERIFY2 it
 * fails the current test when the process hangs, exits badly or prints something other than a JSON
 * object.
 */
#include "WorkbookReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {

// Debian's interpreter first: python3-openpyxl is installed for it.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

} // namespace

void readBack(const QString &path, QJsonObject &out)
{
    QProcess reader;
    reader.start(python(), {QStringLiteral(TELLARO_SOURCE_DIR "/tests/spreadsheet/read_workbook.py"), path});
    // Waits up to 60 seconds. On failure QVERIFY2 returns from readBack and leaves out untouched.
    QVERIFY2(reader.waitForFinished(60000), "the workbook reader did not finish");
    const QByteArray errors = reader.readAllStandardError();
    QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0, errors.constData());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reader.readAllStandardOutput(), &parseError);
    QVERIFY2(doc.isObject(), qPrintable(parseError.errorString()));
    out = doc.object();
}
