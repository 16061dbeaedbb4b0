#include "zoDataTable.h"

#include "zoErrors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csv.h>

#include <memory>

namespace {

// The separator the header line uses most, outside quotes: comma, semicolon or tab, the
// comma on a tie.
unsigned char DetectSeparator(const QByteArray& Bytes)
{
    int Commas = 0, Semicolons = 0, Tabs = 0;
    bool Quoted = false;
    for (const char Char : Bytes) {
        if (Char == '"')
            Quoted = !Quoted;
        else if (Quoted)
            continue;
        else if (Char == '\n' || Char == '\r')
            break;
        else if (Char == ',')
            ++Commas;
        else if (Char == ';')
            ++Semicolons;
        else if (Char == '\t')
            ++Tabs;
    }
    if (Semicolons > Commas && Semicolons >= Tabs)
        return ';';
    if (Tabs > Commas && Tabs > Semicolons)
        return '\t';
    return ',';
}

// libcsv trims spaces and tabs around unquoted fields by default; RFC 4180 keeps them.
int NoSpace(unsigned char)
{
    return 0;
}

struct TReader
{
    QStringList Record;
    QVector<QStringList> Records;

    static void Field(void* Data, size_t Size, void* Self)
    {
        static_cast<TReader*>(Self)->Record
            << QString::fromUtf8(static_cast<const char*>(Data), qsizetype(Size));
    }
    static void End(int, void* Self)
    {
        TReader& Reader = *static_cast<TReader*>(Self);
        Reader.Records.append(std::move(Reader.Record));
        Reader.Record = QStringList();
    }
};

struct TParserFree
{
    void operator()(csv_parser* Parser) const
    {
        csv_free(Parser);
        delete Parser;
    }
};

} // namespace

TzoDataTable::TzoDataTable(const QByteArray& Bytes, const QString& FileName) : FFileName(FileName)
{
    QByteArray Text = Bytes;
    if (Text.startsWith("\xEF\xBB\xBF"))
        Text.remove(0, 3);

    std::unique_ptr<csv_parser, TParserFree> Parser(new csv_parser);
    if (csv_init(Parser.get(), CSV_STRICT | CSV_STRICT_FINI) != 0) {
        delete Parser.release();
        throw std::bad_alloc();
    }
    csv_set_space_func(Parser.get(), NoSpace);
    csv_set_delim(Parser.get(), DetectSeparator(Text));
    TReader Reader;
    const size_t Parsed = csv_parse(Parser.get(), Text.constData(), size_t(Text.size()),
                                    TReader::Field, TReader::End, &Reader);
    const bool Failed = Parsed != size_t(Text.size()) ||
                        csv_fini(Parser.get(), TReader::Field, TReader::End, &Reader) != 0;
    if (Failed) {
        if (csv_error(Parser.get()) == CSV_ENOMEM)
            throw std::bad_alloc();
        // The record being read when the quote went wrong; the header is record 0.
        const int Record = int(Reader.Records.size());
        throw EReadError(QStringLiteral("Таблица \"%1\" повреждена: %2 - кавычка не на своём "
                                        "месте.")
                             .arg(zoNativeName(FileName),
                                  Record == 0 ? QStringLiteral("строка заголовка")
                                              : QStringLiteral("строка %1").arg(Record)));
    }
    if (Reader.Records.isEmpty())
        throw EReadError(QStringLiteral("В таблице \"%1\" нет строки с именами столбцов.")
                             .arg(zoNativeName(FileName)));
    FColumns = Reader.Records.takeFirst();
    FRows = std::move(Reader.Records);
}

QString TzoDataTable::Folder() const
{
    return QFileInfo(FFileName).absolutePath();
}

int TzoDataTable::ColumnIndex(const QString& Name) const
{
    return int(FColumns.indexOf(Name));
}

QString TzoDataTable::Value(int Row, const QString& Column) const
{
    const int Index = ColumnIndex(Column);
    if (Index < 0)
        throw EzoError(QStringLiteral("%1: в таблице \"%2\" нет такого столбца.")
                           .arg(zoDataCellName(Row + 1, Column), zoNativeName(FFileName)));
    const QStringList& Fields = FRows.at(Row);
    if (Index >= Fields.size())
        throw EzoError(QStringLiteral("%1: строка короче заголовка (полей %2 из %3).")
                           .arg(zoDataCellName(Row + 1, Column))
                           .arg(Fields.size())
                           .arg(FColumns.size()));
    return Fields.at(Index);
}

TzoDataTable zoReadDataTable(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть таблицу \"%1\": %2")
                              .arg(zoNativeName(FileName), File.errorString()));
    const QByteArray Bytes = File.readAll();
    if (File.error() != QFileDevice::NoError)
        throw EReadError(QStringLiteral("Не удалось прочитать таблицу \"%1\": %2")
                             .arg(zoNativeName(FileName), File.errorString()));
    return TzoDataTable(Bytes, QFileInfo(FileName).absoluteFilePath());
}

QString zoDataCellName(int Row, const QString& Column)
{
    return QStringLiteral("строка %1, столбец «%2»").arg(Row).arg(Column);
}
