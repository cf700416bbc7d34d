#pragma once
#include <QString>

// The fixed texts of the about box and the help window, kept as UTF-8 files in about/ and
// built into the program. Lines are separated by '\n'; there is no line break after the
// last line, so the memo shows exactly the lines of the file.
QString releaseNotesText();
QString helpText();
