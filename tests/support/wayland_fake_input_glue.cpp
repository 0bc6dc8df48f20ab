// wayland-scanner's glue for KWin's fake-input protocol, compiled as C++: the header's
// extern "C" declaration comes first, so that the interface's const definition keeps the
// external linkage it has in C. The glue's hidden-visibility mark on that definition then
// comes too late to count, which is harmless in an executable.
#include "fake-input-client-protocol.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "fake-input-protocol.c"
#pragma GCC diagnostic pop
