// The command line as the program reads it: the input is its arguments, separated by zero
// bytes. It runs in a scratch folder holding a project, a link to it, a hard link, a folder
// and a link to that folder, so that the checks of where outputs land meet real files.
// Whatever the arguments, an export the parser accepts never writes onto one of its
// projects nor twice into one file under the same name, and a merge's rows are those its
// --rows and --shard say, in order, for tables of any size; nothing is written here at all.

#include "zoCommandLine.h"
#include "zoFuzzApp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

QTemporaryDir& Scratch()
{
    static QTemporaryDir Dir;
    return Dir;
}

QString Resolved(const QString& Name)
{
    const QFileInfo Info(Name);
    const QString Canonical = Info.canonicalFilePath();
    return Canonical.isEmpty() ? QDir::cleanPath(Info.absoluteFilePath()) : Canonical;
}

// An output named as a folder ("x/", "x/.", "..") is never written as a file: the program's
// write into it fails, and what it names stays as it was.
bool NamesAFolder(const QString& Output)
{
    const QString Last = Output.section(QLatin1Char('/'), -1);
    return Last.isEmpty() || Last == QLatin1String(".") || Last == QLatin1String("..");
}

// The rows Selection takes of a table of Count rows, checked against what they must be:
// ascending, within the range and the table, each of the shard, and as many as there are.
void CheckRows(const TzoRowSelection& Selection)
{
    if (Selection.First < 1 || (Selection.Last != 0 && Selection.Last < Selection.First) ||
        Selection.Shard < 1 || Selection.Shard > Selection.ShardCount)
        std::abort();
    for (const int Count : {0, 1, 2, 3, 7, 64, 1000, INT_MAX - 1, INT_MAX}) {
        const qint64 First = Selection.First;
        const qint64 End = Selection.Last > 0 ? qMin<qint64>(Selection.Last, Count) : Count;
        const qint64 Step = Selection.ShardCount;
        const qint64 Start = First + ((Selection.Shard - First) % Step + Step) % Step;
        const qint64 Expected = Start > End ? 0 : (End - Start) / Step + 1;
        // A selection too large to list here; the arithmetic is that of the small ones.
        if (Expected > 100000)
            continue;
        const QVector<int> Rows = Selection.Rows(Count);
        if (Rows.size() != Expected)
            std::abort();
        qint64 Previous = -1;
        for (const int Row : Rows) {
            const qint64 Number = qint64(Row) + 1;
            if (Row <= Previous || Number < First || Number > End ||
                (Number - Selection.Shard) % Step != 0)
                std::abort();
            Previous = Row;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zoStartFuzzApp(true);
    const QDir Dir(Scratch().path());
    QFile Project(Dir.filePath(QStringLiteral("a.qdl")));
    if (!Scratch().isValid() || !Project.open(QIODevice::WriteOnly) || !Dir.mkdir("out") ||
        !QFile::link(QStringLiteral("a.qdl"), Dir.filePath(QStringLiteral("l.png"))) ||
        !QFile::link(QStringLiteral("out"), Dir.filePath(QStringLiteral("o"))) ||
        ::link(QFile::encodeName(Dir.filePath(QStringLiteral("a.qdl"))).constData(),
               QFile::encodeName(Dir.filePath(QStringLiteral("h.png"))).constData()) != 0 ||
        !QDir::setCurrent(Dir.path())) {
        std::fprintf(stderr, "fuzz_cli: cannot prepare the scratch folder\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    QStringList Arguments{QStringLiteral("treliocover")};
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    for (const QByteArray& Part : Bytes.split('\0'))
        Arguments << QFile::decodeName(Part);
    const TzoCommandLine Line = zoParseCommandLine(Arguments);
    if (Line.Mode == TzoCommandLine::cmUsageError && Line.Error.isEmpty())
        std::abort();
    if (Line.Mode == TzoCommandLine::cmMerge) {
        // --name is refused with a control character; only a project's own name brings one
        // into the pattern made without it (and each row then fails on its name).
        const auto Control = [](const QString& Text) {
            return std::any_of(Text.cbegin(), Text.cend(),
                               [](QChar Char) { return Char.category() == QChar::Other_Control; });
        };
        if (Control(Line.NamePattern) && !Control(Line.Project))
            std::abort();
        CheckRows(Line.Rows);
        return 0;
    }
    if (Line.Mode != TzoCommandLine::cmExport)
        return 0;
    QSet<QString> Projects;
    for (const TzoExportJob& Job : Line.Jobs)
        Projects.insert(Resolved(Job.Project));
    QSet<QString> Outputs;
    for (const TzoExportJob& Job : Line.Jobs) {
        if (Job.Output.isEmpty())
            std::abort();
        if (NamesAFolder(Job.Output))
            continue;
        const QString Output = Resolved(Job.Output);
        if (Projects.contains(Output) || Outputs.contains(Output))
            std::abort();
        Outputs.insert(Output);
    }
    return 0;
}
