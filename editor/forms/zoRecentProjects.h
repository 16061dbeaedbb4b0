#pragma once

// "Недавние проекты": the last projects opened or saved, newest first, kept in the settings
// for the next run. The menu is filled each time it opens; a project that no longer exists
// is taken off the list with a message when it is chosen.

#include <QObject>
#include <QStringList>

#include <functional>

class QMenu;

class TzoRecentProjects : public QObject
{
    Q_OBJECT

public:
    // The list shows in Menu; choosing an existing project calls Open with its path.
    TzoRecentProjects(QMenu* Menu, std::function<void(const QString&)> Open,
                      QObject* Parent = nullptr);

    static constexpr int MaxCount = 10;

    // The full paths, newest first.
    QStringList Files() const;
    // FileName becomes the newest; a path already listed moves to the top.
    void Add(const QString& FileName);
    void Remove(const QString& FileName);
    // What choosing FileName in the menu does.
    void Choose(const QString& FileName);

private:
    void Fill();
    void Store(const QStringList& Files);

    QMenu* FMenu;
    std::function<void(const QString&)> FOpen;
};
