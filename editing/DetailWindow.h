#pragma once
#include "contacts/Contact.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QMap>

#include <array>
#include <functional>
#include <memory>

class HintRouter;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Shell;

// The detail window: one contact in eighteen inputs, the key filters that limit what may
// be typed, the double-click actions on the name and the two links, and the buttons that
// ask for the contact to be added, changed or deleted. It stores nothing itself: its
// buttons raise signals. Built once, hidden; shown modally; closing hides it, so the
// inputs keep their values.
class DetailWindow : public QDialog {
    Q_OBJECT
public:
    DetailWindow(std::shared_ptr<Shell> shell, QWidget *parent = nullptr);
    ~DetailWindow() override;

    // Emptied with a proposed number and today's date, offering "确认增加数据".
    void prepareAddMode(int proposedNumber, const QDate &today);
    // Filled from a contact of the list, offering "修改" and "删除".
    void prepareEditMode(const Contact &contact);
    // The mode is nothing but which buttons are shown.
    bool inAddMode() const;

    // In edit mode, the fields whose inputs no longer hold what they showed when filled
    // (never the number, nor the date of change, which the user does not set).
    QList<ContactField> changedFields() const;
    // Asked, with the question's text, before the user's first edit of a field the window
    // could not show as stored (a birthday that is no date, bytes that are not UTF-8, line
    // breaks the remarks cannot keep): true lets the edit go on and replace the stored
    // value. Without it such a field cannot be edited.
    void setReplaceQuestion(std::function<bool(const QString &question)> ask) { askReplace_ = std::move(ask); }

    // The contact as the inputs hold it: texts as typed, the birthday with its mask's
    // separators and blanks, remarks with CR LF line breaks, the selected category's number
    // (-1 without a selection: chosenCategory() settles the text first).
    Contact contact() const;
    QString nameText() const;
    QString numberText() const;
    QString categoryText() const;
    // The category number for a write: the selected entry, or the entry the text names
    // (which it then selects); -1 when the text names none.
    int chosenCategory();

signals:
    void addRequested();
    void updateRequested();
    void removeRequested();
    // A double-click on the name: its text, for the main window's keyword edit.
    void nameDoubleClicked(const QString &name);
    void hintChanged(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildInputs();
    void buildButtons();
    void showLinksAsLinks();
    void emptyCategoryText();
    // A combo box's text set by the program: the selection stays only when the text is
    // that of the selected entry; any other text leaves no entry selected.
    static void setFreeText(QComboBox *box, const QString &text);
    QString birthdayText() const;
    QString remarksText() const;
    void setRemarksText(const QString &text);
    // Enter in a filtered edit: the add button in add mode, the update button otherwise.
    void pressEnter();
    // What an input holds, as one text to compare (the category: its entry and its text).
    QString inputText(ContactField field) const;
    // Fills the birthday: in its mask when the stored text fits it, else as it is stored.
    void setBirthdayText(const QString &text);
    void useBirthdayMask();
    // The user starts to change a field: true when it may change (asked first when the
    // field could not be shown as stored).
    bool mayEdit(ContactField field);
    // The field's input filled again with the value it was given.
    void restore(ContactField field);
    void userEdited(ContactField field);
    QString replaceQuestion(ContactField field) const;
    // Applies the field's key rule; false when the character is dropped.
    bool filterKey(ContactField field, const QLineEdit *edit, QChar key);
    void openLink(QLineEdit *edit);

    std::shared_ptr<Shell> shell_;
    QGroupBox *detailsGroup_;
    QLineEdit *nameEdit_, *mobile1Edit_, *homePhoneEdit_, *officePhoneEdit_, *phsEdit_, *faxEdit_,
        *addressEdit_, *emailEdit_, *msnEdit_, *qqEdit_, *homePageEdit_, *numberEdit_, *mobile2Edit_;
    QPlainTextEdit *remarksEdit_;
    QComboBox *sexBox_;
    QLineEdit *birthdayEdit_;
    QDateTimeEdit *modifiedPicker_;
    QComboBox *categoryBox_;
    QPushButton *addButton_, *updateButton_, *deleteButton_, *backButton_;
    // The line edit of each plain text field (not the birthday's mask).
    QMap<ContactField, QLineEdit *> textEdits_;
    // The filtered edits and the field whose key rule each follows.
    QHash<const QObject *, ContactField> filteredEdits_;
    HintRouter *hints_;
    QString birthdayMask_;
    // Every input the user edits and the field it holds.
    QHash<const QObject *, ContactField> inputs_;
    // Per field, as filled in edit mode: the value given, what the input then held, and
    // whether that was the value itself (else an edit asks first, once).
    struct Shown {
        QString given;
        QString held;
        bool whole = true;
        bool replaceAllowed = false;
    };
    std::array<Shown, contactFieldCount> shown_;
    bool filling_ = false;
    std::function<bool(const QString &)> askReplace_;
};
