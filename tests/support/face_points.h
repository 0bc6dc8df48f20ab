#pragma once
// Points of the face at its design size (300), in the widget's own coordinates: where the
// end-to-end tests, on X11 and on Wayland alike, press the program's controls.

namespace e2e {

inline constexpr int kLogo[] = {150, 45};
inline constexpr int kTabMouseL[] = {88, 115};
inline constexpr int kTabMouseR[] = {150, 115};
inline constexpr int kTabMouseRPad[] = {126, 108};  // its background, left of its text
inline constexpr int kTabKeyboard[] = {212, 115};
inline constexpr int kTabKeyboardPad[] = {188, 108};  // its background, left of its text
inline constexpr int kCaption[] = {108, 146};         // "TARGET KEY"
inline constexpr int kKeyEntry[] = {110, 170};
inline constexpr int kDelayEntry[] = {190, 170};
inline constexpr int kHotkeyButton[] = {190, 205};
inline constexpr int kStatusBox[] = {70, 196};  // a point of its background, left of "READY"
inline constexpr int kPinGlyph[] = {110, 245};
inline constexpr int kMinGlyph[] = {150, 245};
inline constexpr int kCloseGlyph[] = {190, 245};
inline constexpr int kResizeGlyph[] = {150, 275};

}  // namespace e2e
