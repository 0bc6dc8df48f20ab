#pragma once
// The end-to-end tests ask the desktop's own tools (xdotool, xprop, import) what they see.

#include <cstdio>
#include <string>

namespace testsupport {

// Output of a shell command, trailing line ends removed; empty on failure.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

}  // namespace testsupport
