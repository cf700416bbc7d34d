// The sync as another process runs it, for the trials that kill it midway: opens the contact
// file in a folder, syncs it with an address book and writes each step of its progress to
// standard output, one line each ("stage<TAB>done<TAB>total"), so that the test can pick the
// moment to kill it.
#include "RadicaleServer.h"

#include "contacts/ContactBook.h"
#include "platform/Guard.h"
#include "sync/CardDavClient.h"
#include "sync/SyncEngine.h"
#include "sync/SyncStore.h"

#include <QDateTime>
#include <QStringList>

#include <cstdio>

// Arguments: folder, server address, address book address, account, batch size.
int runSyncChild(const QStringList &args)
{
    if (args.size() != 5) {
        std::fprintf(stderr, "sync child: folder server book account batch\n");
        return 2;
    }
    try {
        ContactBook book;
        book.openInFolder(args[0] + QLatin1Char('/'));
        CardDavClient client;
        client.setTimeout(10000);
        client.setAccount(QUrl(args[1]), QStringLiteral("alice"), RadicaleServer::password(QStringLiteral("alice")));
        SyncStore store(book.connection());
        SyncEngine engine(store, client);
        SyncEngine::Options o;
        o.book = QUrl(args[2]);
        o.account = args[3];
        o.now = QDateTime(QDate(2026, 12, 12), QTime(15, 30));
        o.batch = args[4].toInt();
        engine.run(
            o,
            [](const QString &stage, int done, int total) {
                std::printf("%s\t%d\t%d\n", stage.toUtf8().constData(), done, total);
                std::fflush(stdout);
            },
            [](SyncEngine::Side, int, int) { return true; });
        std::printf("finished\n");
        std::fflush(stdout);
        return 0;
    } catch (const AppError &e) {
        std::fprintf(stderr, "sync child: %s\n", e.message().toUtf8().constData());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sync child: %s\n", e.what());
    }
    return 1;
}
