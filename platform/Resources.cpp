#include "platform/Resources.h"

#include "platform/Guard.h"

#include <QFile>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void registerCoreResources()
{
    Q_INIT_RESOURCE(resources);
}

void initResources()
{
    // Qt ignores a second registration of the same data, but once is enough.
    static const bool registered = (registerCoreResources(), true);
    Q_UNUSED(registered);
}

QString resourceText(const QString &path)
{
    initResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取程序内置文件 %1").arg(path));
    return QString::fromUtf8(file.readAll());
}
