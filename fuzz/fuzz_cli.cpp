// The command line as the program reads it: the input is its arguments, separated by zero
// bytes. It runs in a scratch folder holding a project, a link to it, a hard link, a folder
// and a link to that folder, so that the checks of where outputs land meet real files.
// Whatever the arguments, an export the parser accepts never writes onto one of its
// projects nor twice into one file under the same name; nothing is written here at all.

#include "zoCommandLine.h"
#include "zoFuzzApp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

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
    if (Line.Mode != TzoCommandLine::cmExport)
        return 0;
    QSet<QString> Projects;
    for (const TzoExportJob& Job : Line.Jobs)
        Projects.insert(Resolved(Job.Project));
    QSet<QString> Outputs;
    for (const TzoExportJob& Job : Line.Jobs) {
        const QString Output = Resolved(Job.Output);
        if (Job.Output.isEmpty() || Projects.contains(Output) || Outputs.contains(Output))
            std::abort();
        Outputs.insert(Output);
    }
    return 0;
}
