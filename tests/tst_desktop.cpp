// The editor on a Linux desktop: the menu entry and the project file type as the desktop's
// own tools read them, the icon's sizes, and the Debian package CPack builds from them.

#include "zoDesktop.h"
#include "zoProjectFile.h"
#include "zoVersion.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The folder named by the compile definition TRELIO_DESKTOP_SOURCE. The tests compare what is
// built into the program and packed into the package with the files in it.
const QString SourceFolder = QStringLiteral(TRELIO_DESKTOP_SOURCE);

// The outcome of one Run. ExitCode stays -1 when the program is missing, does not finish or
// crashes, so a comparison with 0 fails in those cases too, and for the first two Err holds the
// reason.
struct TRun
{
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs Program, which the test needs: its absence fails the test, as make test installs it.
TRun Run(const QString& Program, const QStringList& Arguments)
{
    TRun Result;
    // A bare name is looked up in PATH, while an absolute path, such as that of the unpacked
    // editor, is accepted as it is if it is executable.
    const QString Path = QStandardPaths::findExecutable(Program);
    if (Path.isEmpty()) {
        Result.Err = Program + QStringLiteral(" is not installed");
        return Result;
    }
    QProcess Process;
    Process.start(Path, Arguments);
    // The limit is in milliseconds, so five minutes, long enough for CPack to build a package. The
    // wait also returns false when the process could not start. The second wait, after kill, lets
    // the process end before its QProcess is destroyed.
    if (!Process.waitForFinished(300000)) {
        Process.kill();
        Process.waitForFinished();
        Result.Err = Program + QStringLiteral(" did not finish");
        return Result;
    }
    // An exit code means something only after a normal exit. After a crash the -1 from TRun stays,
    // and the output read below is still passed on.
    if (Process.exitStatus() == QProcess::NormalExit)
        Result.ExitCode = Process.exitCode();
    Result.Out = QString::fromLocal8Bit(Process.readAllStandardOutput());
    Result.Err = QString::fromLocal8Bit(Process.readAllStandardError());
    return Result;
}

// Gives an empty array both for an empty file and for one that cannot be opened. It takes Qt
// resource paths as well as paths on disk.
QByteArray FileBytes(const QString& FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The first bytes of a project file with the given signature ("QDL01", "QDL02").
QByteArray ProjectBytes(const char* Signature)
{
    TzoPage Page;
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    zoWriteProject(Buffer, Page);
    QByteArray Bytes = Buffer.data();
    // Of Signature only the fifth character, the digit, is used; the rest comes from
    // zoWriteProject. Signature characters take two bytes each in the file, so index 4 lands at
    // byte 8 (4 × 2). Signature therefore needs at least five characters.
    Bytes[8] = Signature[4];
    return Bytes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. The tests
// share two things: the MIME folder that initTestCase fills, and the package that the first caller
// of Package() has built. Tests that need installed files each unpack that package into a
// temporary folder of their own.
class tst_desktop : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by its name before the other slots, and a failure in it keeps the tests
    // from running.
    void initTestCase();

    void menuEntryIsValid();
    void iconSizes();
    // Paired by its name with mimeTypeNamesProjects, which runs once for each row added here.
    void mimeTypeNamesProjects_data();
    void mimeTypeNamesProjects();
    void packageHoldsEditorAndDesktopFiles();
    void packagedEditorIsHardened();
    void packagePassesDebianChecks();

private:
    // The package CPack builds from this build, made once; empty when that failed.
    QString Package();

    QTemporaryDir FData; // an XDG data folder holding only the project file type
    // CPack writes here. The folder is deleted with the test object, so the package lasts for the
    // whole run.
    QTemporaryDir FPackageDir;
    // Empty until CPack has succeeded once. It holds the expected path even if no file is there,
    // so callers check that the file exists.
    QString FPackage;
};

void tst_desktop::initTestCase()
{
    // Before anything looks at MIME types: this process finds the type only in FData.
    QVERIFY(FData.isValid());
    // update-mime-database is given the mime folder, reads the XML files in its packages subfolder
    // and writes its cache beside that.
    const QString Packages = FData.filePath(QStringLiteral("mime/packages"));
    QVERIFY(QDir().mkpath(Packages));
    QVERIFY(QFile::copy(SourceFolder + QStringLiteral("/treliocover.xml"),
                        Packages + QStringLiteral("/treliocover.xml")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(FData.path()));
    // The desktop's own tool builds its cache from the XML and warns about what it rejects.
    const TRun Update =
        Run(QStringLiteral("update-mime-database"), {FData.filePath(QStringLiteral("mime"))});
    QCOMPARE(Update.ExitCode, 0);
    // A warning need not change the exit code, so the error output has to be empty as well.
    QVERIFY2(Update.Err.isEmpty(), qPrintable(Update.Err));
}

void tst_desktop::menuEntryIsValid()
{
    const QString Entry = SourceFolder + QStringLiteral("/treliocover.desktop");
    const TRun Validate = Run(QStringLiteral("desktop-file-validate"), {Entry});
    QCOMPARE(Validate.ExitCode, 0);
    // The validator can print warnings or hints and still exit with 0, so anything it prints fails
    // the test.
    QVERIFY2(Validate.Out.isEmpty() && Validate.Err.isEmpty(),
             qPrintable(Validate.Out + Validate.Err));
    const QString Text = QString::fromUtf8(FileBytes(Entry));
    // Whole lines are compared, so a longer value does not pass. The MimeType line must therefore
    // list the project type and no other, with its closing semicolon. %f stands for a single file
    // in the desktop entry format.
    for (const QString& Line :
         {QStringLiteral("Exec=treliocover %f"), QStringLiteral("Icon=") + zoDesktopName(),
          QStringLiteral("MimeType=") + zoProjectMimeType() + QLatin1Char(';')})
        QVERIFY2(Text.split(QLatin1Char('\n')).contains(Line), qPrintable(Line));
    // Graphics must be a whole item of the list: "Categories=Qt;Graphics;" and
    // "Categories=Graphics;" match, but "Categories=2DGraphics;" does not, as anything before the
    // word has to end with a semicolon.
    QVERIFY(Text.contains(QRegularExpression(QStringLiteral("\nCategories=([^\n]*;)?Graphics;"))));
}

void tst_desktop::iconSizes()
{
    // With an empty list the loop below would pass without checking anything.
    QVERIFY(!zoIconSizes().isEmpty());
    for (const int Size : zoIconSizes()) {
        const QImage Icon(zoIconResource(Size));
        QCOMPARE(Icon.size(), QSize(Size, Size));
        QVERIFY(Icon.hasAlphaChannel());
        // The resource is the file the package installs.
        QCOMPARE(FileBytes(zoIconResource(Size)),
                 FileBytes(SourceFolder + QStringLiteral("/icons/treliocover-%1.png").arg(Size)));
    }
    QXmlStreamReader Svg(FileBytes(zoScalableIconResource()));
    QVERIFY(Svg.readNextStartElement());
    QCOMPARE(Svg.name(), QLatin1String("svg"));
    // The reader reports an error only when it gets to it, so the whole file is read before
    // hasError is asked. atEnd is also true after an error, which ends the loop. This proves
    // well-formed XML, not that the drawing looks right.
    while (!Svg.atEnd())
        Svg.readNext();
    QVERIFY2(!Svg.hasError(), qPrintable(Svg.errorString()));
}

void tst_desktop::mimeTypeNamesProjects_data()
{
    QTest::addColumn<QString>("fileName"); // empty: known by content alone
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("project");

    // The rows by name carry no content, and the rows by content carry no name, so each way of
    // recognising a project is tested alone.
    QTest::newRow("by name") << "poster.qdl" << QByteArray() << true;
    QTest::newRow("by name, in capitals") << "POSTER.QDL" << QByteArray() << true;
    QTest::newRow("by content, QDL02") << "" << ProjectBytes("QDL02") << true;
    QTest::newRow("by content, QDL01") << "" << ProjectBytes("QDL01") << true;
    QTest::newRow("the signature as 8-bit text is not one")
        << "" << QByteArray("QDL02 notes") << false;
}

void tst_desktop::mimeTypeNamesProjects()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, project);

    const QMimeDatabase Database;
    // MatchExtension looks at the name only, so poster.qdl need not exist on disk.
    const QMimeType Type = fileName.isEmpty()
                               ? Database.mimeTypeForData(content)
                               : Database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // Comparing the result with the expected flag lets one line serve both kinds of row: for the
    // 8-bit text it passes only if the type is something else.
    QCOMPARE(Type.name() == zoProjectMimeType(), project);
    if (project)
        QCOMPARE(Type.iconName(), zoDesktopName());
}

QString tst_desktop::Package()
{
    // Only success is remembered. After a failed CPack run FPackage is still empty, so the next
    // test that asks tries again and prints the output again.
    if (FPackage.isEmpty() && FPackageDir.isValid()) {
        // -G picks the generator, --config names the configuration the build wrote, and -B sends
        // the result to FPackageDir instead of the build folder.
        const TRun Pack =
            Run(QStringLiteral(TRELIO_CPACK_COMMAND),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 QStringLiteral(TRELIO_CPACK_CONFIG), QStringLiteral("-B"), FPackageDir.path()});
        if (Pack.ExitCode != 0) {
            qWarning("%s", qPrintable(Pack.Out + Pack.Err));
            return QString();
        }
        // The file name ends with the architecture as dpkg names it, for example _amd64.deb. The
        // tool ends its output with a newline, which must not get into the name.
        const QString Architecture =
            Run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).Out.trimmed();
        FPackage = FPackageDir.filePath(
            QStringLiteral("treliocover_" TRELIO_DEBIAN_VERSION "_%1.deb").arg(Architecture));
        if (!QFileInfo::exists(FPackage))
            qWarning("no %s", qPrintable(FPackage));
    }
    return FPackage;
}

void tst_desktop::packageHoldsEditorAndDesktopFiles()
{
    const QString Deb = Package();
    // Package() returns an empty path on failure, which does not exist either, so this one check
    // covers both cases.
    QVERIFY(QFileInfo::exists(Deb));

    // "mode owner/group size date time path[ -> target]" per entry.
    const TRun Contents = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), Deb});
    QCOMPARE(Contents.ExitCode, 0);
    QMap<QString, QString> Entries; // path -> mode and owner, with the link target
    for (const QString& Line : Contents.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A plain entry has six parts, with the path at index 5. A symbolic link has eight, "->"
        // and the target being the last two. The target is added to the value, so a link never
        // equals the bare mode and owner expected below.
        const QStringList Parts = Line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY(Parts.size() >= 6);
        QString Value = Parts.at(0) + QLatin1Char(' ') + Parts.at(1);
        if (Parts.size() == 8 && Parts.at(6) == QLatin1String("->"))
            Value += QStringLiteral(" -> ") + Parts.at(7);
        Entries.insert(Parts.at(5), Value);
    }
    // A missing path gives an empty string, so this checks presence, mode and owner at once, as
    // does the loop over DataFiles.
    QCOMPARE(Entries.value(QStringLiteral("./usr/bin/treliocover")),
             QStringLiteral("-rwxr-xr-x root/root"));
    QStringList DataFiles = {"./usr/share/applications/treliocover.desktop",
                             "./usr/share/mime/packages/treliocover.xml",
                             "./usr/share/icons/hicolor/scalable/apps/treliocover.svg",
                             "./usr/share/doc/treliocover/copyright",
                             "./usr/share/doc/treliocover/changelog.Debian.gz",
                             "./usr/share/man/man1/treliocover.1.gz",
                             "./usr/share/metainfo/" TRELIO_APPSTREAM_ID ".metainfo.xml"};
    // One PNG per size, and arg puts the same number in both places: a size of 48 gives
    // hicolor/48x48/apps.
    for (const int Size : zoIconSizes())
        DataFiles
            << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/treliocover.png").arg(Size);
    for (const QString& File : DataFiles)
        QVERIFY2(Entries.value(File) == QStringLiteral("-rw-r--r-- root/root"), qPrintable(File));
    // Nothing else but the folders leading to these, each as Debian makes them.
    int Files = 0;
    for (auto It = Entries.cbegin(); It != Entries.cend(); ++It) {
        if (It.value().startsWith(QLatin1Char('d')))
            QCOMPARE(It.value(), QStringLiteral("drwxr-xr-x root/root"));
        else
            ++Files;
    }
    // The one added is the program itself, which is not in DataFiles. As every expected file was
    // found above, an equal count means there is no further file or link.
    QCOMPARE(Files, DataFiles.size() + 1);

    const TRun Fields = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), Deb});
    QCOMPARE(Fields.ExitCode, 0);
    // The newline after the version keeps a longer version that starts with the same text from
    // passing.
    for (const char* Field :
         {"Package: treliocover", "Section: graphics", "Version: " TRELIO_DEBIAN_VERSION "\n"})
        QVERIFY2(Fields.Out.contains(QLatin1String(Field)), qPrintable(Fields.Out));
    // The newline in front keeps Pre-Depends from matching. Without a Depends field the capture is
    // empty and the first package below fails.
    const QString Depends =
        QRegularExpression(QStringLiteral("\nDepends: ([^\n]*)")).match(Fields.Out).captured(1);
    // A search for part of the text, so version conditions and name suffixes are allowed:
    // "libqt6core6t64 (>= 6)" also satisfies libqt6core6.
    for (const char* Package :
         {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libjpeg62-turbo", "zlib1g", "libdeflate0",
          "libwebp7", "libcsv3", "hicolor-icon-theme", "qt6-image-formats-plugins"})
        QVERIFY2(Depends.contains(QLatin1String(Package)), qPrintable(Depends));

    // What it installs: an editor that starts, a menu entry the desktop accepts, and the
    // changelog's first entry naming the package's version.
    QTemporaryDir Root;
    QVERIFY(Root.isValid());
    // -x only unpacks the files into Root. Nothing is installed, so no root rights are needed.
    QCOMPARE(Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), Deb, Root.path()}).ExitCode, 0);
    const QString Editor = Root.filePath(QStringLiteral("usr/bin/treliocover"));
    const TRun Version = Run(Editor, {QStringLiteral("--version")});
    QCOMPARE(Version.Out, QStringLiteral("Trelio Cover " ZO_EDITOR_VERSION "\n"));
    const TRun Validate =
        Run(QStringLiteral("desktop-file-validate"),
            {Root.filePath(QStringLiteral("usr/share/applications/treliocover.desktop"))});
    QCOMPARE(Validate.ExitCode, 0);
    QCOMPARE(FileBytes(Root.filePath(QStringLiteral("usr/share/mime/packages/treliocover.xml"))),
             FileBytes(SourceFolder + QStringLiteral("/treliocover.xml")));
    // The metadata names the menu entry, the file type and the program the package
    // installs, and the screenshot the build drew, at its size.
    QXmlStreamReader MetaInfo(FileBytes(
        Root.filePath(QStringLiteral("usr/share/metainfo/" TRELIO_APPSTREAM_ID ".metainfo.xml"))));
    QMap<QString, QString> Named; // element -> its text
    QSize ShotSize;
    while (!MetaInfo.atEnd()) {
        if (MetaInfo.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString Name = MetaInfo.name().toString();
        // The size is what the metadata claims; it is compared with the real picture further down.
        // A missing attribute counts as 0 and so fails there.
        if (Name == QLatin1String("image"))
            ShotSize = QSize(MetaInfo.attributes().value(QLatin1String("width")).toInt(),
                             MetaInfo.attributes().value(QLatin1String("height")).toInt());
        else if (QStringList{"id", "launchable", "mediatype", "binary"}.contains(Name))
            Named.insert(Name, MetaInfo.readElementText());
    }
    QVERIFY2(!MetaInfo.hasError(), qPrintable(MetaInfo.errorString()));
    QCOMPARE(Named.value(QStringLiteral("id")), QStringLiteral(TRELIO_APPSTREAM_ID));
    QCOMPARE(Named.value(QStringLiteral("launchable")),
             zoDesktopName() + QStringLiteral(".desktop"));
    QCOMPARE(Named.value(QStringLiteral("mediatype")), zoProjectMimeType());
    QCOMPARE(Named.value(QStringLiteral("binary")), QStringLiteral("treliocover"));
    const QImage Shot(QStringLiteral(TRELIO_SCREENSHOT));
    QVERIFY(!Shot.isNull());
    QCOMPARE(Shot.size(), ShotSize);

    const TRun Changelog =
        Run(QStringLiteral("gzip"),
            {QStringLiteral("-dc"),
             Root.filePath(QStringLiteral("usr/share/doc/treliocover/changelog.Debian.gz"))});
    // The closing bracket is part of the comparison, so the version has to match to its end.
    QVERIFY(Changelog.Out.startsWith(QStringLiteral("treliocover (" TRELIO_DEBIAN_VERSION ") ")));

    // Stripped as Debian strips its own: no symbols, debug information, compiler notes or
    // comments.
    const TRun Sections = Run(QStringLiteral("readelf"), {QStringLiteral("-WS"), Editor});
    QCOMPARE(Sections.ExitCode, 0);
    // The backslash before the name escapes its leading dot, so ".note" becomes the pattern "\]
    // \.note ". The space at the end limits it to the section of exactly that name:
    // .note.gnu.build-id, for instance, may stay.
    for (const char* Section : {".symtab", ".debug_info", ".comment", ".note"})
        QVERIFY2(!Sections.Out.contains(QRegularExpression(
                     QStringLiteral("\\] \\") + QLatin1String(Section) + QStringLiteral(" "))),
                 Section);
}

void tst_desktop::packagedEditorIsHardened()
{
#ifndef TRELIO_DPKG_BUILDFLAGS
    // QSKIP returns from the test, so the code below is compiled but not run in such a build.
    QSKIP("this build does not use Debian's build flags (TRELIO_DPKG_BUILDFLAGS)");
#endif
    const QString Deb = Package();
    QVERIFY(QFileInfo::exists(Deb));
    QTemporaryDir Root;
    QVERIFY(Root.isValid());
    QCOMPARE(Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), Deb, Root.path()}).ExitCode, 0);
    const QString Editor = Root.filePath(QStringLiteral("usr/bin/treliocover"));

    // A position-independent executable, relocations read-only and bound at start, the
    // stack protector and fortified functions.
    const TRun Header = Run(QStringLiteral("readelf"), {QStringLiteral("-Wlhd"), Editor});
    QCOMPARE(Header.ExitCode, 0);
    // The marks come from different parts of the output: the type from the file header (-h),
    // GNU_RELRO from the program headers (-l) and BIND_NOW from the dynamic section (-d). The
    // first has to match readelf's column spacing exactly.
    for (const char* Mark : {"Type:                              DYN", "GNU_RELRO", "BIND_NOW"})
        QVERIFY2(Header.Out.contains(QLatin1String(Mark)), Mark);
    // The program is stripped, but the dynamic symbols remain because the loader needs them. The C
    // library's check functions show up there as imports.
    const TRun Symbols = Run(QStringLiteral("readelf"),
                             {QStringLiteral("-W"), QStringLiteral("--dyn-syms"), Editor});
    QVERIFY2(Symbols.Out.contains(QLatin1String("__stack_chk_fail")), "no stack protector");
    // Matches names such as __memcpy_chk@GLIBC. __stack_chk_fail does not count, since "_chk" must
    // be followed directly by "@".
    QVERIFY2(Symbols.Out.contains(QRegularExpression(QStringLiteral("__\\w+_chk@"))),
             "no fortified function");
}

void tst_desktop::packagePassesDebianChecks()
{
#ifndef TRELIO_DPKG_BUILDFLAGS
    QSKIP("lintian judges the package of a build with Debian's build flags only");
#endif
    // A missing tool skips this test, whereas a missing tool in the other tests makes them fail
    // through Run.
    for (const char* Tool : {"lintian", "appstreamcli", "man"})
        if (QStandardPaths::findExecutable(QLatin1String(Tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (make package installs it)")
                                 .arg(QLatin1String(Tool))));
    const QString Deb = Package();
    QVERIFY(QFileInfo::exists(Deb));

    // No error and no warning; the other tags it may report are those the README lists, each
    // with its reason, as "`tag`".
    const TRun Lintian =
        Run(QStringLiteral("lintian"), {QStringLiteral("--info"), QStringLiteral("--pedantic"),
                                        QStringLiteral("--no-tag-display-limit"), Deb});
    const QString Readme = QString::fromUtf8(FileBytes(QStringLiteral(TRELIO_README)));
    // An empty text means the README could not be read. Without this check that would go unnoticed
    // whenever lintian reports no tags.
    QVERIFY(!Readme.isEmpty());
    // Takes the letter and the tag from each report line: "I: treliocover: some-tag" gives "I" and
    // "some-tag". MultilineOption lets ^ match at every line, and the explanations that --info
    // adds are passed over as they lack this form.
    const QRegularExpression Tag(QStringLiteral("^([A-Z]): treliocover[^:]*: ([a-z0-9-]+)"),
                                 QRegularExpression::MultilineOption);
    for (auto It = Tag.globalMatch(Lintian.Out); It.hasNext();) {
        const QRegularExpressionMatch Match = It.next();
        const QString Kind = Match.captured(1);
        QVERIFY2(Kind != QLatin1String("E") && Kind != QLatin1String("W"), qPrintable(Lintian.Out));
        // With the backticks around it the whole tag must match, so a listed tag does not excuse a
        // shorter one contained in it.
        QVERIFY2(Readme.contains(QLatin1Char('`') + Match.captured(2) + QLatin1Char('`')),
                 qPrintable(Match.captured(0) + QStringLiteral(" is not explained in the README")));
    }
    // Checked after the tags, so that a bad tag gives the more exact message. It also catches a
    // lintian that did not run to its end and so listed nothing.
    QVERIFY2(Lintian.ExitCode == 0, qPrintable(Lintian.Out + Lintian.Err));

    QTemporaryDir Root;
    QVERIFY(Root.isValid());
    QCOMPARE(Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), Deb, Root.path()}).ExitCode, 0);
    // --no-net leaves out the checks that need a network, so the result does not depend on one.
    const TRun AppStream = Run(
        QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
         Root.filePath(QStringLiteral("usr/share/metainfo/" TRELIO_APPSTREAM_ID ".metainfo.xml"))});
    QVERIFY2(AppStream.ExitCode == 0, qPrintable(AppStream.Out + AppStream.Err));

    // The manual page renders, and says what --help says: every option of the one is in
    // the other.
    const QString Editor = Root.filePath(QStringLiteral("usr/bin/treliocover"));
    const TRun Help = Run(Editor, {QStringLiteral("--help")});
    QCOMPARE(Help.ExitCode, 0);
    // -l reads the given file instead of searching the installed manuals. --warnings makes the
    // formatter report problems on the error output, which is why that must be empty.
    const TRun Man = Run(QStringLiteral("man"),
                         {QStringLiteral("--warnings"), QStringLiteral("-E"),
                          QStringLiteral("UTF-8"), QStringLiteral("-l"),
                          Root.filePath(QStringLiteral("usr/share/man/man1/treliocover.1.gz"))});
    QVERIFY2(Man.ExitCode == 0 && Man.Err.isEmpty(), qPrintable(Man.Err));
    // Two dashes and at least two characters, so short options such as -h are left out. The
    // options are collected from the help text and looked up in the rendered page.
    const QRegularExpression Option(QStringLiteral("--[a-z][a-z-]+"));
    QStringList HelpOptions;
    for (auto It = Option.globalMatch(Help.Out); It.hasNext();)
        HelpOptions << It.next().captured(0);
    HelpOptions.removeDuplicates();
    // Guards the loop below, which would pass without a check if the pattern found nothing in the
    // help text.
    QVERIFY(HelpOptions.size() >= 6);
    for (const QString& Name : std::as_const(HelpOptions))
        QVERIFY2(Man.Out.contains(Name), qPrintable(Name));
}

// Starts the tests with a QCoreApplication, so they need no display; QImage works without one.
QTEST_GUILESS_MAIN(tst_desktop)
#include "tst_desktop.moc"
