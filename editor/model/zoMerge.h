#pragma once

// Filling a design from a table's row. A text field's text may hold placeholders
// "{{column}}", replaced by the row's value in that column ("{{{{" stands for a literal
// "{{"; a "{{" with no "}}" after it is text); "{{#}}" is the row's number from 1 unless the
// table has a column "#". An image field with a picture column shows
// the picture whose path the row holds there, relative to the table's folder; an empty
// value leaves the field without a picture. The design itself is never changed.

#include "zoCover.h"

class TzoDataTable;

// The columns Text's placeholders name, in order, each once.
QStringList zoPlaceholders(const QString& Text);
// Text with its placeholders replaced by Row's values (Row from 0). Throws EzoError naming
// the row and column when the table has no such column or the row is too short.
QString zoMergeText(const QString& Text, const TzoDataTable& Table, int Row);
// True when Field has a placeholder or a picture column.
bool zoFieldTakesData(const TzoField& Field);
// True when a field of Page has a placeholder or a picture column.
bool zoTakesData(const TzoPage& Page);
// Throws EzoError naming the first column Page uses that Table lacks, and the field: the
// check a merge makes once before its rows.
void zoCheckColumns(const TzoPage& Page, const TzoDataTable& Table);
// The picture file Row's value in Column names, relative to the table's folder; empty when
// the value is.
QString zoMergedPicturePath(const TzoDataTable& Table, int Row, const QString& Column);
// Field filled with Row (from 0), as zoMergePage fills it.
TzoField zoMergeField(const TzoField& Field, const TzoDataTable& Table, int Row);
// Page filled with Row (from 0): texts substituted, pictures read. Throws EzoError naming
// the row and column for a missing column, a short row or a picture that is missing or
// cannot be read.
TzoPage zoMergePage(const TzoPage& Page, const TzoDataTable& Table, int Row);
