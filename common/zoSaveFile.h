#pragma once

class QSaveFile;
class QString;

// Why FileName cannot be replaced by a saved file, empty when it can: a regular file, a link
// to one, or nothing yet. A QSaveFile renames its temporary file over the name, which would
// put a regular file in the place of a device, a FIFO or a socket (root may rename over
// /dev/null), and would fail on a folder only once everything was written.
QString zoSaveTargetFault(const QString& FileName);

// Opens File for writing once zoSaveTargetFault finds nothing against its name; false
// otherwise, with the reason (Russian, without a final stop) in Why.
bool zoOpenSaveFile(QSaveFile& File, QString& Why);

// Completes a QSaveFile: writes out what it still buffers, then commits. commit() can
// miss a failure of its own last flush (a full disk), so the flush comes first; Qt
// reports a short write without its cause and keeps the rest, and a second attempt
// either completes the data or names the cause. Returns false on any failure, and the
// file that was there stays as it was.
bool zoCommitSaveFile(QSaveFile& File);
