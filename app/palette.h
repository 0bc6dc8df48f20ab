#pragma once
// The widget's colours, as colour texts: "#rrggbb" in lower case, or "white" / "black".

#include <string>
#include <string_view>

namespace app {

// Colour key of the main and ghost windows: pixels of exactly this colour are see-through.
inline constexpr std::string_view kTransColor = "#000001";
inline constexpr std::string_view kClrBg = "#10151a";
// The accent at start; the hue slider replaces it, and it is not derived from the start hue.
inline constexpr std::string_view kClrAccentStart = "#ff4d00";
inline constexpr std::string_view kClrInput = "#1d2933";
inline constexpr std::string_view kClrText = "#d7e3e8";

inline constexpr std::string_view kWhite = "white";
inline constexpr std::string_view kBlack = "black";
inline constexpr std::string_view kPinHoverPinned = "#ff8a66";
inline constexpr std::string_view kCloseHover = "#ff4444";
// The status box while no input can reach the desktop.
inline constexpr std::string_view kNoInputBg = "#ff4444";
inline constexpr std::string_view kTrack = "#514a78";
inline constexpr std::string_view kTooltipBg = "#100f1d";

// The accent for a hue slider value: full saturation and value, each channel scaled to 255 and
// truncated (so 0.25 gives 0x7f, not 0x80). `hue` is clamped to 0..1 and NaN counts as 0; both
// ends give pure red.
std::string hue_to_hex(double hue);

}  // namespace app
