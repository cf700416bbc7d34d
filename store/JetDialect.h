#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Declared type of a table column, as the contact store reads it.
enum class FieldType { Integer, Text, DateTime };

// The tables of an open database: lower-case table name -> lower-case column -> type.
struct Schema {
    QHash<QString, QHash<QString, FieldType>> tables;
    const FieldType *column(const QString &table, const QString &column) const;
};

// A statement in the Jet dialect the program writes, turned into SQLite's.
struct TranslatedStatement {
    QByteArray sql;           // UTF-8, ready for sqlite3_prepare
    QStringList literals;     // bound to :tl_lit_1, :tl_lit_2, ... in this order
    QStringList selectItems;  // the select list as written (empty for other statements)
    bool isSelect = false;
    bool selectsStar = false;
    QString editableTable;    // set when rows can be written back by rowid (last column)
};

namespace JetDialect {

// Text literals in double (or single) quotes become bound values, so nothing inside a
// literal can change what the statement does; "delete * from" becomes "delete from";
// text columns in "order by" order by the program's text comparison (collation PINYIN).
TranslatedStatement translate(const QString &statement, const Schema &schema);

// A text to be placed between the double quotes of a literal: each double quote doubled,
// so the text stays one literal whatever it holds.
QString inLiteral(const QString &text);

// The type of a column by its declared type ("INTEGER", "TEXT(50)", "DATETIME").
FieldType fieldTypeOf(const char *declaredType);

// Name of the bound value that stands for literal number i (from 1).
QByteArray literalName(int i);

// The name a result field carries: the bare column name, or the name as written when the
// same bare name occurs twice in the select list.
QStringList fieldNames(const QStringList &selectItems);

} // namespace JetDialect
