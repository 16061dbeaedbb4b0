#pragma once

class QSaveFile;

// Completes a QSaveFile: writes out what it still buffers, then commits. commit() can
// miss a failure of its own last flush (a full disk), so the flush comes first; Qt
// reports a short write without its cause and keeps the rest, and a second attempt
// either completes the data or names the cause. Returns false on any failure, and the
// file that was there stays as it was.
bool zoCommitSaveFile(QSaveFile& File);
