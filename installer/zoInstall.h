#pragma once

class QString;

// Writes the resource ResName of the installer (":/ResName") to FileName. The new file
// replaces an existing one only once it is complete and checked against the resource, so a
// failed installation leaves the previous editor intact. The file is marked executable: the
// one resource written out is the editor. Throws EFOpenError, EFCreateError or EWriteError.
void SaveResourceToFile(const QString& ResName, const QString& FileName);

// Creates the shortcut LinkFileName in the user's desktop folder, pointing at Target.
// An empty WorkingDirectory means the folder of Target. Returns false when no desktop folder
// was found or the shortcut could not be written; nothing is written elsewhere instead.
bool CreateShortcut(const QString& Target, const QString& Arguments, const QString& Description,
                    const QString& LinkFileName, const QString& WorkingDirectory);
