// Build-time tool: velmora-icons <logo.png> <hicolor dir> <icon name> [<file.ico>]

#include <cstdio>

#include "packaging/icons.h"

// Exit status is 2 for a wrong argument count, 1 when writing fails and 0 on success.
int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <logo.png> <hicolor dir> <icon name> [<file.ico>]\n",
                     argc > 0 ? argv[0] : "velmora-icons");
        return 2;
    }
    // Without a fourth argument the path is an empty QString, which makes write_icons() skip the
    // .ico.
    const std::string error = packaging::write_icons(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
        QString::fromLocal8Bit(argv[3]), argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    if (!error.empty()) {
        std::fprintf(stderr, "velmora-icons: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
