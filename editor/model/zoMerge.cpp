/*
 * Fills a page design from one row of a data table. Scan splits a text into plain runs and
 * placeholders, and both zoPlaceholders and zoMergeText go through it, so the columns that get
 * checked are the ones that get replaced. zoMergePage copies the design and hands each field to
 * zoMergeField, which substitutes the text or loads the picture the row names. zoCheckColumns
 * needs no row, so a caller can run it before merging.
 */
#include "zoMerge.h"

#include "zoDataTable.h"
#include "zoErrors.h"
#include "zoPicture.h"
#include "zoTextLayout.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr QStringView Open(u"{{");
constexpr QStringView Close(u"}}");
constexpr QStringView Escaped(u"{{{{");
// The placeholder of the row's number, unless the table has a column of that name.
constexpr QStringView RowNumber(u"#");

// Calls Literal for each run of plain text and Column for each placeholder, in order.
template <class TLiteral, class TColumn>
void Scan(const QString& Text, TLiteral&& Literal, TColumn&& Column)
{
    // For "a{{x}}b", Start is 1 and End is 4: Literal gets "a", Column gets "x" and From moves to
    // 6, so the last call passes "b". Literal may be given an empty part.
    qsizetype From = 0;
    while (From < Text.size()) {
        const qsizetype Start = Text.indexOf(Open, From);
        if (Start < 0)
            break;
        Literal(QStringView(Text).mid(From, Start - From));
        // Tested before looking for the closing braces, or "{{{{x}}" would be read as a
        // placeholder named "{{x".
        if (QStringView(Text).mid(Start).startsWith(Escaped)) {
            Literal(Open);
            From = Start + Escaped.size();
            continue;
        }
        const qsizetype End = Text.indexOf(Close, Start + Open.size());
        if (End < 0) {
            // From goes back to the opening braces, so that the final Literal call keeps them and
            // what follows as text.
            From = Start;
            break;
        }
        Column(Text.mid(Start + Open.size(), End - Start - Open.size()));
        From = End + Close.size();
    }
    Literal(QStringView(Text).mid(From));
}

QString FieldName(const TzoPage& Page, int Index)
{
    return QStringLiteral("поле %1 (%2)")
        .arg(Index + 1)
        .arg(Page.Fields.at(Index).Kind == TzoFieldKind::Text ? QStringLiteral("текст")
                                                              : QStringLiteral("изображение"));
}

QImage MergedPicture(const TzoDataTable& Table, int Row, const QString& Column)
{
    const QString FileName = zoMergedPicturePath(Table, Row, Column);
    if (FileName.isEmpty())
        return QImage();
    const QString Where = zoDataCellName(Row + 1, Column);
    if (!QFileInfo(FileName).isFile())
        throw EFOpenError(QStringLiteral("%1: нет файла изображения \"%2\".")
                              .arg(Where, zoPrintable(zoNativeName(FileName))));
    QImage Picture;
    try {
        // The second loader is tried only when the first returns false. The message leaves out the
        // cell because the handler below puts it in front.
        if (!zoLoadPicture(FileName, Picture) && !zoLoadPictureByContent(FileName, Picture))
            throw EInvalidGraphic(QStringLiteral("файл \"%1\" - не изображение.")
                                      .arg(zoPrintable(zoNativeName(FileName))));
    } catch (const EzoError& E) {
        throw EInvalidGraphic(QStringLiteral("%1: %2").arg(Where, E.Message()));
    }
    return Picture;
}

} // namespace

QStringList zoPlaceholders(const QString& Text)
{
    QStringList Columns;
    Scan(
        Text, [](QStringView) {},
        [&](const QString& Column) {
            if (!Columns.contains(Column))
                Columns << Column;
        });
    return Columns;
}

QString zoMergeText(const QString& Text, const TzoDataTable& Table, int Row)
{
    if (!Text.contains(Open))
        return Text;
    QString Merged;
    Merged.reserve(Text.size());
    Scan(
        Text, [&](QStringView Part) { Merged += Part; },
        [&](const QString& Column) {
            // A table column named "#" wins over the row number; otherwise Row 0 gives "1".
            Merged += Column == RowNumber && Table.ColumnIndex(Column) < 0
                          ? QString::number(Row + 1)
                          : Table.Value(Row, Column);
        });
    return Merged;
}

bool zoFieldTakesData(const TzoField& Field)
{
    return Field.Kind == TzoFieldKind::Text ? !zoPlaceholders(Field.Text).isEmpty()
                                            : !Field.PictureColumn.isEmpty();
}

bool zoTakesData(const TzoPage& Page)
{
    return std::any_of(Page.Fields.cbegin(), Page.Fields.cend(), zoFieldTakesData);
}

void zoCheckColumns(const TzoPage& Page, const TzoDataTable& Table)
{
    for (int Index = 0; Index < Page.Fields.size(); ++Index) {
        const TzoField& Field = Page.Fields.at(Index);
        const QStringList Columns = Field.Kind == TzoFieldKind::Text
                                        ? zoPlaceholders(Field.Text)
                                        : QStringList(Field.PictureColumn);
        // An image field without a column is passed over. The row number is exempt only in texts:
        // a picture column named "#" has to exist in the table.
        for (const QString& Column : Columns)
            if (!(Field.Kind == TzoFieldKind::Image && Column.isEmpty()) &&
                !(Field.Kind == TzoFieldKind::Text && Column == RowNumber) &&
                Table.ColumnIndex(Column) < 0)
                throw EzoError(QStringLiteral("%1 берёт столбец «%2», а в таблице \"%3\" его "
                                              "нет.")
                                   .arg(FieldName(Page, Index), zoPrintable(Column),
                                        zoPrintable(zoNativeName(Table.FileName()))));
    }
}

QString zoMergedPicturePath(const TzoDataTable& Table, int Row, const QString& Column)
{
    const QString Path = Table.Value(Row, Column);
    // Without the test an empty value would resolve to the table's folder itself. A value that is
    // already an absolute path is kept.
    return Path.isEmpty() ? QString() : QDir(Table.Folder()).absoluteFilePath(Path);
}

TzoField zoMergeField(const TzoField& Field, const TzoDataTable& Table, int Row)
{
    TzoField Merged = Field;
    if (Field.Kind == TzoFieldKind::Text) {
        // A text without "{{" is left exactly as it is; a merged one is normalized because table
        // values are now part of it.
        if (Field.Text.contains(Open))
            Merged.Text = zoNormalizeText(zoMergeText(Field.Text, Table, Row));
    } else if (!Field.PictureColumn.isEmpty()) {
        // An empty value gives a null image, which replaces any picture the design itself holds.
        Merged.Picture = MergedPicture(Table, Row, Field.PictureColumn);
    }
    return Merged;
}

TzoPage zoMergePage(const TzoPage& Page, const TzoDataTable& Table, int Row)
{
    TzoPage Merged = Page;
    for (TzoField& Field : Merged.Fields)
        Field = zoMergeField(Field, Table, Row);
    return Merged;
}
