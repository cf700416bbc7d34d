#pragma once
#include <QObject>

class Clock;
class Contact;
class ContactBook;
class DetailWindow;
class MessageService;
class QWidget;

// Adding, changing and deleting contacts through the detail window. Each write runs under
// the hourglass with the list closed and is checked the way the window's messages say;
// the list is opened again at the end, and after an engine error before that error is
// reported, so the grid never stays empty behind the report.
class ContactEditor : public QObject {
    Q_OBJECT
public:
    // `listOwner` owns the question asked before deleting a listed contact.
    ContactEditor(ContactBook &book, DetailWindow &window, MessageService &messages, Clock &clock,
                  QWidget *listOwner);

    // Add mode: the whole list again, the next number proposed, the window shown.
    void openForAdding();
    // Edit mode with the list's current contact; nothing without one.
    void openCurrent();
    // Edit mode with a listed contact another window chose.
    void openContact(const Contact &contact);
    // Asks 是/否 and deletes the list's current contact when the answer is 是.
    void removeCurrent();

    void add();
    void update();
    void remove();

private:
    // Runs one write in the guard, list closed; engine errors reopen the list first.
    template <typename Body>
    void write(Body body);
    bool prepareCurrent();

    ContactBook &book_;
    DetailWindow &window_;
    MessageService &messages_;
    Clock &clock_;
    QWidget *listOwner_;
};
