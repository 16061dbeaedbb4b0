#include "zoSaveFile.h"

#include <QSaveFile>

bool zoCommitSaveFile(QSaveFile& File)
{
    return (File.flush() || File.flush()) && File.commit();
}
