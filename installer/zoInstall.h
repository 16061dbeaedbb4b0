#pragma once

#include <QString>

// Writes the resource ResName of the installer (":/ResName") to FileName. The new file
// replaces an existing one only once it is complete and checked against the resource, so a
// failed installation leaves the previous editor intact. The file is marked executable: the
// one resource written out is the editor. Throws EFOpenError, EFCreateError or EWriteError.
void SaveResourceToFile(const QString& ResName, const QString& FileName);

// Creates the shortcut LinkFileName in the user's desktop folder, pointing at Target and
// showing Icon where the desktop takes one. An empty WorkingDirectory means the folder of
// Target. Returns false when no desktop folder was found or the shortcut could not be
// written; nothing is written elsewhere instead.
bool CreateShortcut(const QString& Target, const QString& Arguments, const QString& Description,
                    const QString& LinkFileName, const QString& WorkingDirectory,
                    const QString& Icon = QString());

// Puts the editor Editor on the desktop below DataFolder (a "share" folder, see
// zoSharedDataFolder): the applications-menu entry applications/treliocover.desktop, whose
// Exec starts Editor with the file given, the icon in icons/hicolor/ at each size, and the
// project file type in mime/packages/. Each file replaces an old one only once complete.
// Then the desktop's caches of the three are refreshed where their tools are installed
// (update-mime-database, update-desktop-database, gtk-update-icon-cache). Returns the path of
// the largest PNG icon, for the desktop shortcut. Throws EFCreateError or EWriteError.
QString InstallDesktopFiles(const QString& DataFolder, const QString& Editor);
