// The finding tests: pinyin search, duplicate contacts, birthdays ahead and their windows,
// one test class each, run one after the other.
#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Each test file adds its class here through a static registrar.
std::vector<std::function<std::unique_ptr<QObject>()>> &findingTests()
{
    static std::vector<std::function<std::unique_ptr<QObject>()>> tests;
    return tests;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int failed = 0;
    for (const auto &make : findingTests()) {
        const std::unique_ptr<QObject> test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
