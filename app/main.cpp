#include "app/MainForm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tellaro"));

    TmainForm mainForm(Platform::qt());
    mainForm.adjustSize();
    mainForm.show();
    return QApplication::exec();
}
