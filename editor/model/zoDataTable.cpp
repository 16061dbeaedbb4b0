/*
 * Turns the bytes of a CSV file into a compact table and hands out its cells by row and column
 * name. zoReadDataTable checks and reads the file within the size limit, then passes the bytes to
 * the TzoDataTable constructor, which picks the separator and runs libcsv over them. The callbacks
 * in TReader append field bytes and offsets straight to the table's own members. Row and Value
 * later cut fields out by those offsets and decode them from UTF-8 on each call.
 */
#include "zoDataTable.h"

#include "zoErrors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csv.h>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

QString TooLarge(const QString& FileName)
{
    return QStringLiteral("Таблица \"%1\" больше %2 МБ; таблицу такого размера разбейте на "
                          "несколько.")
        .arg(zoPrintable(zoNativeName(FileName)))
        .arg(zoMaxDataTableBytes / (1024 * 1024));
}

// The separator the header line uses most, outside quotes: comma, semicolon or tab, the
// comma on a tie.
unsigned char DetectSeparator(QByteArrayView Bytes)
{
    // For the header a;"b,c";d this counts two semicolons and no comma, as the quoted comma is
    // passed over. A doubled quote inside quotes flips the state twice and so leaves it unchanged.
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
    // A semicolon also wins a tie with the tab: 2 semicolons, 2 tabs and 1 comma give the
    // semicolon.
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

// Fills a table: the first record is the header, every later one goes into its bytes.
struct TReader
{
    QStringList& Columns;
    QByteArray& Text;
    std::vector<quint32>& FieldStarts;
    std::vector<quint32>& RowStarts;
    bool InHeader = true;
    // Finished records, the header included, so while data row N (from 1) is being read this holds
    // N. It is no line number in the file: empty lines are not counted and a quoted field may span
    // several.
    int Records = 0;

    static void Field(void* Data, size_t Size, void* Self)
    {
        TReader& Reader = *static_cast<TReader*>(Self);
        if (Reader.InHeader) {
            Reader.Columns << QString::fromUtf8(static_cast<const char*>(Data), qsizetype(Size));
            return;
        }
        Reader.Text.append(static_cast<const char*>(Data), qsizetype(Size));
        // Stores the field's end, which is also the next field's start; the leading 0 comes from
        // the member's initialiser. The fields "ab", "" and "c" give 0, 2, 2, 3.
        Reader.FieldStarts.push_back(quint32(Reader.Text.size()));
    }
    static void End(int, void* Self)
    {
        TReader& Reader = *static_cast<TReader*>(Self);
        ++Reader.Records;
        if (Reader.InHeader)
            Reader.InHeader = false;
        else
            Reader.RowStarts.push_back(quint32(Reader.FieldStarts.size() - 1));
    }
};

// csv_free releases only the buffers libcsv allocated; the structure itself came from new.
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
    if (Bytes.size() > zoMaxDataTableBytes)
        throw EReadError(TooLarge(FileName));
    // The offsets below are 32-bit: the limit keeps every one of them in range.
    static_assert(zoMaxDataTableBytes < 0x7FFFFFFF / 2, "field offsets are 32-bit");
    // Left in, the mark would become part of the first column's name, or stand before its opening
    // quote.
    const qsizetype Skip = Bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const char* const Text = Bytes.constData() + Skip;
    const size_t Size = size_t(Bytes.size() - Skip);

    std::unique_ptr<csv_parser, TParserFree> Parser(new csv_parser);
    // The strict flags make a misplaced quote fail in csv_parse and a quote still open at the end
    // fail in csv_fini. On failure release() goes round TParserFree, which would call csv_free on
    // a parser that was not set up.
    if (csv_init(Parser.get(), CSV_STRICT | CSV_STRICT_FINI) != 0) {
        delete Parser.release();
        throw std::bad_alloc();
    }
    csv_set_space_func(Parser.get(), NoSpace);
    csv_set_delim(Parser.get(), DetectSeparator(QByteArrayView(Text, qsizetype(Size))));
    FText.reserve(qsizetype(Size));
    TReader Reader{FColumns, FText, FFieldStarts, FRowStarts};
    const size_t Parsed =
        csv_parse(Parser.get(), Text, Size, TReader::Field, TReader::End, &Reader);
    // csv_fini delivers a last record that has no line break after it, and runs only when
    // csv_parse took every byte.
    const bool Failed =
        Parsed != Size || csv_fini(Parser.get(), TReader::Field, TReader::End, &Reader) != 0;
    if (Failed) {
        if (csv_error(Parser.get()) == CSV_ENOMEM)
            throw std::bad_alloc();
        // The record being read when the quote went wrong; the header is record 0.
        const int Record = Reader.Records;
        throw EReadError(QStringLiteral("Таблица \"%1\" повреждена: %2 - кавычка не на своём "
                                        "месте.")
                             .arg(zoPrintable(zoNativeName(FileName)),
                                  Record == 0 ? QStringLiteral("строка заголовка")
                                              : QStringLiteral("строка %1").arg(Record)));
    }
    // Reached by an empty file or one of nothing but line breaks.
    if (Reader.Records == 0)
        throw EReadError(QStringLiteral("В таблице \"%1\" нет строки с именами столбцов.")
                             .arg(zoPrintable(zoNativeName(FileName))));
    FText.squeeze();
    FFieldStarts.shrink_to_fit();
    FRowStarts.shrink_to_fit();
}

// Index counts fields through the whole table, not within a row. The closing offset lets the last
// field be read like the others.
QString TzoDataTable::Field(qsizetype Index) const
{
    const quint32 From = FFieldStarts.at(size_t(Index));
    return QString::fromUtf8(FText.constData() + From,
                             qsizetype(FFieldStarts.at(size_t(Index) + 1) - From));
}

QStringList TzoDataTable::Row(int Row) const
{
    QStringList Fields;
    const quint32 First = FRowStarts.at(size_t(Row));
    const quint32 End = FRowStarts.at(size_t(Row) + 1);
    Fields.reserve(qsizetype(End - First));
    for (quint32 Index = First; Index < End; ++Index)
        Fields << Field(Index);
    return Fields;
}

QString TzoDataTable::Folder() const
{
    return QFileInfo(FFileName).absolutePath();
}

// The match is exact, case included; of columns with the same name the first is found.
int TzoDataTable::ColumnIndex(const QString& Name) const
{
    return int(FColumns.indexOf(Name));
}

// An empty field that is present gives an empty string, not an error. With three columns and a row
// of two fields, index 2 is refused as 2 fields of 3.
QString TzoDataTable::Value(int Row, const QString& Column) const
{
    const int Index = ColumnIndex(Column);
    if (Index < 0)
        throw EzoError(
            QStringLiteral("%1: в таблице \"%2\" нет такого столбца.")
                .arg(zoDataCellName(Row + 1, Column), zoPrintable(zoNativeName(FFileName))));
    const int Fields = FieldCount(Row);
    if (Index >= Fields)
        throw EzoError(QStringLiteral("%1: строка короче заголовка (полей %2 из %3).")
                           .arg(zoDataCellName(Row + 1, Column))
                           .arg(Fields)
                           .arg(FColumns.size()));
    return Field(FRowStarts.at(size_t(Row)) + Index);
}

TzoDataTable zoReadDataTable(const QString& FileName)
{
    const QString Shown = zoPrintable(zoNativeName(FileName));
    // The error code is a parameter so that errno is read before building the text can change it.
    const auto Failure = [&](const char* What, int Error) {
        return QStringLiteral("Не удалось %1 таблицу \"%2\": %3")
            .arg(QString::fromUtf8(What), Shown, zoSystemErrorText(Error));
    };
    // Not blocking: a pipe with no writer would wait here; it is refused below instead.
    const int File =
        ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (File < 0)
        throw EFOpenError(Failure("открыть", errno));
    const std::unique_ptr<int, void (*)(int*)> Closer(new int(File), [](int* Handle) {
        ::close(*Handle);
        delete Handle;
    });
    // Asked of the open descriptor, so the checks concern the very file that is read, even if the
    // name is replaced meanwhile.
    struct stat Status;
    if (::fstat(File, &Status) != 0)
        throw EFOpenError(Failure("открыть", errno));
    // A device or a pipe may never end (/dev/zero), a folder holds no table.
    if (!S_ISREG(Status.st_mode))
        throw EFOpenError(QStringLiteral("Таблица \"%1\" - не обычный файл (%2); таблицу читают "
                                         "только из файла.")
                              .arg(Shown, S_ISDIR(Status.st_mode) ? QStringLiteral("папка")
                                                                  : QStringLiteral("устройство "
                                                                                   "или канал")));
    if (Status.st_size > zoMaxDataTableBytes)
        throw EReadError(TooLarge(FileName));
    // Up to one byte past the limit, so that a file that grew since is still caught.
    QByteArray Bytes(qsizetype(Status.st_size) + 1, Qt::Uninitialized);
    // Bytes filled so far. An unchanged file of 100 bytes gets a buffer of 101, so the read that
    // reports the end needs no growth.
    qsizetype Read = 0;
    for (;;) {
        if (Read == Bytes.size()) {
            if (Read > zoMaxDataTableBytes)
                throw EReadError(TooLarge(FileName));
            // Growth stops at one byte past the limit, and a buffer full at that size was refused
            // just above. So read is not asked for 0 bytes, whose result of 0 would pass for the
            // end of the file.
            Bytes.resize(qMin<qsizetype>(Read * 2 + 4096, zoMaxDataTableBytes + 1));
        }
        const ssize_t Got = ::read(File, Bytes.data() + Read, size_t(Bytes.size() - Read));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw EReadError(Failure("прочитать", errno));
        if (Got == 0)
            break;
        Read += Got;
    }
    if (Read > zoMaxDataTableBytes)
        throw EReadError(TooLarge(FileName));
    Bytes.truncate(Read);
    // Made absolute now, so that a later change of the current directory does not move Folder.
    return TzoDataTable(Bytes, QFileInfo(FileName).absoluteFilePath());
}

QString zoDataCellName(int Row, const QString& Column)
{
    // Column is put in last, so a "%1" within its name stays as it is.
    return QStringLiteral("строка %1, столбец «%2»").arg(Row).arg(zoPrintable(Column));
}
