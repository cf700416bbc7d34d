#pragma once
// What a program written straight against libxlsxwriter does for the export's sheet: the
// yardstick the export benchmarks measure the program against.
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <xlsxwriter.h>

namespace bench {

struct BareSheet {
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *cell = nullptr; // the format of the data cells
};

// Three worksheets, the first laid out as the export lays it out, with its title row and
// header row written; the caller writes the data rows from row 2 (counted from 0).
inline BareSheet startBareSheet(const QString &path, bool constantMemory, const QString &title,
                                const QString &date, const QStringList &headers)
{
    lxw_workbook_options options{};
    options.constant_memory = constantMemory;
    BareSheet b;
    b.book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *ws = b.sheet = workbook_add_worksheet(b.book, nullptr);
    workbook_add_worksheet(b.book, nullptr);
    workbook_add_worksheet(b.book, nullptr);
    const auto font = [&b](double size, bool bold, bool across, lxw_color_t color) {
        lxw_format *f = workbook_add_format(b.book);
        format_set_font_name(f, "宋体");
        format_set_font_size(f, size);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (bold)
            format_set_bold(f);
        if (across)
            format_set_align(f, LXW_ALIGN_CENTER_ACROSS);
        if (color != LXW_COLOR_UNSET)
            format_set_font_color(f, color);
        return f;
    };
    b.cell = font(9, false, false, LXW_COLOR_UNSET);
    lxw_format *titleRow = font(14, true, false, LXW_COLOR_UNSET);
    lxw_format *titleCell = font(14, true, true, LXW_COLOR_UNSET);
    lxw_format *header = font(9, true, false, 0x0000FF);
    worksheet_set_column(ws, 0, LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, b.cell);
    worksheet_set_default_row(ws, 13, LXW_FALSE);
    const QByteArray footer = QStringLiteral("&L制表/审核：Varnel&C保存日期：%1&R第 &P 页，共 &N 页").arg(date).toUtf8();
    worksheet_set_footer(ws, footer.constData());
    worksheet_center_horizontally(ws);
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    worksheet_set_row(ws, 0, 26, titleRow);
    worksheet_write_string(ws, 0, 0, title.toUtf8().constData(), titleCell);
    for (int c = 1; c < 12; ++c)
        worksheet_write_blank(ws, 0, c, titleCell);
    worksheet_set_row(ws, 1, 18, header);
    for (int c = 0; c < headers.size(); ++c)
        worksheet_write_string(ws, 1, lxw_col_t(c), headers[c].toUtf8().constData(), header);
    return b;
}

inline void finishBareSheet(BareSheet &b, const QString &path)
{
    if (workbook_close(b.book) != LXW_NO_ERROR)
        std::fprintf(stderr, "the bare program could not write %s\n", qPrintable(path));
}

} // namespace bench
