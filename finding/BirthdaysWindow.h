#pragma once
#include "contacts/Birthdays.h"

#include <QWidget>

class Clock;
class ContactBook;
class MessageService;
class QLabel;
class QTableWidget;

// "近期生日": the contacts whose birthday falls on today or one of the next 30 days, in date
// order, with the day and the age they reach when the year is known. Double-clicking a row
// (or Enter on it) asks for that contact to be opened.
class BirthdaysWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int daysAhead = 30;

    BirthdaysWindow(ContactBook &book, MessageService &messages, Clock &clock, QWidget *parent = nullptr);

    // Reads the birthdays of the book's file as of the clock's today (an error is reported
    // and leaves the list empty), then shows and raises the window.
    void refreshAndShow();
    // The rows listed now.
    int count() const { return int(ahead_.size()); }

signals:
    // The user chose this contact (as listed) to be opened in the detail window.
    void contactChosen(const Contact &contact);

private:
    void refresh();
    void fill();
    void choose(int row);
    bool eventFilter(QObject *watched, QEvent *event) override;

    ContactBook &book_;
    MessageService &messages_;
    Clock &clock_;
    QList<Birthdays::Ahead> ahead_;
    QLabel *summary_ = nullptr;
    QTableWidget *table_ = nullptr;
};
