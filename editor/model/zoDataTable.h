#pragma once

// A table of values that fills a design's placeholders, one cover per row: CSV as RFC 4180
// reads it (quoted fields with commas, quotes and line breaks; CRLF or LF; a UTF-8
// byte-order mark), the first line naming the columns. The separator is the comma, or the
// semicolon or tab when the header line holds more of those than of commas. Empty lines are
// passed over. Read on any thread.
//
// A table is read whole and kept as its fields' UTF-8 bytes, one after the other, with
// where each field and row starts: a little more than the file's own size. Tables larger
// than zoMaxDataTableBytes are refused.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The largest table read, in bytes: 256 MiB, some millions of rows.
constexpr qint64 zoMaxDataTableBytes = qint64(256) * 1024 * 1024;

class TzoDataTable
{
public:
    TzoDataTable() = default;
    // Throws EReadError naming FileName and the row of a quote out of place, or when Bytes
    // are more than zoMaxDataTableBytes.
    TzoDataTable(const QByteArray& Bytes, const QString& FileName);

    // The absolute name of the file read, or what the caller named it; pictures named by
    // relative paths lie beside it.
    const QString& FileName() const { return FFileName; }
    QString Folder() const;
    const QStringList& Columns() const { return FColumns; }
    // -1 when no column has Name.
    int ColumnIndex(const QString& Name) const;
    int RowCount() const { return int(FRowStarts.size()) - 1; }
    // Row's fields as read: a short row holds fewer than there are columns.
    QStringList Row(int Row) const;
    // How many fields Row holds.
    int FieldCount(int Row) const { return int(FRowStarts.at(Row + 1) - FRowStarts.at(Row)); }
    // The value in Row (from 0) under Column. Throws EzoError naming the row (from 1) and the
    // column when the table has no such column or the row ends before it.
    QString Value(int Row, const QString& Column) const;

private:
    QString Field(qsizetype Index) const;

    QString FFileName;
    QStringList FColumns;
    // Every field's bytes; field I is FText[FFieldStarts[I], FFieldStarts[I + 1]), row R's
    // fields are FFieldStarts[FRowStarts[R]] onwards. Both end with one past the last.
    QByteArray FText;
    std::vector<quint32> FFieldStarts{0};
    std::vector<quint32> FRowStarts{0};
};

// Reads the table in FileName. Throws EFOpenError when it cannot be opened or is not a
// regular file (a folder, a device, a pipe), EReadError when it is larger than
// zoMaxDataTableBytes, holds no header line or a quote is out of place.
TzoDataTable zoReadDataTable(const QString& FileName);

// "строка 3, столбец «isbn»": where a merge failed, rows counted from 1 as the command line
// counts them; control characters in Column are shown escaped.
QString zoDataCellName(int Row, const QString& Column);
