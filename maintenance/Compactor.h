#pragma once

class ContactBook;
class MessageService;

// Compacting the contact database on the user's request: the book's connection closed,
// "db1.mdb" of the working folder compacted into "db1new.mdb" and the copy put in its
// place. The list is not opened again; the grid stays empty until it is.
class Compactor {
public:
    Compactor(ContactBook &book, MessageService &messages);
    void compact();

private:
    ContactBook &book_;
    MessageService &messages_;
};
