// The sync tests run against a real Radicale server that the tests start themselves. Run as
// "test_sync --sync-child ...", the program is the process doing one sync that the kill trials
// stop midway.
#include <QApplication>
#include <QTest>

QObject *makeSyncTest();
QObject *makeReviewTest();
int runSyncChild(const QStringList &args);

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TellaroTests"));
    QApplication::setApplicationName(QStringLiteral("test_sync"));
    if (argc > 1 && qstrcmp(argv[1], "--sync-child") == 0)
        return runSyncChild(QApplication::arguments().mid(2));
    std::unique_ptr<QObject> test(makeSyncTest());
    std::unique_ptr<QObject> review(makeReviewTest());
    const int failed = QTest::qExec(test.get(), argc, argv);
    return failed + QTest::qExec(review.get(), argc, argv);
}
