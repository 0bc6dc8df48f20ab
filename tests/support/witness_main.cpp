// Counts presses of one mouse button on the X server for a while and prints the count: an
// outside observer for scripts/run's headless demonstration.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/xi2_witness.h"

int main(int argc, char** argv) {
    double seconds = 2.0;
    int button = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--count-button") == 0)
            button = std::atoi(argv[i + 1]);
    }
    testsupport::Xi2Witness witness;
    if (!witness.start()) {
        std::fprintf(stderr, "cannot watch the X server's input\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    witness.sync();
    std::printf("%d\n", witness.button_presses(button));
    return 0;
}
