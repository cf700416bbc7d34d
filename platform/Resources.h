#pragma once
#include <QString>

// Reads a built-in UTF-8 text file (":/..."); throws AppError when it is missing.
QString resourceText(const QString &path);
