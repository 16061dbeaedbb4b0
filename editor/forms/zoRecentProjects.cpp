/*
 * Keeps a list of project paths in the settings, latest first, and offers it as a menu. The
 * settings are the only store: Add and Remove read the list through Files, change it and hand it
 * to Store, which writes it and rebuilds the menu. A chosen path goes to the FOpen callback, or is
 * dropped from the list when no such file exists.
 */
#include "zoRecentProjects.h"

#include "zoDialogs.h"
#include "zoErrors.h"
#include "zoFormsCommon.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

const QString RecentKey = QStringLiteral("Recent/Projects");

} // namespace

TzoRecentProjects::TzoRecentProjects(QMenu* Menu, std::function<void(const QString&)> Open,
                                     QObject* Parent)
    : QObject(Parent), FMenu(Menu), FOpen(std::move(Open))
{
    connect(FMenu, &QMenu::aboutToShow, this, &TzoRecentProjects::Fill);
    // Needed before the first opening too, since Fill also decides whether the menu is enabled.
    Fill();
}

QStringList TzoRecentProjects::Files() const
{
    QStringList Files = zoSettings().value(RecentKey).toStringList();
    // Empty entries go before the cut, so they take no places out of MaxCount.
    Files.removeAll(QString());
    return Files.mid(0, MaxCount);
}

void TzoRecentProjects::Store(const QStringList& Files)
{
    zoSettings().setValue(RecentKey, Files.mid(0, MaxCount));
    Fill();
}

void TzoRecentProjects::Add(const QString& FileName)
{
    // Made absolute so that a file named by a relative path matches its earlier entry, which then
    // moves to the front instead of appearing twice.
    const QString Path = QFileInfo(FileName).absoluteFilePath();
    QStringList Files = this->Files();
    Files.removeAll(Path);
    Files.prepend(Path);
    Store(Files);
}

void TzoRecentProjects::Remove(const QString& FileName)
{
    QStringList Files = this->Files();
    Files.removeAll(FileName);
    Store(Files);
}

void TzoRecentProjects::Choose(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile()) {
        Remove(FileName);
        zoDialogs().ShowError(QStringLiteral("Файл \"%1\" не найден; он убран из списка "
                                             "недавних проектов.")
                                  .arg(zoNativeName(FileName)));
        return;
    }
    FOpen(FileName);
}

void TzoRecentProjects::Fill()
{
    FMenu->clear();
    const QStringList Files = this->Files();
    FMenu->setEnabled(!Files.isEmpty());
    for (int Index = 0; Index < Files.size(); ++Index) {
        // The first item gets the digit 1 and a tenth would get 0. Ampersands in the path are
        // doubled, as a single one would mark an accelerator.
        const QString File = Files.at(Index);
        // The number is the item's accelerator; the path shows as the system writes it.
        QAction* Item = FMenu->addAction(QStringLiteral("&%1 %2")
                                             .arg((Index + 1) % 10)
                                             .arg(QDir::toNativeSeparators(File).replace(
                                                 QLatin1Char('&'), QStringLiteral("&&"))));
        Item->setData(File);
        connect(Item, &QAction::triggered, this, [this, File] { Choose(File); });
    }
}
