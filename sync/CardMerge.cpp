/*
 * Turns contacts into vCard 3.0 text for the server and reads it back, through the program's VCard
 * reader and writer. The lines() helper splits a card into content lines that keep their exact
 * folded text, and cardOf() rewraps any subset of them as a card. merged() reads the server's
 * properties one at a time to learn which ones feed a program field. It replaces those with
 * freshly written ones and copies every other property through unchanged. syncedFields() sets
 * which fields sameFields() and fingerprint() compare.
 */
#include "sync/CardMerge.h"

#include "contacts/VCard.h"

#include <QCryptographicHash>
#include <QUuid>

namespace CardMerge {

namespace {

using F = ContactField;

const QByteArray crlf = QByteArrayLiteral("\r\n");

// One content line of a card, unfolded for its name but kept as written.
struct Line {
    QByteArray name; // upper case, without its group
    QByteArray raw;  // the physical lines, each ending in CR LF
    // Unfolds by joining the physical lines, dropping the leading space or tab of each
    // continuation, then returns everything after the first colon; a line without a colon gives an
    // empty value.
    QByteArray value() const
    {
        QByteArray unfolded;
        const QList<QByteArray> parts = raw.split('\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QByteArray part = parts[i];
            if (part.endsWith('\r'))
                part.chop(1);
            unfolded += i == 0 ? part : part.mid(1);
        }
        const qsizetype colon = unfolded.indexOf(':');
        return colon < 0 ? QByteArray() : unfolded.mid(colon + 1);
    }
};

// Blank lines are dropped. A line starting with space or tab is appended to the previous property.
// The name runs up to the first ':' or ';', and a group prefix is cut at the last dot, so
// "item1.TEL;TYPE=cell:123" gets the name "TEL".
QList<Line> lines(const QByteArray &card)
{
    QList<Line> out;
    const QList<QByteArray> physical = card.split('\n');
    for (QByteArray line : physical) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A continuation line before any property has nothing to join, so it becomes a property of
        // its own.
        if ((line.at(0) == ' ' || line.at(0) == '\t') && !out.isEmpty()) {
            out.last().raw += line + crlf;
            continue;
        }
        Line l;
        qsizetype end = 0;
        while (end < line.size() && line.at(end) != ':' && line.at(end) != ';')
            ++end;
        QByteArray name = line.left(end).trimmed().toUpper();
        const qsizetype dot = name.lastIndexOf('.');
        l.name = dot >= 0 ? name.mid(dot + 1) : name;
        l.raw = line + crlf;
        out << l;
    }
    return out;
}

// Wraps any subset of lines as a complete 3.0 card, so the reader can be run on a partial card.
QByteArray cardOf(const QList<Line> &properties)
{
    QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const Line &l : properties)
        out += l.raw;
    out += "END:VCARD\r\n";
    return out;
}

// A card that yields no contact reads as a default Contact rather than failing, so comparisons can
// go on.
Contact readOrEmpty(const QByteArray &card)
{
    const QList<ImportedContact> read = VCard::read(card);
    return read.isEmpty() ? Contact() : read.first().contact();
}

bool sameFieldsBut(const Contact &a, const Contact &b, F skipped)
{
    for (F f : syncedFields())
        if (f != skipped && a.text(f) != b.text(f))
            return false;
    return true;
}

} // namespace

const QList<ContactField> &syncedFields()
{
    // Built once on first use; Id and Modified are left out of every comparison and digest.
    static const QList<ContactField> fields = [] {
        QList<ContactField> list;
        for (const ContactFieldInfo &info : ContactFields::all())
            if (info.field != F::Id && info.field != F::Modified)
                list << info.field;
        return list;
    }();
    return fields;
}

bool sameFields(const Contact &a, const Contact &b)
{
    // Id is already absent from syncedFields(), so this compares every synced field.
    return sameFieldsBut(a, b, F::Id);
}

QString fingerprint(const Contact &contact)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (F f : syncedFields()) {
        hash.addData(contact.text(f).toUtf8());
        // A separator after each field keeps the field boundaries in the digest, so "ab" then ""
        // hashes differently from "a" then "b".
        hash.addData(QByteArrayView("\x1f", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray newCard(const Contact &contact, const QString &uid)
{
    QByteArray card = VCard::write({contact});
    const qsizetype version = card.indexOf("VERSION:3.0\r\n");
    // Places the UID line directly after the VERSION line the writer produced.
    card.insert(version + qsizetype(sizeof "VERSION:3.0\r\n") - 1, "UID:" + uid.toUtf8() + crlf);
    return card;
}

QByteArray merged(const QByteArray &serverCard, const Contact &contact)
{
    const QList<Line> all = lines(serverCard);
    qsizetype begin = -1, end = -1;
    // Only the first BEGIN:VCARD and the first END:VCARD after it count; anything outside that
    // pair is dropped.
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QByteArray value = all[i].value().trimmed().toUpper();
        if (all[i].name == "BEGIN" && value == "VCARD" && begin < 0)
            begin = i;
        else if (all[i].name == "END" && value == "VCARD" && begin >= 0) {
            end = i;
            break;
        }
    }
    // With no card to keep, a fresh card is written, keeping the server's UID when it has one.
    if (begin < 0 || end < 0) {
        const QString uid = uidOf(serverCard);
        return newCard(contact, uid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : uid);
    }

    QByteArray version = "VERSION:3.0\r\n";
    QList<Line> properties;
    for (qsizetype i = begin + 1; i < end; ++i) {
        if (all[i].name == "VERSION")
            version = all[i].raw;
        else
            properties << all[i];
    }

    // A property the reader takes into a field is replaced; taken one after the other, as
    // the reader meets them, a property that changes no field went to the remarks or
    // nowhere, and stays.
    QList<Line> kept;
    QList<Line> seen;
    // Each property is appended in turn and the growing card is re-read. If any synced field other
    // than Remarks changes, that property feeds a field and is replaced by the local one.
    Contact before = readOrEmpty(cardOf(seen));
    for (const Line &l : properties) {
        seen << l;
        const Contact after = readOrEmpty(cardOf(seen));
        const bool feedsField = !sameFieldsBut(before, after, F::Remarks);
        before = after;
        // N, FN, NOTE and REV are always dropped, whether or not they feed a field, because the
        // local card rewrites them.
        if (l.name == "N" || l.name == "FN" || l.name == "NOTE" || l.name == "REV")
            continue;
        if (!feedsField) {
            kept << l;
            continue;
        }
        // When the categories are Work and Golf and only Golf is unknown to Categories::numberOf,
        // the kept line is "CATEGORIES:Golf".
        if (l.name == "CATEGORIES") {
            // Names other than the program's categories stay on the server.
            QList<QByteArray> others;
            for (const QByteArray &name : l.value().split(','))
                if (Categories::numberOf(QString::fromUtf8(name.trimmed())) < 0 && !name.trimmed().isEmpty())
                    others << name.trimmed();
            if (!others.isEmpty())
                kept << Line{"CATEGORIES", "CATEGORIES:" + others.join(',') + crlf};
        }
    }

    // The remarks the program shows end with the lines the reader made of what stays on the
    // server; they are not written into the note, or they would come back twice.
    QList<Line> withoutNote;
    for (const Line &l : properties)
        if (l.name != "NOTE")
            withoutNote << l;
    // The remarks the reader builds from every property except NOTE; these come from properties
    // that stay on the server.
    const QString extra = readOrEmpty(cardOf(withoutNote)).text(F::Remarks);
    Contact local = contact;
    const QString remarks = contact.text(F::Remarks);
    // Remarks equal to that text are cleared. Remarks ending in CR LF plus that text lose the
    // suffix, so "A\r\nB" with extra "B" becomes "A".
    if (!extra.isEmpty()) {
        if (remarks == extra)
            local.set(F::Remarks, QString());
        else if (remarks.endsWith(QStringLiteral("\r\n") + extra))
            local.set(F::Remarks, remarks.left(remarks.size() - extra.size() - 2));
    }

    // The server's VERSION line is kept, then the local card's properties, then the properties
    // carried over.
    QByteArray out = "BEGIN:VCARD\r\n" + version;
    for (const Line &l : lines(VCard::write({local})))
        if (l.name != "BEGIN" && l.name != "END" && l.name != "VERSION")
            out += l.raw;
    for (const Line &l : kept)
        out += l.raw;
    out += "END:VCARD\r\n";
    return out;
}

// An empty read or an error on the first contact gives nullopt; the reason is stored only when
// error is non-null.
std::optional<Contact> read(const QByteArray &card, QString *error)
{
    const QList<ImportedContact> read = VCard::read(card);
    QString problem;
    if (read.isEmpty())
        problem = QStringLiteral("名片是空的");
    else if (!read.first().error.isEmpty())
        problem = read.first().error;
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return read.first().contact();
}

QString uidOf(const QByteArray &card)
{
    // Returns the first UID line's trimmed value.
    for (const Line &l : lines(card))
        if (l.name == "UID")
            return QString::fromUtf8(l.value().trimmed());
    return QString();
}

} // namespace CardMerge
