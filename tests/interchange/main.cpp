// The interchange tests: one test class per kind of file, run one after the other.
#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Each test file adds its class here through a static registrar.
std::vector<std::function<std::unique_ptr<QObject>()>> &interchangeTests()
{
    static std::vector<std::function<std::unique_ptr<QObject>()>> tests;
    return tests;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv); // the workbook export of the round trip needs widgets
    int failed = 0;
    for (const auto &make : interchangeTests()) {
        const std::unique_ptr<QObject> test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
