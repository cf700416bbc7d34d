#pragma once
#include <QFont>
#include <QStringList>

// 宋体 at a pixel size: SimSun where it is installed, else the installed CJK font, so
// Chinese text renders on a fresh machine.
inline QFont songTi(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(pixelSize);
    return font;
}

// The window default, MS Sans Serif 8 pt, or the nearest sans-serif face.
inline QFont msSansSerif8()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(8);
    return font;
}
