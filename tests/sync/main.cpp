// The sync tests run against a real Radicale server that the tests start themselves.
#include <QApplication>
#include <QTest>

QObject *makeSyncTest();

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TellaroTests"));
    QApplication::setApplicationName(QStringLiteral("test_sync"));
    std::unique_ptr<QObject> test(makeSyncTest());
    return QTest::qExec(test.get(), argc, argv);
}
