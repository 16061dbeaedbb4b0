#pragma once

#include <QString>

class QFileDevice;

// Where the programs keep their files and how they meet the desktop. The rest of the code
// names these roles; only this module knows the platform's paths and calls.

// What FileName stands for on disk, so that two names of one file compare equal: device and
// inode for a file that exists (hard links, symbolic links, "..", a linked folder), else the
// canonical folder with the name that will be made in it.
QString zoFileIdentity(const QString& FileName);

// Folder for the user's projects, created when a new cover is made.
QString zoProjectsFolder();

// Folder the installer writes the editor into; ends with a separator, so a file's path is
// this text followed directly by the file name.
QString zoInstallFolder();

// File name of the editor's executable inside the installation folder.
QString zoEditorExeName();

// File name of the desktop shortcut to the editor.
QString zoShortcutFileName();

// The desktop folder of the user who started the installer, or an empty string when it
// cannot be found. Under an elevation (sudo, pkexec) this is the invoking user's desktop.
QString zoDesktopFolder();

// Makes the editor's file, open in File, startable (mode 0755 where files carry a mode).
// Throws EWriteError when the mode cannot be set.
void zoMarkExecutable(QFileDevice& File);

// Writes the shortcut file LinkPath pointing at Target, replacing an existing one. Icon, when
// given, is the picture a freedesktop entry shows (Windows shows the executable's own).
// Returns false when the file could not be written. Throws EFCreateError when the system's
// shortcut object itself cannot be obtained.
bool zoWriteShortcut(const QString& LinkPath, const QString& Target, const QString& Arguments,
                     const QString& Description, const QString& WorkingDirectory,
                     const QString& Icon = QString());

// The folder under which the installer puts the editor's applications-menu entry, icon and
// project file type for every user (its applications/, icons/ and mime/ folders); it ends
// with a separator. Empty where the desktop has no such folders (Windows).
QString zoSharedDataFolder();

// Target as the program of a freedesktop entry's Exec value: quoted, with the entry format's
// escapes, ready for field codes such as " %f" to follow.
QString zoDesktopExecValue(const QString& Target);

// Makes sure the installer runs with administrator rights. Returns true when it may go on;
// otherwise it has restarted itself elevated or told the user why it cannot run (through
// zoHandleException), and the caller ends with ExitCode. Needs the application object.
bool zoEnsureAdminRights(int& ExitCode);
