#pragma once

class ContactBook;
class MessageService;

// Compacting the contact database on the user's request: the book's connection closed,
// the file it uses compacted into "db1new.mdb" beside it and the copy put in its place. A
// file the user made read-only, or one that is no contact file, is refused and left as it
// was. The list is not opened again; the grid stays empty until it is.
class Compactor {
public:
    Compactor(ContactBook &book, MessageService &messages);
    void compact();

private:
    void requireContactFile();

    ContactBook &book_;
    MessageService &messages_;
};
