#include "interchange/ContactImportFlow.h"

#include "contacts/ContactBook.h"
#include "interchange/ImportSource.h"
#include "interchange/ImportWindow.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "platform/Services.h"

#include <QDir>
#include <QProgressDialog>

#include <optional>

namespace {

const QString caption = QStringLiteral("导入联系人");
const QString allSupported = QStringLiteral("所有支持的文件 (*.vcf *.csv *.txt *.xlsx)");

QString outcomeText(const ImportOutcome &outcome)
{
    if (outcome.cancelled)
        return QStringLiteral("导入已取消，没有保存任何联系人。");
    QString text = QStringLiteral("导入完成。\n新增联系人：%1 个").arg(outcome.added);
    if (outcome.filled > 0)
        text += QStringLiteral("\n补充了空白字段的联系人：%1 个").arg(outcome.filled);
    if (outcome.skipped > 0)
        text += QStringLiteral("\n已存在而跳过的联系人：%1 个").arg(outcome.skipped);
    if (outcome.unreadable > 0)
        text += QStringLiteral("\n无法读取的联系人：%1 个").arg(outcome.unreadable);
    return text;
}

} // namespace

ContactImportFlow::ContactImportFlow(ContactBook &book, MessageService &messages, OpenDialog &openDialog,
                                     Clock &clock, QWidget *owner)
    : QObject(owner), book_(book), messages_(messages), openDialog_(openDialog), clock_(clock), owner_(owner)
{
}

QString ContactImportFlow::filter()
{
    return allSupported + QStringLiteral(";;vCard (*.vcf);;CSV (*.csv *.txt);;Excel 工作簿 (*.xlsx)");
}

void ContactImportFlow::run()
{
    runGuarded(messages_, [this] {
        const std::optional<QString> chosen = openDialog_.ask(owner_, caption, filter(), allSupported);
        if (chosen)
            importFile(*chosen);
    });
}

void ContactImportFlow::importFile(const QString &path)
{
    std::optional<ImportSource> source;
    std::optional<ImportPlan> plan;
    {
        WaitCursor wait;
        source = ImportSource::open(path);
        plan = ImportPlan::check(source->contacts(), book_);
    }
    if (plan->isEmpty()) {
        messages_.applicationBox(
            QStringLiteral("文件“%1”中没有可以导入的联系人。").arg(QDir::toNativeSeparators(path)), caption,
            MessageIcon::Information);
        return;
    }

    ImportWindow window(owner_);
    window.setSource(path, source->isTable() ? source->table().headers : QStringList(), source->columns());
    window.showPlan(*plan);
    // Another target for a column: the contacts read again and checked again.
    connect(&window, &ImportWindow::columnChanged, this, [&](int column, const ColumnTarget &target) {
        runGuarded(messages_, [&] {
            WaitCursor wait;
            source->setColumn(column, target);
            plan = ImportPlan::check(source->contacts(), book_);
            window.showPlan(*plan);
        });
    });
    if (window.exec() != QDialog::Accepted)
        return;
    const DuplicateChoice duplicates = window.duplicateChoice();
    const int category = window.defaultCategory();
    window.hide();

    const ImportOutcome outcome = store(*plan, duplicates, category);
    messages_.applicationBox(outcomeText(outcome), caption, MessageIcon::Information);
}

ImportOutcome ContactImportFlow::store(const ImportPlan &plan, DuplicateChoice duplicates, int defaultCategory)
{
    QProgressDialog progress(QStringLiteral("正在导入联系人……"), QStringLiteral("取消"), 0, int(plan.size()),
                             owner_);
    progress.setObjectName(QStringLiteral("importProgress"));
    progress.setWindowTitle(caption);
    progress.setWindowModality(Qt::WindowModal);
    // Shown at once: the cancel button is there from the start.
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);

    // The list is closed while the import writes, as every write of the program does, and
    // opened again on every way out: with every contact after a stored import, else with
    // the selection it had, so that the grid never stays empty behind an error report.
    book_.closeList();
    ImportOutcome outcome;
    try {
        // Stored as the detail window stores a date of change: the day.
        outcome = ContactImporter::store(book_, plan, duplicates, defaultCategory,
                                         ContactFields::changeStamp(clock_.now()), [&progress](int done, int total) {
                                             if (progress.maximum() != total)
                                                 progress.setMaximum(total);
                                             progress.setValue(done);
                                             return !progress.wasCanceled();
                                         });
    } catch (...) {
        try {
            book_.openList();
        } catch (...) {
            // the first error is the one reported
        }
        throw;
    }
    progress.close();
    if (!outcome.cancelled && outcome.added + outcome.filled > 0) {
        WaitCursor wait;
        book_.showAll();
        emit listReopened();
    } else {
        book_.openList();
    }
    return outcome;
}
