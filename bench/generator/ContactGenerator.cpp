/*
 * Fills a new SQLite file with random contacts for trying and timing the program. It creates the
 * tables from the bundled schema resource, then inserts count rows into xinxi through one prepared
 * statement that is reused for every row, all inside a single transaction. A Mersenne Twister
 * seeded by the caller picks every value, so the same seed and count give the same rows. Any
 * failing SQLite call goes through check, which throws std::runtime_error carrying SQLite's
 * message.
 */
#include "ContactGenerator.h"

#include <QFile>
#include <random>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Two compound surnames are included, so a generated name is two to four characters long.
const char16_t *const kSurnames[] = {u"王", u"李", u"张", u"刘", u"陈", u"杨", u"黄", u"赵", u"吴", u"周",
                                     u"徐", u"孙", u"马", u"朱", u"胡", u"郭", u"何", u"高", u"林", u"罗",
                                     u"郑", u"梁", u"谢", u"宋", u"唐", u"许", u"韩", u"冯", u"邓", u"曹",
                                     u"欧阳", u"司马"};
// One string of single characters; each character of a given name is drawn from it.
const char16_t kGiven[] = u"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰建国志红云飞鹏辉晨思雨佳欣怡浩然子涵梓轩";
const char16_t *const kCities[] = {u"北京市海淀区", u"上海市浦东新区", u"广州市天河区", u"深圳市南山区",
                                   u"杭州市西湖区", u"成都市武侯区", u"南京市鼓楼区", u"武汉市洪山区",
                                   u"西安市雁塔区", u"重庆市渝中区"};
const char16_t *const kStreets[] = {u"中关村大街", u"人民路", u"解放路", u"建设路", u"和平街", u"长江路",
                                    u"文三路", u"科技园路", u"学院路", u"滨江大道"};
const char *const kDomains[] = {"example.com", "example.net", "example.org", "mail.example.cn"};
// Three of the eight entries are empty, so about three in eight contacts get no remark.
const char16_t *const kRemarks[] = {u"", u"", u"大学同学，住在附近", u"项目合作伙伴", u"周末常一起打球",
                                    u"表哥", u"老同事，已调往外地", u""};

// sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW, so those codes are accepted along
// with SQLITE_OK.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace

namespace ContactGenerator {

void generate(const QString &path, int count, unsigned seed)
{
    // An existing file is refused, so rows are never added to an older contact file.
    if (QFile::exists(path))
        throw std::runtime_error("the contact file exists already");
    QFile schemaFile(QStringLiteral(":/schema.sql"));
    if (!schemaFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("the schema resource is missing");
    const QByteArray schema = schemaFile.readAll();

    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    // With the journal and syncing off, the bulk load is faster, but a failure part way through
    // can leave a damaged file.
    check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, schema.constData(), nullptr, nullptr, nullptr), db);
    sqlite3_stmt *st = nullptr;
    // The 18 placeholders take the id, 15 text fields, one integer and a date-time.
    check(sqlite3_prepare_v2(db, "INSERT INTO xinxi VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr), db);

    std::mt19937 rng(seed);
    // The result falls in 0..n-1 by modulo; for example, pick(2) gives 0 or 1.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto digits = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + pick(10));
        return s;
    };
    // The -1 leaves out the terminating null of the u"" literal.
    const int givenCount = int(std::size(kGiven)) - 1;
    for (int i = 1; i <= count; ++i) {
        QString name = QString::fromUtf16(kSurnames[pick(int(std::size(kSurnames)))]);
        for (int g = 0, n = 1 + pick(2); g < n; ++g)
            name += QChar(kGiven[pick(givenCount)]);
        const QString mobile = QStringLiteral("13") + digits(9);
        // 10 + pick(890) runs from 10 to 899, so the area code runs from 010 to 0899.
        const QString area = QStringLiteral("0") + QString::number(10 + pick(890));
        const QString user = QStringLiteral("user%1").arg(i);
        const QString values[16] = {
            name,
            pick(2) ? QStringLiteral("男") : QStringLiteral("女"),
            QStringLiteral("%1-%2-%3").arg(1950 + pick(55)).arg(1 + pick(12), 2, 10, QChar(u'0')).arg(1 + pick(28), 2, 10, QChar(u'0')),
            mobile,
            pick(4) == 0 ? QStringLiteral("15") + digits(9) : QString(),
            pick(8) == 0 ? area + digits(7) : QString(),
            pick(3) == 0 ? user + QStringLiteral("@hotmail.example.com") : QString(),
            pick(2) ? QString::number(10000 + rng() % 900000000) : QString(),
            area + QLatin1Char('-') + digits(8),
            pick(2) ? area + QLatin1Char('-') + digits(8) : QString(),
            pick(5) == 0 ? area + QLatin1Char('-') + digits(8) : QString(),
            QString::fromUtf16(kCities[pick(int(std::size(kCities)))]) +
                QString::fromUtf16(kStreets[pick(int(std::size(kStreets)))]) + QString::number(1 + pick(300)) + QStringLiteral("号"),
            user + QLatin1Char('@') + QString::fromLatin1(kDomains[pick(int(std::size(kDomains)))]),
            pick(6) == 0 ? QStringLiteral("http://www.example.com/~") + user : QStringLiteral("http://"),
            QString::fromUtf16(kRemarks[pick(int(std::size(kRemarks)))]),
            QString()};
        // Ids run from 1 to count, following the loop counter.
        sqlite3_bind_int(st, 1, i);
        for (int c = 0; c < 15; ++c) {
            const QByteArray utf8 = values[c].toUtf8();
            // table order: 姓名 性别 生日 手机号码1 手机号码2 小灵通 MSN QQ 家庭电话 办公电话 传真 通信地址 电子邮箱 个人主页 备注
            sqlite3_bind_text(st, c + 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        // About one row in 200 gets 9 to 11 here; every other row gets 0 to 8.
        sqlite3_bind_int(st, 17, pick(200) == 0 ? 9 + pick(3) : pick(9));
        // 10 + pick(17) gives years 2010 to 2026; days stop at 28, so every month is valid.
        const QByteArray date = QStringLiteral("20%1-%2-%3 %4:%5:00")
                                    .arg(10 + pick(17)).arg(1 + pick(12), 2, 10, QChar(u'0'))
                                    .arg(1 + pick(28), 2, 10, QChar(u'0')).arg(pick(24), 2, 10, QChar(u'0'))
                                    .arg(pick(60), 2, 10, QChar(u'0')).toUtf8();
        sqlite3_bind_text(st, 18, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(st), db);
        // Resetting lets the same statement insert the next row, whose new bindings replace these.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The single commit makes all the rows durable together.
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

} // namespace ContactGenerator
