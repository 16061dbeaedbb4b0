/*
 * Turns the program's arguments into one TzoCommandLine: a mode with its settings, or cmUsageError
 * with a message in Russian. zoArguments decodes the raw arguments, and zoParseCommandLine has
 * QCommandLineParser split them, checks which options may stand together, then their values, and
 * fills in the fields of the chosen mode. The first problem ends the parse through UsageError, so
 * a caller gets one message and no half-read settings. The local helpers read row ranges and
 * shards, find a format from a file name and compare outputs with projects. TzoRowSelection::Rows
 * turns a parsed range and shard into row indexes once a table's length is known.
 */
#include "zoCommandLine.h"

#include "zoCover.h"
#include "zoDataTable.h"
#include "zoErrors.h"
#include "zoPlatform.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <tuple>

namespace {

// Held without its dot, so cutting it off a file name removes size() + 1 characters, four for
// ".qdl".
const QString ProjectExt = QStringLiteral("qdl");

// Qt's own options for a window application (QGuiApplication, QApplication, xcb), taken
// so that a start such as "treliocover -style fusion poster.qdl" still opens the poster.
// sync: the options QGuiApplication and QApplication take from the command line.
const char* const QtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "qmljsdebugger"};
// These take no value and must stay apart from the list above: with a value name, "-reverse
// poster.qdl" would swallow the poster as the option's value.
const char* const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// One object per option, used both to register it and to query it, so a name is spelled once. The
// value name has a job beyond display: a non-empty one makes the parser expect a value, and
// ParseError tells flags from value options by it. Where an option has a short and a long name,
// the long one stands last, because error messages print names().constLast() after "--".
struct TOptions
{
    QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")}};
    QCommandLineOption Version{{QStringLiteral("v"), QStringLiteral("version")}};
    // The empty string is the description. It stays empty because zoCommandLineHelp holds the
    // whole help text, written by hand.
    QCommandLineOption Export{
        {QStringLiteral("e"), QStringLiteral("export")}, QString(), QStringLiteral("OUT")};
    QCommandLineOption ExportDir{
        {QStringLiteral("d"), QStringLiteral("export-dir")}, QString(), QStringLiteral("DIR")};
    QCommandLineOption Format{
        {QStringLiteral("f"), QStringLiteral("format")}, QString(), QStringLiteral("F")};
    QCommandLineOption Quality{
        {QStringLiteral("q"), QStringLiteral("quality")}, QString(), QStringLiteral("N")};
    QCommandLineOption Baseline{QStringLiteral("baseline")};
    QCommandLineOption Lossless{QStringLiteral("lossless")};
    QCommandLineOption PdfImages{QStringLiteral("pdf-images"), QString(), QStringLiteral("M")};
    QCommandLineOption PdfMaxDpi{QStringLiteral("pdf-max-dpi"), QString(), QStringLiteral("N")};
    QCommandLineOption PdfTargetDpi{QStringLiteral("pdf-target-dpi"), QString(),
                                    QStringLiteral("N")};
    QCommandLineOption Jobs{
        {QStringLiteral("j"), QStringLiteral("jobs")}, QString(), QStringLiteral("N")};
    QCommandLineOption Merge{
        {QStringLiteral("m"), QStringLiteral("merge")}, QString(), QStringLiteral("CSV")};
    QCommandLineOption Name{QStringLiteral("name"), QString(), QStringLiteral("PATTERN")};
    QCommandLineOption Rows{QStringLiteral("rows"), QString(), QStringLiteral("A-B")};
    QCommandLineOption Shard{QStringLiteral("shard"), QString(), QStringLiteral("K/N")};
};

using TFormatName = TzoExportFormatName;

// Builds a fresh result, so whatever was parsed before the failure is dropped. The parse can
// therefore write a value into its result first and check the range afterwards.
TzoCommandLine UsageError(const QString& Error)
{
    TzoCommandLine Result;
    Result.Mode = TzoCommandLine::cmUsageError;
    Result.Error = Error;
    return Result;
}

// QCommandLineParser's error in Russian. Its own texts are translated only once an
// application object with Qt's translations exists, and there is none yet, so the error is
// worked out again from the arguments.
QString ParseError(const QCommandLineParser& Parser, const QStringList& Arguments,
                   const QList<QCommandLineOption>& Known)
{
    // The parser gives unknown names without their dashes, so they are put back by length: "x" is
    // shown as "-x" and "colour" as "--colour", even if it was typed with one dash.
    const QStringList Unknown = Parser.unknownOptionNames();
    if (!Unknown.isEmpty()) {
        const QString Name = Unknown.first();
        return QStringLiteral("неизвестный параметр «%1%2».")
            .arg(Name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), Name);
    }
    // The option an argument names ("--export", "-e", "--baseline=1"), or none.
    const auto Named = [&Known](const QString& Argument) -> const QCommandLineOption* {
        if (!Argument.startsWith(QLatin1Char('-')))
            return nullptr;
        // Cuts the value off first, then the dashes: "--quality=80" and "-quality" both become
        // "quality". A lone "-" becomes an empty name and matches no option. The pointer returned
        // points into Known, so it holds only as long as that list does.
        QString Name = Argument.section(QLatin1Char('='), 0, 0);
        while (Name.startsWith(QLatin1Char('-')))
            Name.remove(0, 1);
        for (const QCommandLineOption& Option : Known)
            if (Option.names().contains(Name))
                return &Option;
        return nullptr;
    };
    for (const QString& Argument : Arguments.mid(1)) {
        // After "--" the parser takes everything as file names, so "--baseline=1" there is a file
        // and not a mistake.
        if (Argument == QLatin1String("--"))
            break;
        const QCommandLineOption* Option = Named(Argument);
        if (Option && Option->valueName().isEmpty() && Argument.contains(QLatin1Char('=')))
            return QStringLiteral("параметр «%1» не принимает значения.")
                .arg(Argument.section(QLatin1Char('='), 0, 0));
    }
    // Any other value error is an option that takes one, given last.
    const QString Last = Arguments.value(Arguments.size() - 1);
    // An option that takes a value uses up the next argument whatever it is, so the value can be
    // missing only at the very end, as in "poster.qdl --export". For an empty list value() yields
    // an empty string, which names no option.
    if (Named(Last) && !Last.contains(QLatin1Char('=')))
        return QStringLiteral("после параметра «%1» нужно значение.").arg(Last);
    // Reached when neither the unknown names nor the two value cases explain the failure; the
    // parser's own text is then the only one left.
    return Parser.errorText();
}

// The format an output file's name asks for, or none.
const TFormatName* FormatOfName(const QString& FileName)
{
    // The suffix is what follows the last dot of the file name alone: "out.d/cover" has none, and
    // "cover.v2.png" gives "png". It works for a merge's name pattern too, so "{{isbn}}.png" also
    // asks for png.
    const QString Suffix = QFileInfo(FileName).suffix();
    return Suffix.isEmpty() ? nullptr : zoFindExportFormat(Suffix);
}

// An output that is a project of this run (under any name) would destroy it, and two outputs
// that are one file would leave only the later page: either refuses the run before anything
// is written. Empty when the outputs are all distinct files.
QString OverwriteError(const QVector<TzoExportJob>& Jobs)
{
    // All projects are gathered before any output is looked at, because the output of the first
    // job may be the project of the third. A project given twice is no error here; it simply takes
    // one entry.
    QHash<QString, QString> Projects;
    for (const TzoExportJob& Job : Jobs)
        Projects.insert(zoFileIdentity(Job.Project), Job.Project);
    QSet<QString> Written;
    for (const TzoExportJob& Job : Jobs) {
        // Compared by identity and not by spelling, so that two ways of writing one path count as
        // the same file. The messages still show the path as the user gave it.
        const QString Identity = zoFileIdentity(Job.Output);
        const auto Project = Projects.constFind(Identity);
        if (Project != Projects.constEnd())
            return QStringLiteral("файл вывода «%1» - это файл проекта «%2»; страница записалась "
                                  "бы поверх проекта.")
                .arg(QDir::toNativeSeparators(Job.Output), QDir::toNativeSeparators(*Project));
        if (Written.contains(Identity))
            return QStringLiteral("в файл «%1» пишут два проекта.")
                .arg(QDir::toNativeSeparators(Job.Output));
        Written.insert(Identity);
    }
    return QString();
}

// "A-B", "A" or "A-", rows from 1; false for anything else.
bool ParseRows(const QString& Text, TzoRowSelection& Rows)
{
    // "2-5" splits into two parts and "7" into one. "-5" has an empty first part, which fails as a
    // number, and "1-2-3" has one part too many. On false, Rows may already hold part of the new
    // values, so the caller must discard it.
    const QStringList Parts = Text.split(QLatin1Char('-'));
    if (Parts.size() > 2)
        return false;
    bool IsNumber = false;
    Rows.First = Parts.first().toInt(&IsNumber);
    if (!IsNumber || Rows.First < 1)
        return false;
    Rows.Last = Rows.First;
    if (Parts.size() == 2) {
        if (Parts.last().isEmpty()) {
            // Zero is how Rows() is told to run to the end of the table. It can't come from a
            // typed number: "7-0" fails the check below, since First is at least 1.
            Rows.Last = 0;
            return true;
        }
        Rows.Last = Parts.last().toInt(&IsNumber);
        if (!IsNumber || Rows.Last < Rows.First)
            return false;
    }
    return true;
}

// "K/N" with 1 <= K <= N.
bool ParseShard(const QString& Text, TzoRowSelection& Rows)
{
    const QStringList Parts = Text.split(QLatin1Char('/'));
    if (Parts.size() != 2)
        return false;
    bool ShardOk = false, CountOk = false;
    Rows.Shard = Parts.first().toInt(&ShardOk);
    Rows.ShardCount = Parts.last().toInt(&CountOk);
    // 1 <= K <= N also proves that N is at least 1, so the remainder in Rows() never divides by
    // zero for a parsed shard.
    return ShardOk && CountOk && Rows.Shard >= 1 && Rows.Shard <= Rows.ShardCount;
}

} // namespace

// Rows 4 to 12 with shard 2 of 5: the shard owns rows 2, 7, 12 and so on, the first of them inside
// the range is 7, and the result is the indexes 6 and 11. The shard is counted from the table's
// first row, not from First, so the same K/N picks the same rows whatever range is asked for.
QVector<int> TzoRowSelection::Rows(int RowCount) const
{
    QVector<int> Chosen;
    // The fields are public and can be set without the parsers above, so bad values give an empty
    // choice here instead of a division by zero.
    if (First < 1 || Shard < 1 || ShardCount < 1)
        return Chosen;
    // In 64 bits: a row plus a step of up to INT_MAX passes the end of an int.
    const qint64 End = Last > 0 ? qMin<qint64>(Last, RowCount) : RowCount;
    // The first row of the range that belongs to the shard.
    qint64 Row = First;
    // How far Row lies past the last row of its shard. The remainder of a negative number is
    // negative in C++, hence the second step: for row 1 and shard 3 of 5, -2 becomes 3, and Row
    // moves on by 5 - 3 to row 3.
    const qint64 Offset = ((Row - Shard) % ShardCount + ShardCount) % ShardCount;
    if (Offset != 0)
        Row += ShardCount - Offset;
    // A range that starts past the end of the table gives no rows. Row never exceeds RowCount
    // inside the loop, so the cast back to int loses nothing.
    for (; Row <= End; Row += ShardCount)
        Chosen.append(int(Row - 1));
    return Chosen;
}

// Decodes each argument as Qt decodes file names, so that a path typed with non-Latin letters
// leads to the file it names. The program's own name stays at index 0, where the parser and
// ParseError expect it.
QStringList zoArguments(int Argc, char* Argv[])
{
    QStringList Arguments;
    for (int Index = 0; Index < Argc; ++Index)
        Arguments << QFile::decodeName(Argv[Index]);
    return Arguments;
}

// The order of the checks decides which message wins. A malformed line fails even with --help on
// it, but --help and --version come before every rule about combinations, so "--help --export
// a.png" without a project still shows the help. The mode is set last, once nothing more can fail.
TzoCommandLine zoParseCommandLine(const QStringList& Arguments)
{
    const TOptions Options;
    QCommandLineParser Parser;
    // "-platform" is one option, as Qt reads it, not the letters p, l, a...
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<QCommandLineOption> Known{
        Options.Help,    Options.Version,  Options.Export,   Options.ExportDir, Options.Format,
        Options.Quality, Options.Baseline, Options.Lossless, Options.Jobs,      Options.Merge,
        Options.Name,    Options.Rows,     Options.Shard};
    Known << Options.PdfImages << Options.PdfMaxDpi << Options.PdfTargetDpi;
    // Registered only so that the parser accepts them and takes their values out of the list of
    // files; nothing below reads them.
    for (const char* Name : QtValueOptions) {
        Known << QCommandLineOption(QString::fromLatin1(Name), QString(), QStringLiteral("value"));
        Known.last().setFlags(QCommandLineOption::HiddenFromHelp);
    }
    for (const char* Name : QtFlagOptions) {
        Known << QCommandLineOption(QString::fromLatin1(Name));
        Known.last().setFlags(QCommandLineOption::HiddenFromHelp);
    }
    Parser.addOptions(Known);
    // parse() only reports a failure. process() would print its own message and end the program,
    // and it needs an application object.
    if (!Parser.parse(Arguments))
        return UsageError(ParseError(Parser, Arguments, Known));

    TzoCommandLine Result;
    if (Parser.isSet(Options.Help)) {
        Result.Mode = TzoCommandLine::cmHelp;
        return Result;
    }
    if (Parser.isSet(Options.Version)) {
        Result.Mode = TzoCommandLine::cmVersion;
        return Result;
    }

    // The parser keeps the file names apart from the options but in their order, so "-e a.png
    // x.qdl -e b.png y.qdl" gives x.qdl and y.qdl here, to be matched with a.png and b.png by
    // index.
    const QStringList Files = Parser.positionalArguments();
    const bool ToFiles = Parser.isSet(Options.Export);
    const bool ToFolder = Parser.isSet(Options.ExportDir);
    const bool Merging = Parser.isSet(Options.Merge);
    // Options that would have no effect are refused rather than ignored, so that a forgotten
    // --merge doesn't go unnoticed.
    if (!Merging)
        for (const QCommandLineOption* Option : {&Options.Name, &Options.Rows, &Options.Shard})
            if (Parser.isSet(*Option))
                return UsageError(QStringLiteral("параметр «--%1» действует только вместе с "
                                                 "--merge.")
                                      .arg(Option->names().constLast()));
    // Past this check --merge implies --export-dir, so the window branch below never sees a merge.
    if (Merging && !ToFolder)
        return UsageError(QStringLiteral("с --merge нужна папка для обложек: --export-dir."));
    // Neither output option is given, so this is a start of the editor. Result keeps its default
    // mode, cmWindow.
    if (!ToFiles && !ToFolder) {
        for (const QCommandLineOption* Option :
             {&Options.Format, &Options.Quality, &Options.Baseline, &Options.Lossless,
              &Options.Jobs, &Options.PdfImages, &Options.PdfMaxDpi, &Options.PdfTargetDpi})
            if (Parser.isSet(*Option))
                return UsageError(QStringLiteral("параметр «--%1» действует только вместе с "
                                                 "--export или --export-dir.")
                                      .arg(Option->names().constLast()));
        if (Files.size() > 1)
            return UsageError(QStringLiteral("редактор открывает один проект; для нескольких "
                                             "файлов есть --export-dir."));
        // Made absolute while the working directory is still the one the user typed the path in.
        // With no file Project stays empty.
        if (!Files.isEmpty())
            Result.Project = QFileInfo(Files.first()).absoluteFilePath();
        return Result;
    }

    // From here on exactly one of the two is set, which is why the last branch of this function
    // can take "not --export" to mean --export-dir.
    if (ToFiles && ToFolder)
        return UsageError(
            QStringLiteral("параметры --export и --export-dir нельзя указывать вместе."));
    if (Files.isEmpty())
        return UsageError(QStringLiteral("не указан файл проекта для экспорта."));
    // Finds arguments given as "", such as an unset variable in a script; QString compares null
    // and empty strings as equal.
    if (Files.contains(QString()))
        return UsageError(QStringLiteral("пустое имя файла проекта."));

    // Null means that --format was not given. Each branch below then decides whether a file name
    // can supply the format instead.
    const TFormatName* Named = nullptr;
    if (Parser.isSet(Options.Format)) {
        Named = zoFindExportFormat(Parser.value(Options.Format));
        if (!Named)
            return UsageError(
                QStringLiteral("неизвестный формат «%1»: допустимы bmp, jpg, png, webp и pdf.")
                    .arg(Parser.value(Options.Format)));
    }

    if (Parser.isSet(Options.Quality)) {
        bool IsNumber = false;
        // toInt accepts the text only if all of it is a number, so "80%" is refused just as "0"
        // and "101" are.
        const int Quality = Parser.value(Options.Quality).toInt(&IsNumber);
        if (!IsNumber || Quality < 1 || Quality > 100)
            return UsageError(QStringLiteral("качество JPEG «%1» должно быть целым числом от 1 "
                                             "до 100.")
                                  .arg(Parser.value(Options.Quality)));
        // Stored for both formats, since one run of --export may write a JPEG and a WebP file.
        Result.Jpeg.Quality = Quality;
        Result.Webp.Quality = Quality;
    }
    Result.Jpeg.Progressive = !Parser.isSet(Options.Baseline);
    Result.Webp.Lossless = Parser.isSet(Options.Lossless);

    if (Parser.isSet(Options.PdfImages)) {
        // Lower-cased for the comparison only; the error message quotes the value as typed.
        const QString Mode = Parser.value(Options.PdfImages).toLower();
        if (Mode == QLatin1String("auto"))
            Result.Pdf.Images = TzoPdfImages::Auto;
        else if (Mode == QLatin1String("jpeg"))
            Result.Pdf.Images = TzoPdfImages::Jpeg;
        else if (Mode == QLatin1String("lossless"))
            Result.Pdf.Images = TzoPdfImages::Lossless;
        else
            return UsageError(QStringLiteral("неизвестный режим изображений PDF «%1»: допустимы "
                                             "auto, jpeg и lossless.")
                                  .arg(Parser.value(Options.PdfImages)));
    }
    // Each entry holds an option, the field it fills and the lowest value allowed. The limit on
    // resolution may be 0, which turns reduction off, but the target may not, as an image can't be
    // reduced to 0 dpi. The tuples hold pointers, so the const reference doesn't stop the loop
    // from writing through Into. An option not given leaves its field at the default.
    for (const auto& [Option, Into, Least] :
         {std::tuple(&Options.PdfMaxDpi, &Result.Pdf.MaxDpi, 0),
          std::tuple(&Options.PdfTargetDpi, &Result.Pdf.TargetDpi, 1)}) {
        if (!Parser.isSet(*Option))
            continue;
        bool IsNumber = false;
        *Into = Parser.value(*Option).toInt(&IsNumber);
        if (!IsNumber || *Into < Least || *Into > zoMaxDpi)
            return UsageError(QStringLiteral("разрешение «%1» для --%2 должно быть целым числом "
                                             "от %3 до %4.")
                                  .arg(Parser.value(*Option), Option->names().constLast())
                                  .arg(Least)
                                  .arg(zoMaxDpi));
    }

    // Without --jobs Threads stays 0, meaning one for each core. A typed 0 is refused, so that
    // choice is made by leaving the option out.
    if (Parser.isSet(Options.Jobs)) {
        bool IsNumber = false;
        Result.Threads = Parser.value(Options.Jobs).toInt(&IsNumber);
        if (!IsNumber || Result.Threads < 1 || Result.Threads > 1024)
            return UsageError(QStringLiteral("число заданий «%1» должно быть целым числом от 1 "
                                             "до 1024.")
                                  .arg(Parser.value(Options.Jobs)));
    }

    // The file names of a merge depend on the table's rows, which aren't read here. This branch
    // therefore records the table, the pattern and the row choice, leaves Jobs empty and returns
    // on its own.
    if (Merging) {
        if (ToFiles)
            return UsageError(
                QStringLiteral("параметры --merge и --export нельзя указывать вместе."));
        if (Files.size() != 1)
            return UsageError(QStringLiteral("с --merge нужен ровно один файл проекта, а их %1.")
                                  .arg(Files.size()));
        Result.Table = Parser.value(Options.Merge);
        if (Result.Table.isEmpty())
            return UsageError(QStringLiteral("пустое имя таблицы после --merge."));
        Result.OutputFolder = Parser.value(Options.ExportDir);
        if (Result.OutputFolder.isEmpty())
            return UsageError(QStringLiteral("пустое имя папки после --export-dir."));
        // --rows sets First and Last, --shard sets Shard and ShardCount. They fill separate fields
        // of one selection, so both can be given together.
        if (Parser.isSet(Options.Rows) && !ParseRows(Parser.value(Options.Rows), Result.Rows))
            return UsageError(QStringLiteral("строки «%1» нужно указать как A-B, A или A- "
                                             "(номера с 1, A не больше B).")
                                  .arg(Parser.value(Options.Rows)));
        if (Parser.isSet(Options.Shard) && !ParseShard(Parser.value(Options.Shard), Result.Rows))
            return UsageError(QStringLiteral("часть «%1» нужно указать как K/N, 1 ≤ K ≤ N.")
                                  .arg(Parser.value(Options.Shard)));
        Result.Project = Files.first();
        // Only the project's extension is cut, in any letter case: "Poster.QDL" becomes "Poster",
        // while "poster.v2" stays whole. The folder is dropped too, since the covers go to
        // OutputFolder.
        QString Base = QFileInfo(Result.Project).fileName();
        if (QFileInfo(Base).suffix().compare(ProjectExt, Qt::CaseInsensitive) == 0)
            Base.chop(ProjectExt.size() + 1);
        if (Parser.isSet(Options.Name)) {
            Result.NamePattern = Parser.value(Options.Name);
            if (Result.NamePattern.isEmpty())
                return UsageError(QStringLiteral("пустой шаблон имени после --name."));
            // Checked before the pattern appears in any other message; this one passes it through
            // zoPrintable because it holds such characters.
            if (zoHasControlCharacter(Result.NamePattern))
                return UsageError(QStringLiteral("в шаблоне имени «%1» есть управляющий символ; в "
                                                 "имени файла их быть не может.")
                                      .arg(zoPrintable(Result.NamePattern)));
            // --format wins over the pattern's suffix, and the pattern is kept as written either
            // way.
            if (!Named)
                Named = FormatOfName(Result.NamePattern);
            if (!Named)
                return UsageError(QStringLiteral("формат обложек по шаблону «%1» не определить: "
                                                 "укажите --format bmp, jpg, png, webp или pdf.")
                                      .arg(Result.NamePattern));
        } else {
            // With no pattern to take a suffix from, --format has to supply both the format and
            // the extension: "poster.qdl" with png gives "poster-{{#}}.png", and "a{{b.qdl" gives
            // "a{{{{b-{{#}}.png".
            if (!Named)
                return UsageError(QStringLiteral("с --merge нужен --name с расширением формата "
                                                 "или --format."));
            // "{{{{" keeps a brace pair in the project's name from being read as a column.
            Result.NamePattern = Base.replace(QStringLiteral("{{"), QStringLiteral("{{{{")) +
                                 QStringLiteral("-{{#}}.") + QLatin1String(Named->Suffix);
        }
        // Named can't be null here, because both branches above return when no format was found.
        Result.MergeFormat = Named->Format;
        Result.Mode = TzoCommandLine::cmMerge;
        return Result;
    }

    if (ToFiles) {
        const QStringList Outputs = Parser.values(Options.Export);
        // The i-th output takes the i-th project, so the counts must match before the loop below
        // indexes both lists.
        if (Outputs.size() != Files.size())
            return UsageError(QStringLiteral("на каждый --export OUT нужен свой файл проекта: "
                                             "файлов вывода %1, проектов %2.")
                                  .arg(Outputs.size())
                                  .arg(Files.size()));
        if (Outputs.contains(QString()))
            return UsageError(QStringLiteral("пустое имя файла после --export."));
        for (qsizetype Index = 0; Index < Files.size(); ++Index) {
            // A given --format applies to every output. Without it each name decides for itself,
            // so one run can write a.png and b.pdf.
            const TFormatName* Chosen = Named ? Named : FormatOfName(Outputs.at(Index));
            if (!Chosen)
                return UsageError(QStringLiteral("формат файла «%1» не определить по его имени: "
                                                 "укажите --format bmp, jpg, png, webp или pdf.")
                                      .arg(QDir::toNativeSeparators(Outputs.at(Index))));
            Result.Jobs.append({Files.at(Index), Outputs.at(Index), Chosen->Format});
        }
    } else {
        // A folder has no suffix that could name a format, so here --format is required.
        if (!Named)
            return UsageError(
                QStringLiteral("с --export-dir нужен --format bmp, jpg, png, webp или pdf."));
        // Never empty, since --export-dir is known to be set, so first() below has an element to
        // return.
        const QStringList Folders = Parser.values(Options.ExportDir);
        if (Folders.size() > 1)
            return UsageError(QStringLiteral("параметр --export-dir указан больше одного раза."));
        Result.OutputFolder = Folders.first();
        if (Result.OutputFolder.isEmpty())
            return UsageError(QStringLiteral("пустое имя папки после --export-dir."));
        const QDir Folder(Result.OutputFolder);
        // "a/poster.qdl" with png and the folder "out" becomes "out/poster.png". The project's own
        // folder is lost, so "b/poster.qdl" in the same run gets the same output, and the check
        // after the loop refuses the run.
        for (const QString& File : Files) {
            QString Name = QFileInfo(File).fileName();
            if (QFileInfo(Name).suffix().compare(ProjectExt, Qt::CaseInsensitive) == 0)
                Name.chop(ProjectExt.size() + 1);
            Result.Jobs.append(
                {File, Folder.filePath(Name + QLatin1Char('.') + QLatin1String(Named->Suffix)),
                 Named->Format});
        }
    }

    // Has to wait until every job is known, and serves both ways of exporting.
    const QString Overwrite = OverwriteError(Result.Jobs);
    if (!Overwrite.isEmpty())
        return UsageError(Overwrite);
    Result.Mode = TzoCommandLine::cmExport;
    return Result;
}

// The defaults and ranges in this text are written out by hand, so a change to a setting or an
// option has to be repeated here. Program and the table limit go in with one arg() call, which
// replaces both markers in a single pass, so a "%2" inside the program's name is left alone. The
// limit is shown in whole megabytes, rounded down.
QString zoCommandLineHelp(const QString& Program)
{
    return QStringLiteral(
               "Использование:\n"
               "  %1 [ФАЙЛ.qdl]\n"
               "  %1 --export OUT ФАЙЛ.qdl [--export OUT2 ФАЙЛ2.qdl ...] [параметры]\n"
               "  %1 --export-dir ПАПКА --format F ФАЙЛ.qdl ... [параметры]\n"
               "  %1 --merge ТАБЛИЦА.csv --export-dir ПАПКА [--name ШАБЛОН] ФАЙЛ.qdl\n"
               "\n"
               "Trelio Cover - программа для создания обложки. Без параметров открывает окно "
               "редактора, с файлом проекта - окно с этим проектом. С --export или "
               "--export-dir рисует страницы проектов и записывает их в файлы без окна и без "
               "дисплея.\n"
               "\n"
               "Параметры:\n"
               "  -e, --export OUT      записать страницу проекта в файл OUT; i-й OUT берёт\n"
               "                        i-й файл проекта\n"
               "  -d, --export-dir DIR  записать страницу каждого проекта в папку DIR под\n"
               "                        именем проекта с расширением формата\n"
               "  -f, --format F        формат: bmp, jpg, png, webp или pdf (по умолчанию -\n"
               "                        по расширению OUT)\n"
               "  -q, --quality N       качество JPEG и WebP от 1 до 100 (по умолчанию 90)\n"
               "      --baseline        обычный JPEG вместо прогрессивного\n"
               "      --lossless        WebP без потерь\n"
               "      --pdf-images M    изображения в PDF: auto (фотографии в JPEG, остальное\n"
               "                        без потерь; по умолчанию), jpeg или lossless\n"
               "      --pdf-max-dpi N   уменьшать в PDF изображения с разрешением выше N dpi\n"
               "                        (по умолчанию 450; 0 - не уменьшать)\n"
               "      --pdf-target-dpi N\n"
               "                        до N dpi (по умолчанию 300)\n"
               "  -j, --jobs N          рисовать N страниц одновременно (по умолчанию - по\n"
               "                        числу ядер)\n"
               "  -m, --merge CSV       заполнить проект каждой строкой таблицы CSV: {{столбец}}\n"
               "                        в тексте полей и столбцы изображений; одна обложка на\n"
               "                        строку в папку --export-dir; CSV - обычный файл не\n"
               "                        больше %2 МБ\n"
               "      --name ШАБЛОН     имя файла обложки со столбцами, например {{isbn}}.png;\n"
               "                        {{#}} - номер строки (по умолчанию ПРОЕКТ-{{#}}.F)\n"
               "      --rows A-B        только строки с A по B (с 1; A- - до конца)\n"
               "      --shard K/N       только каждая N-я строка, начиная с K: N машин делят\n"
               "                        одну таблицу без согласования\n"
               "  -h, --help            показать эту справку\n"
               "  -v, --version         показать версию программы\n"
               "\n"
               "Код выхода: 0 - всё записано; 1 - проект или таблица не прочитаны, строка\n"
               "таблицы или файл не записаны; 2 - неверная командная строка.\n")
        .arg(Program, QString::number(zoMaxDataTableBytes / (1024 * 1024)));
}
