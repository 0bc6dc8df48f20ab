#pragma once
// Font families and styles as plain data, so that tables of fonts need no display.

namespace app {

enum class FontStyle { normal, bold, italic };

inline constexpr const char* kSegoeUi = "Segoe UI";
inline constexpr const char* kSegoeUiBlack = "Segoe UI Black";
inline constexpr const char* kSegoeMdl2 = "Segoe MDL2 Assets";

}  // namespace app
