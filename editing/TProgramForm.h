#pragma once
#include <QDate>
#include <QDialog>
#include <QStringList>

class DbQuery;
class MessageService;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TmainForm;

// The detail window: one contact in eighteen controls, the key filters that limit what may
// be typed, the double-click actions, and the buttons that add, change or delete the
// contact. It has no database of its own: it works through the main window's connection
// and list query. Built once, hidden; shown modally by the main window; closing hides it,
// so the controls keep their values.
class TProgramForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgramForm(TmainForm *mainForm);

    // The nine categories; an entry's position is its category number.
    static QStringList categoryNames();

    void FormCreate();
    void Button4Click();

    // Key filters: the typed character comes in and goes out; the null character drops it.
    void Edit_xmKeyPress(QObject *sender, QChar &key);
    void Edit_sjhm1KeyPress(QObject *sender, QChar &key);
    void Edit_txdzKeyPress(QObject *sender, QChar &key);
    void Edit_idKeyPress(QObject *sender, QChar &key);

    void Edit_xmDblClick();
    void Edit_dzyxDblClick(QObject *sender);

    // Add, change and delete the contact the window holds.
    void addButtonClick();
    void updateButtonClick();
    void delButtonClick();

    // The two ways the main window prepares the window before showing it: emptied with a
    // proposed number, or filled from the list query's current row.
    void prepareAddMode(int proposedNumber, const QDate &today);
    void prepareEditMode(const DbQuery &list);
    // The mode is nothing but which buttons are shown.
    bool inAddMode() const;

    // A combo box's text set by the program: the selection stays only when the text is that
    // of the selected entry; any other text leaves no entry selected.
    static void setFreeText(QComboBox *box, const QString &text);
    void setCategoryText(const QString &text);
    // The birthday as the masked field holds it, separators and blanks included.
    QString birthdayText() const;
    // The remarks with their lines joined by carriage return and line feed.
    QString remarksText() const;
    void setRemarksText(const QString &text);

    QGroupBox *GroupBox2;
    QLineEdit *Edit_xm, *Edit_sjhm1, *Edit_jtdh, *Edit_bgdh, *Edit_xlt, *Edit_cz, *Edit_txdz,
        *Edit_dzyx, *Edit_msn, *Edit_qq, *Edit_grzy, *Edit_id, *Edit_sjhm2;
    QPlainTextEdit *Memo_bz;
    QComboBox *ComboBox_xb;
    QLineEdit *MaskEdit_sr;
    QDateTimeEdit *DateTimePicker1;
    QComboBox *ComboBox_lx;
    QPushButton *addButton, *updateButton, *delButton, *Button4;

    // The label beside an input.
    QLabel *labelOf(const QWidget *input) const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    // What update and delete ask first: a name given, then the contact found by the look-up
    // on `statement`. Warns and reopens the list when not; the query then stands on it.
    bool findContact(DbQuery &query, const QString &statement, const QString &noNameMessage);
    void emptyCategoryText();
    // Enter in a filtered edit: the add button in add mode, the update button otherwise.
    void performEnter();
    bool filterKey(QObject *watched, QChar &key);
    // The category number for a write: the selected entry, or the entry the text names;
    // -1 when the text names none.
    int chosenCategory();
    MessageService &messages();

    TmainForm *mainForm_;
};
