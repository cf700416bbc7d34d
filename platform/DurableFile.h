#pragma once
#include <QString>

// Writing files so that a crash never leaves a half-written file under a name the user
// knows: the new file is flushed to the disk, renamed over the old one in one step, and
// the folder is flushed so the rename itself survives a power cut.
namespace DurableFile {

// Flushes a file (or, with `folder`, a folder's entries) to the disk; false with errno
// set when that fails.
bool flush(const QString &path, bool folder = false);

// Renames `from` over `to` in one step, then flushes the folder. Returns 0, or the errno
// of the rename; a failed flush of the folder comes back as `folderError` (the rename
// has happened by then).
int replace(const QString &from, const QString &to, int *folderError = nullptr);

// The system's words for an errno value.
QString systemErrorText(int error);

} // namespace DurableFile
