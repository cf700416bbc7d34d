/*
 * Opens a built-in file and decodes all of it as UTF-8; a failed open throws AppError.
 */
#include "platform/Resources.h"

#include "platform/Guard.h"

#include <QFile>

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取程序内置文件 %1").arg(path));
    return QString::fromUtf8(file.readAll());
}
