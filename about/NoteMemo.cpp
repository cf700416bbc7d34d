#include "about/NoteMemo.h"

#include "platform/Fonts.h"

#include <QPlainTextEdit>

QPlainTextEdit *makeNoteMemo(QWidget *parent, const QRect &place, const QString &text)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setGeometry(place);
    memo->setFont(songTi(12));
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, QColor(255, 255, 0));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    memo->setPalette(palette);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab walks on to the next control, as in the other windows; Enter still breaks lines.
    memo->setTabChangesFocus(true);
    memo->setPlainText(text);
    return memo;
}
