#pragma once
#include <QString>

// Makes realistic contact files for benchmarks: Chinese names, mobile and fixed-line
// numbers, addresses, e-mail addresses and remarks, spread over all nine categories, with
// about one contact in two hundred in a category that has no row (never listed).
namespace ContactGenerator {

// Creates `path` from the program's schema (refuses an existing file) and fills it with
// `count` contacts; the same seed gives the same file.
void generate(const QString &path, int count, unsigned seed = 20261212);

} // namespace ContactGenerator
