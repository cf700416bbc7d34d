#include "platform/Skin.h"

#include "platform/Resources.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The skin's share of the palette. Fusion draws window backgrounds, input frames, scroll
// bars, radio buttons and selections from these roles, so inputs get the warm look without
// a style sheet rule, which would override their own colours.
void warmPalette(QPalette &palette)
{
    const QColor paper(0xFF, 0xF8, 0xEA);
    const QColor amber(0xF4, 0xB9, 0x42);
    palette.setColor(QPalette::Window, paper);
    palette.setColor(QPalette::Button, QColor(0xFF, 0xEB, 0xC2));
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(0xFF, 0xF1, 0xD4));
    palette.setColor(QPalette::Mid, QColor(0xE3, 0xC4, 0x8E));
    palette.setColor(QPalette::Dark, QColor(0xC8, 0x90, 0x3C));
    palette.setColor(QPalette::Shadow, QColor(0x6B, 0x3E, 0x12));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, amber);
        palette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
}

} // namespace

void activateSkin(QApplication &app)
{
    // The system colours the windows have already read (the info-tip colour of the inputs,
    // the text and base colours) stay as they are: only the skin's own roles change.
    QPalette palette = app.palette();
    // One drawing style whatever desktop the user runs, so the skin looks the same.
    if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    warmPalette(palette);
    app.setPalette(palette);
    app.setStyleSheet(resourceText(QStringLiteral(":/skin.qss")));
}

QIcon tellaroIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 41, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tellaro-%1.png").arg(size), QSize(size, size));
    return icon;
}
