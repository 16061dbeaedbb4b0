#pragma once

// A table of values that fills a design's placeholders, one cover per row: CSV as RFC 4180
// reads it (quoted fields with commas, quotes and line breaks; CRLF or LF; a UTF-8
// byte-order mark), the first line naming the columns. The separator is the comma, or the
// semicolon or tab when the header line holds more of those than of commas. Empty lines are
// passed over. Read on any thread.

#include <QString>
#include <QStringList>
#include <QVector>

class QByteArray;

class TzoDataTable
{
public:
    TzoDataTable() = default;
    // Throws EReadError naming FileName and the row of a quote out of place.
    TzoDataTable(const QByteArray& Bytes, const QString& FileName);

    // The absolute name of the file read, or what the caller named it; pictures named by
    // relative paths lie beside it.
    const QString& FileName() const { return FFileName; }
    QString Folder() const;
    const QStringList& Columns() const { return FColumns; }
    // -1 when no column has Name.
    int ColumnIndex(const QString& Name) const;
    int RowCount() const { return int(FRows.size()); }
    // Row's fields as read: a short row holds fewer than there are columns.
    const QStringList& Row(int Row) const { return FRows.at(Row); }
    // The value in Row (from 0) under Column. Throws EzoError naming the row (from 1) and the
    // column when the table has no such column or the row ends before it.
    QString Value(int Row, const QString& Column) const;

private:
    QString FFileName;
    QStringList FColumns;
    QVector<QStringList> FRows;
};

// Reads the table in FileName. Throws EFOpenError when it cannot be opened, EReadError when
// it holds no header line or a quote is out of place.
TzoDataTable zoReadDataTable(const QString& FileName);

// "строка 3, столбец «isbn»": where a merge failed, rows counted from 1 as the command line
// counts them.
QString zoDataCellName(int Row, const QString& Column);
