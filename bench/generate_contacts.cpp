// Writes a contact file for trying the program with many contacts:
//   generate_contacts <file> <count>
#include "generator/ContactGenerator.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file> <count>\n", argv[0]);
        return 2;
    }
    try {
        ContactGenerator::generate(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
