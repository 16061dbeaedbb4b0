#pragma once

// The editor as a Linux desktop knows it: its icon, its applications-menu entry and the type
// of its project files. The Debian package installs the files of this folder; the installer
// carries them as resources and writes them out. The window takes its icon from here.

#include <QString>
#include <QVector>

class QIcon;

// The menu entry's file name without ".desktop", and the icon's name in the icon theme.
QString zoDesktopName();
// The MIME type of project files.
QString zoProjectMimeType();

// The icon drawn at each of its PNG sizes (16 to 256 pixels square).
QIcon zoProgramIcon();
// The sizes the icon has as PNG files.
QVector<int> zoIconSizes();

// Resources holding the files as they are installed.
// The icon as a PNG of Size x Size pixels, Size one of zoIconSizes().
QString zoIconResource(int Size);
// The icon as SVG, for the theme's "scalable" folder.
QString zoScalableIconResource();
// The menu entry of the Debian package, whose Exec starts "treliocover" from the PATH.
QString zoMenuEntryResource();
// The shared-mime-info description of project files.
QString zoMimeTypeResource();
