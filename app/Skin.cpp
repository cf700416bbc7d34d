#include "app/Skin.h"

#include "platform/Resources.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

void activateSkin(QApplication &app)
{
    // The sheet is written against Fusion's drawing of what it leaves alone (radio
    // buttons, scroll bars), so the look is the same whatever desktop the user runs.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    app.setStyleSheet(resourceText(QStringLiteral(":/skin.qss")));
}

QIcon tellaroIcon()
{
    initResources();
    QIcon icon;
    for (int size : {16, 24, 32, 41, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tellaro-%1.png").arg(size), QSize(size, size));
    return icon;
}
