#pragma once
// Reading what the X server shows, for tests that judge the face by its pixels.

// GoogleTest first: Xlib's macros (None, Bool) break its headers when they come after.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

// Pixels in the rectangle at (`x`, `y`) of `window` (the root window when 0) whose every
// channel is below 16: "black" text, which the face's own darkest colour (#10151a) is not.
// 0 when the server or the rectangle cannot be read.
inline int black_pixels(Window window, int x, int y, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 0;
    int count = 0;
    if (XImage* image = XGetImage(display, window != 0 ? window : DefaultRootWindow(display), x, y,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap)) {
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const unsigned long p = XGetPixel(image, column, row);
                count += ((p >> 16) & 0xff) < 16 && ((p >> 8) & 0xff) < 16 && (p & 0xff) < 16;
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return count;
}

}  // namespace testsupport
