#include "sync/SyncEngine.h"

#include "sync/CardDavClient.h"
#include "sync/CardMerge.h"
#include "sync/SyncStore.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <optional>

namespace {

using F = ContactField;

// A contact's fingerprint without its category, for cards that name none.
QString fingerprintWithoutCategory(Contact contact)
{
    contact.set(F::Category, QVariant());
    return CardMerge::fingerprint(contact);
}

bool hasCategory(const Contact &contact)
{
    return !contact.text(F::Category).isEmpty();
}

// A card's contact as it is stored here: a card that names no category keeps the one here
// (uncategorised for a new contact).
Contact asStored(Contact fromCard, const Contact *here)
{
    if (!hasCategory(fromCard))
        fromCard.set(F::Category, here && hasCategory(*here) ? here->value(F::Category) : QVariant(0));
    return fromCard;
}

QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

SyncEngine::SyncEngine(SyncStore &store, CardDavClient &client) : store_(store), client_(client) {}

QString SyncEngine::conflictLine(const QDateTime &when)
{
    return QStringLiteral("【同步冲突】服务器上的版本（%1 同步时两边都已修改），本机的版本已保留")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

SyncCounts SyncEngine::run(const Options &o, const Progress &progress, const ConfirmDeletions &confirm)
{
    SyncCounts counts;
    auto report = [&](const QString &stage, int done, int total) {
        if (client_.isCancelled())
            throw SyncCancelled();
        if (progress)
            progress(stage, done, total);
    };
    report(QStringLiteral("正在比较本机和服务器上的联系人…"), 0, 0);

    store_.ensureTables();
    if (store_.state(QStringLiteral("account")) != o.account)
        store_.inTransaction([&] {
            store_.clearLinks();
            store_.setState(QStringLiteral("account"), o.account);
        });

    const QList<StoredContact> contacts = store_.contacts();
    QList<SyncLink> links = store_.links();
    const QList<qint64> rows = SyncStore::resolve(links, contacts);
    QHash<qint64, qsizetype> byRow;
    for (qsizetype i = 0; i < contacts.size(); ++i)
        byRow.insert(contacts[i].rowid, i);
    QSet<qint64> linkedRows;
    for (qint64 row : rows)
        if (row >= 0)
            linkedRows.insert(row);

    // What the server holds now: every resource, or what changed since the last token.
    bool full = true;
    QHash<QString, QString> listed; // href → entity tag
    QSet<QString> removed;
    QString newToken;
    const QString token = store_.state(QStringLiteral("token"));
    if (o.syncCollection) {
        std::optional<CardDavClient::Changes> changes;
        if (!token.isEmpty())
            changes = client_.syncCollection(o.book, token);
        if (changes) {
            full = false;
        } else {
            changes = client_.syncCollection(o.book, QString());
        }
        if (changes) {
            for (const DavResource &r : changes->changed)
                listed.insert(r.href, r.etag);
            for (const QString &href : changes->removed)
                removed.insert(href);
            newToken = changes->token;
        }
    }
    if (full && newToken.isEmpty()) {
        listed.clear();
        for (const DavResource &r : client_.listResources(o.book))
            listed.insert(r.href, r.etag);
    }
    report(QStringLiteral("正在比较本机和服务器上的联系人…"), 0, 0);

    // What to do with each link.
    enum class Act { None, Download, Conflict, Restore, DeleteOnServer, DeleteHere, UploadChange, UploadAgain,
                     Adopt, Drop, Relink };
    QList<Act> acts(links.size(), Act::None);
    QList<QString> serverEtags(links.size());
    QHash<QString, qsizetype> linkByHref;
    int serverTotal = full ? int(listed.size()) : 0;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const SyncLink &l = links[i];
        linkByHref.insert(l.href, i);
        const qint64 row = rows[i];
        const bool localGone = row < 0;
        const bool localChanged = !localGone && CardMerge::fingerprint(contacts[byRow.value(row)].contact) != l.fingerprint;
        bool serverGone = false, serverChanged = false;
        QString etag = l.etag;
        if (listed.contains(l.href)) {
            etag = listed.value(l.href);
            serverChanged = etag != l.etag;
        } else if (full || removed.contains(l.href)) {
            serverGone = true;
        }
        if (!full && !serverGone)
            ++serverTotal;
        serverEtags[i] = etag;
        Act act = Act::None;
        if (l.etag.isEmpty()) {
            // An upload begun by a sync that did not finish.
            if (serverGone || !listed.contains(l.href))
                act = localGone ? Act::Drop : Act::UploadAgain;
            else
                act = Act::Adopt;
        } else if (localGone && serverGone) {
            act = Act::Drop;
        } else if (localGone) {
            act = serverChanged ? Act::Restore : Act::DeleteOnServer;
        } else if (serverGone) {
            act = localChanged ? Act::UploadAgain : Act::DeleteHere;
        } else if (localChanged && serverChanged) {
            act = Act::Conflict;
        } else if (localChanged) {
            act = Act::UploadChange;
        } else if (serverChanged) {
            act = Act::Download;
        } else if (row != l.rowid) {
            act = Act::Relink;
        }
        acts[i] = act;
    }
    QStringList newOnServer;
    for (auto it = listed.constBegin(); it != listed.constEnd(); ++it)
        if (!linkByHref.contains(it.key())) {
            newOnServer << it.key();
            if (!full)
                ++serverTotal;
        }
    QList<qsizetype> newHere;
    for (qsizetype i = 0; i < contacts.size(); ++i)
        if (!linkedRows.contains(contacts[i].rowid))
            newHere << i;

    // Deleting more than half of a side asks first; what may not go comes back.
    auto countActs = [&](Act act) {
        int n = 0;
        for (Act a : acts)
            n += a == act;
        return n;
    };
    const int onServer = countActs(Act::DeleteOnServer);
    if (onServer > 0 && onServer * 2 > serverTotal && confirm && !confirm(Side::Server, onServer, serverTotal))
        for (Act &a : acts)
            if (a == Act::DeleteOnServer)
                a = Act::Restore;
    const int here = countActs(Act::DeleteHere);
    if (here > 0 && here * 2 > int(contacts.size()) && confirm && !confirm(Side::Here, here, int(contacts.size())))
        for (Act &a : acts)
            if (a == Act::DeleteHere)
                a = Act::UploadAgain;

    // The cards to fetch.
    QStringList wanted;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const Act a = acts[i];
        if (a == Act::Download || a == Act::Conflict || a == Act::Adopt
            || (a == Act::Restore && serverEtags[i] != links[i].etag))
            wanted << links[i].href;
    }
    wanted << newOnServer;
    QHash<QString, DavCard> fetched;
    for (qsizetype from = 0; from < wanted.size(); from += o.batch) {
        report(QStringLiteral("正在从服务器下载联系人…"), int(from), int(wanted.size()));
        for (const DavCard &card : client_.multiget(o.book, wanted.mid(from, o.batch), o.batch))
            fetched.insert(CardDavClient::normalizedHref(card.href, o.book), card);
    }
    auto cardOf = [&](const QString &href) -> std::optional<DavCard> {
        const auto it = fetched.constFind(href);
        if (it == fetched.constEnd())
            return std::nullopt;
        return *it;
    };
    auto readCard = [&](const DavCard &card) -> std::optional<Contact> {
        QString error;
        std::optional<Contact> contact = CardMerge::read(card.data, &error);
        if (!contact)
            counts.skipped << QStringLiteral("%1：%2").arg(card.href, error);
        return contact;
    };

    // Uploads wait until the local side is written.
    struct Upload {
        QString href;
        QString uid;
        qint64 row = 0;
        Contact contact;
        QByteArray card;
        QString ifMatch;
        QByteArray base;      // the server's card it was merged into
        QString previousHref; // a name that was taken, recorded before
    };
    QList<Upload> uploads;
    auto uploadNew = [&](qint64 row, const Contact &contact, const QString &href = QString(),
                         const QString &uid = QString()) {
        Upload u;
        u.uid = uid.isEmpty() ? newUid() : uid;
        QString bookPath = CardDavClient::normalizedHref(o.book.path(QUrl::FullyEncoded));
        if (!bookPath.endsWith(QLatin1Char('/')))
            bookPath += QLatin1Char('/');
        u.href = href.isEmpty() ? bookPath + u.uid + QStringLiteral(".vcf") : href;
        u.row = row;
        u.contact = contact;
        u.card = CardMerge::newCard(contact, u.uid);
        uploads << u;
    };
    auto uploadChange = [&](const SyncLink &l, qint64 row, const Contact &contact, const DavCard &base) {
        Upload u;
        u.href = l.href;
        u.uid = CardMerge::uidOf(base.data);
        u.row = row;
        u.contact = contact;
        u.card = CardMerge::merged(base.data, contact);
        u.ifMatch = base.etag;
        u.base = base.data;
        uploads << u;
    };
    // The server's version of a contact changed on both sides, added here.
    auto keepServerVersion = [&](const Contact &fromServer, const Contact &here) {
        Contact copy = asStored(fromServer, &here);
        const QString remarks = copy.text(F::Remarks);
        copy.set(F::Remarks, conflictLine(o.now) + (remarks.isEmpty() ? QString() : QStringLiteral("\r\n") + remarks));
        const qint64 row = store_.insertContact(copy, o.now);
        ++counts.conflicts;
        uploadNew(row, copy);
    };

    // Unlinked contacts here, by their fields, so that a new card that is already here (the
    // same contact on both sides at the first sync, an upload whose answer was lost) is linked
    // instead of doubled.
    QHash<QString, QList<qsizetype>> unlinkedByFields, unlinkedByFieldsBar;
    for (qsizetype i : newHere) {
        unlinkedByFields[CardMerge::fingerprint(contacts[i].contact)] << i;
        unlinkedByFieldsBar[fingerprintWithoutCategory(contacts[i].contact)] << i;
    }
    QSet<qsizetype> matchedHere;

    // The local side, in transactions of one batch each.
    QList<std::function<void()>> localWork;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const SyncLink &l = links[i];
        const qint64 row = rows[i];
        const Contact *here = row >= 0 ? &contacts[byRow.value(row)].contact : nullptr;
        switch (acts[i]) {
        case Act::None:
            break;
        case Act::Relink:
            localWork << [&, i, row] {
                SyncLink moved = links[i];
                moved.rowid = row;
                store_.saveLink(moved);
            };
            break;
        case Act::Drop:
            localWork << [&, i] { store_.deleteLink(links[i].href); };
            break;
        case Act::DeleteHere:
            localWork << [&, i, row] {
                store_.deleteContact(row);
                store_.deleteLink(links[i].href);
                ++counts.deletedHere;
            };
            break;
        case Act::DeleteOnServer:
            break; // after the uploads
        case Act::UploadAgain:
            localWork << [&, i, row, here] {
                store_.deleteLink(links[i].href);
                // An upload begun by a sync that did not finish goes up again under its own
                // name and UID: if it reached the server after all, it is found there below
                // rather than stored twice.
                if (links[i].etag.isEmpty())
                    uploadNew(row, *here, links[i].href, links[i].uid);
                else
                    uploadNew(row, *here);
            };
            break;
        case Act::UploadChange:
            uploadChange(l, row, *here, DavCard{l.href, l.etag, l.card});
            break;
        case Act::Restore:
        case Act::Download:
        case Act::Conflict:
        case Act::Adopt: {
            std::optional<DavCard> card = cardOf(l.href);
            if (!card && acts[i] == Act::Restore && serverEtags[i] == l.etag)
                card = DavCard{l.href, l.etag, l.card};
            if (!card)
                break; // gone meanwhile: the next sync sees it
            const std::optional<Contact> fromServer = readCard(*card);
            if (!fromServer)
                break;
            const Act act = acts[i];
            localWork << [&, i, row, here, act, card = *card, fromServer = *fromServer] {
                const SyncLink &l = links[i];
                const QString uid = CardMerge::uidOf(card.data);
                if (act == Act::Restore || (act == Act::Adopt && !here)) {
                    const Contact stored = asStored(fromServer, nullptr);
                    const qint64 added = store_.insertContact(stored, o.now);
                    store_.saveLink(SyncStore::linkFor(l.href, uid, card.etag, added, stored, card.data));
                    ++counts.downloaded;
                    return;
                }
                const Contact stored = asStored(fromServer, here);
                if (CardMerge::sameFields(stored, *here)) {
                    // Both sides hold the same fields (an upload whose answer was lost).
                    store_.saveLink(SyncStore::linkFor(l.href, uid, card.etag, row, *here, card.data));
                    return;
                }
                if (act == Act::Download) {
                    store_.updateContact(row, stored, o.now);
                    store_.saveLink(SyncStore::linkFor(l.href, uid, card.etag, row, stored, card.data));
                    ++counts.downloaded;
                    return;
                }
                if (act == Act::Conflict) {
                    keepServerVersion(fromServer, *here);
                    // With the server's version kept here, only the change here is left to
                    // send: the link takes the server's version as the last one seen, so a
                    // sync stopped before the upload finds a change here alone next time (an
                    // upload with If-Match), not a second conflict. It keeps this contact's
                    // name and phones to be found by.
                    SyncLink seen = SyncStore::linkFor(l.href, uid, card.etag, row, *here, card.data);
                    seen.fingerprint = CardMerge::fingerprint(stored);
                    store_.saveLink(seen);
                }
                uploadChange(l, row, *here, card);
            };
            break;
        }
        }
    }
    for (const QString &href : newOnServer) {
        const std::optional<DavCard> card = cardOf(href);
        if (!card)
            continue;
        const std::optional<Contact> fromServer = readCard(*card);
        if (!fromServer)
            continue;
        // The same fields here, not yet linked: linked, not doubled.
        const QList<qsizetype> same = hasCategory(*fromServer)
                                          ? unlinkedByFields.value(CardMerge::fingerprint(*fromServer))
                                          : unlinkedByFieldsBar.value(fingerprintWithoutCategory(*fromServer));
        qsizetype match = -1;
        for (qsizetype c : same)
            if (!matchedHere.contains(c)) {
                match = c;
                break;
            }
        if (match >= 0)
            matchedHere.insert(match);
        localWork << [&, card = *card, fromServer = *fromServer, match] {
            const QString uid = CardMerge::uidOf(card.data);
            if (match >= 0) {
                const StoredContact &s = contacts[match];
                store_.saveLink(SyncStore::linkFor(card.href, uid, card.etag, s.rowid, s.contact, card.data));
                return;
            }
            const Contact stored = asStored(fromServer, nullptr);
            const qint64 added = store_.insertContact(stored, o.now);
            store_.saveLink(SyncStore::linkFor(card.href, uid, card.etag, added, stored, card.data));
            ++counts.downloaded;
        };
    }
    for (qsizetype from = 0; from < localWork.size(); from += o.batch) {
        report(QStringLiteral("正在写入本机通讯录…"), int(from), int(localWork.size()));
        store_.inTransaction([&] {
            for (qsizetype i = from; i < qMin(localWork.size(), from + o.batch); ++i)
                localWork[i]();
        });
    }
    for (qsizetype i : newHere)
        if (!matchedHere.contains(i))
            uploadNew(contacts[i].rowid, contacts[i].contact);

    // The uploads, batch by batch: new resources are recorded before they are sent.
    auto recordDone = [&](const Upload &u, const QString &etag) {
        store_.saveLink(SyncStore::linkFor(u.href, u.uid, etag, u.row, u.contact, u.card));
    };
    for (qsizetype from = 0; from < uploads.size(); from += o.batch) {
        report(QStringLiteral("正在上传联系人…"), int(from), int(uploads.size()));
        QList<Upload> batch = uploads.mid(from, o.batch);
        store_.inTransaction([&] {
            for (const Upload &u : batch)
                if (u.ifMatch.isEmpty())
                    recordDone(u, QString());
        });
        QList<CardDavClient::Write> writes;
        for (const Upload &u : batch)
            writes << CardDavClient::Write{u.href, u.card, u.ifMatch};
        client_.put(writes);

        // A new resource whose name is taken by a card of its own UID is this upload, sent
        // before by a sync that was stopped, or still arriving from it: it is there already.
        QStringList takenHrefs;
        for (qsizetype i = 0; i < batch.size(); ++i)
            if (batch[i].ifMatch.isEmpty() && writes[i].outcome == CardDavClient::WriteOutcome::Changed)
                takenHrefs << batch[i].href;
        QHash<QString, DavCard> taken;
        if (!takenHrefs.isEmpty())
            for (const DavCard &card : client_.multiget(o.book, takenHrefs, o.batch))
                taken.insert(CardDavClient::normalizedHref(card.href, o.book), card);
        // A change made meanwhile on the server, a resource gone or a name taken: one more try.
        QList<Upload> again;
        QList<std::pair<qsizetype, QString>> done;
        QList<std::pair<qsizetype, DavCard>> adopted;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            Upload &u = batch[i];
            const CardDavClient::Write &w = writes[i];
            const auto ours = taken.constFind(u.href);
            if (w.outcome == CardDavClient::WriteOutcome::Done) {
                done.append({i, w.newEtag.isEmpty() ? client_.etagOf(u.href) : w.newEtag});
            } else if (ours != taken.constEnd() && CardMerge::uidOf(ours->data) == u.uid) {
                adopted.append({i, *ours});
            } else if (u.ifMatch.isEmpty() || w.outcome == CardDavClient::WriteOutcome::Gone) {
                Upload retry = u;
                if (!u.ifMatch.isEmpty()) {
                    retry.ifMatch.clear(); // deleted on the server meanwhile: put back as new
                } else {
                    retry.previousHref = u.href;
                    retry.uid = newUid(); // the name is taken: another one
                    retry.href = u.href.left(u.href.lastIndexOf(QLatin1Char('/')) + 1) + retry.uid + QStringLiteral(".vcf");
                    retry.card = CardMerge::newCard(u.contact, retry.uid);
                }
                again << retry;
            } else {
                again << u; // fetched below
            }
        }
        store_.inTransaction([&] {
            for (const auto &[i, etag] : done) {
                recordDone(batch[i], etag);
                ++counts.uploaded;
            }
            // Linked as the version the server holds, so that a change made here since that
            // upload began goes up with the next sync.
            for (const auto &[i, card] : adopted) {
                const Upload &u = batch[i];
                const std::optional<Contact> there = CardMerge::read(card.data);
                store_.saveLink(SyncStore::linkFor(u.href, u.uid, card.etag, u.row,
                                                   there ? asStored(*there, &u.contact) : u.contact, card.data));
                ++counts.uploaded;
            }
            for (const Upload &u : again)
                if (u.ifMatch.isEmpty()) {
                    if (!u.previousHref.isEmpty())
                        store_.deleteLink(u.previousHref);
                    recordDone(u, QString()); // the retry, recorded before it is sent
                }
        });
        if (again.isEmpty())
            continue;
        QStringList changedHrefs;
        for (const Upload &u : again)
            if (!u.ifMatch.isEmpty())
                changedHrefs << u.href;
        QHash<QString, DavCard> current;
        if (!changedHrefs.isEmpty())
            for (const DavCard &card : client_.multiget(o.book, changedHrefs, o.batch))
                current.insert(CardDavClient::normalizedHref(card.href, o.book), card);
        QList<Upload> second;
        store_.inTransaction([&] {
            for (Upload u : again) {
                if (!u.ifMatch.isEmpty()) {
                    const auto it = current.constFind(u.href);
                    if (it == current.constEnd()) {
                        u.ifMatch.clear(); // deleted meanwhile
                    } else {
                        QString error;
                        const std::optional<Contact> fromServer = CardMerge::read(it->data, &error);
                        if (!fromServer) {
                            counts.skipped << QStringLiteral("%1：%2").arg(u.href, error);
                            continue;
                        }
                        if (!CardMerge::sameFields(asStored(*fromServer, &u.contact), u.contact))
                            keepServerVersion(*fromServer, u.contact);
                        u.card = CardMerge::merged(it->data, u.contact);
                        u.ifMatch = it->etag;
                    }
                }
                second << u;
            }
        });
        QList<CardDavClient::Write> secondWrites;
        for (const Upload &u : second)
            secondWrites << CardDavClient::Write{u.href, u.card, u.ifMatch};
        client_.put(secondWrites);
        QList<std::pair<qsizetype, QString>> secondDone;
        for (qsizetype i = 0; i < second.size(); ++i)
            if (secondWrites[i].outcome == CardDavClient::WriteOutcome::Done)
                secondDone.append({i, secondWrites[i].newEtag.isEmpty() ? client_.etagOf(second[i].href)
                                                                        : secondWrites[i].newEtag});
        store_.inTransaction([&] {
            for (const auto &[i, etag] : secondDone) {
                recordDone(second[i], etag);
                ++counts.uploaded;
            }
        });
        // Whatever still failed is left for the next sync, which finds it changed again.
        // Conflict copies made above were added to the uploads and go with a later batch.
    }

    // Deletions on the server, each of the version last seen.
    QList<qsizetype> toDelete;
    for (qsizetype i = 0; i < links.size(); ++i)
        if (acts[i] == Act::DeleteOnServer)
            toDelete << i;
    for (qsizetype from = 0; from < toDelete.size(); from += o.batch) {
        report(QStringLiteral("正在删除服务器上的联系人…"), int(from), int(toDelete.size()));
        QList<CardDavClient::Write> writes;
        for (qsizetype k = from; k < qMin(toDelete.size(), from + o.batch); ++k)
            writes << CardDavClient::Write{links[toDelete[k]].href, {}, links[toDelete[k]].etag};
        client_.remove(writes);
        QStringList changedMeanwhile;
        for (const CardDavClient::Write &w : writes)
            if (w.outcome == CardDavClient::WriteOutcome::Changed)
                changedMeanwhile << w.href;
        QList<DavCard> restored;
        if (!changedMeanwhile.isEmpty())
            restored = client_.multiget(o.book, changedMeanwhile, o.batch);
        store_.inTransaction([&] {
            for (const CardDavClient::Write &w : writes)
                if (w.outcome != CardDavClient::WriteOutcome::Changed) {
                    store_.deleteLink(w.href);
                    counts.deletedOnServer += w.outcome == CardDavClient::WriteOutcome::Done;
                }
            // Changed on the server since: kept, and it comes back here.
            for (const DavCard &card : restored) {
                QString error;
                const std::optional<Contact> fromServer = CardMerge::read(card.data, &error);
                if (!fromServer) {
                    counts.skipped << QStringLiteral("%1：%2").arg(card.href, error);
                    continue;
                }
                const Contact stored = asStored(*fromServer, nullptr);
                const qint64 added = store_.insertContact(stored, o.now);
                store_.saveLink(SyncStore::linkFor(CardDavClient::normalizedHref(card.href, o.book),
                                                   CardMerge::uidOf(card.data), card.etag, added, stored, card.data));
                ++counts.downloaded;
            }
        });
    }

    if (!newToken.isEmpty())
        store_.inTransaction([&] { store_.setState(QStringLiteral("token"), newToken); });
    report(QStringLiteral("同步完成"), 1, 1);
    return counts;
}
