#pragma once
#include "interchange/ContactImporter.h"
#include "interchange/TableImport.h"

#include <QDialog>
#include <QList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// The preview of an import, "导入联系人": the first contacts of the file as they will be
// stored, for a table the field each column goes to, the category for contacts that bring
// none, the counts of new, already stored and unreadable contacts with the reasons of the
// unreadable ones, and what becomes of the ones already stored. 导入 accepts the window,
// 取消 rejects it; nothing is stored by the window itself.
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ImportWindow(QWidget *parent = nullptr);

    // The file shown: its path and, for a table, its headers with the targets chosen so far
    // (no headers: a vCard file, no column choices).
    void setSource(const QString &path, const QStringList &headers, const QList<ColumnTarget> &columns);
    // The check of the file's contacts under the current columns.
    void showPlan(const ImportPlan &plan);

    // The user's choices.
    int defaultCategory() const;
    DuplicateChoice duplicateChoice() const;
    QList<ColumnTarget> columns() const;

    // How many contacts the preview lists at most.
    static constexpr int previewRows = 100;

    // The targets a column can be given, in the order its box offers them, with their texts.
    static QList<std::pair<ColumnTarget, QString>> columnChoices();

signals:
    // The user gave a column another target.
    void columnChanged(int column, const ColumnTarget &target);

private:
    void fillPreview();

    QLabel *fileLabel_;
    QGroupBox *columnsBox_;
    QList<QComboBox *> columnBoxes_;
    QComboBox *categoryBox_;
    QTableWidget *preview_;
    QLabel *counts_;
    QListWidget *unreadable_;
    QGroupBox *duplicatesBox_;
    QButtonGroup *duplicates_;
    QPushButton *importButton_;
    QPushButton *cancelButton_;
    QList<ImportCheck> shown_; // the plan's first entries, which the preview shows
};
