#include "zoPlatform.h"

QString zoProjectsFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\TRELIO\\COVER\\PROJECTS");
#else
    return QStringLiteral("/opt/trelio/cover/PROJECTS");
#endif
}
