#pragma once
#include <QString>

// Makes the program's built-in files (":/...") available. The resources are compiled into
// the core library, whose object file the linker keeps only when something refers to it;
// safe to call any number of times.
void initResources();

// Reads a built-in UTF-8 text file; throws AppError when it is missing.
QString resourceText(const QString &path);
