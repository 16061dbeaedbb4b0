/*
 * Supplies the names and resource paths of the desktop files, and builds the icon by passing each
 * listed size through the PNG path pattern.
 */
#include "zoDesktop.h"

#include <QIcon>

QString zoDesktopName()
{
    return QStringLiteral("treliocover");
}

QString zoProjectMimeType()
{
    return QStringLiteral("application/x-trelio-cover-project");
}

QVector<int> zoIconSizes()
{
    // sync: make-icons.sh and the icon files in CMakeLists.txt
    return {16, 24, 32, 48, 64, 128, 256};
}

QIcon zoProgramIcon()
{
    QIcon Icon;
    // Each listed size needs its PNG among the resources: 48 adds :/desktop/treliocover-48.png,
    // declared as 48 x 48.
    for (const int Size : zoIconSizes())
        Icon.addFile(zoIconResource(Size), QSize(Size, Size));
    return Icon;
}

QString zoIconResource(int Size)
{
    return QStringLiteral(":/desktop/treliocover-%1.png").arg(Size);
}

QString zoScalableIconResource()
{
    return QStringLiteral(":/desktop/treliocover.svg");
}

QString zoMenuEntryResource()
{
    return QStringLiteral(":/desktop/treliocover.desktop");
}

QString zoMimeTypeResource()
{
    return QStringLiteral(":/desktop/treliocover.xml");
}
