/*
 * Turns the side of the square face into font sizes, paddings, item positions and edges. Sizes
 * come from a factor, side / 300, multiplied by a design value, truncated and held above a lower
 * limit, while positions keep their fractions. The font and padding tables are the single source
 * for both single lookups and face_metrics(). The functions keep no state, so they can be called
 * in any order.
 */
#include "window/face_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace window {

namespace {

using app::FontStyle;
using app::kSegoeMdl2;
using app::kSegoeUi;
using app::kSegoeUiBlack;

// trunc(x) for any real, saturating instead of overflowing the integer.
int trunc_to_int(double x) {
    // Clamping leaves NaN as it is, and converting that to an integer is undefined, so it is
    // answered with 0 first.
    if (std::isnan(x))
        return 0;
    // Within the range of a 32-bit int, so the cast below cannot overflow.
    constexpr double kLimit = 1e9;
    return static_cast<int>(std::trunc(std::clamp(x, -kLimit, kLimit)));
}

// Indexed by FaceFont.
constexpr std::array<FontRow, 9> kFonts = {{
    {kSegoeUiBlack, FontStyle::italic, 11, 6},  // title
    {kSegoeUi, FontStyle::bold, 8, 5},          // bold
    {kSegoeUi, FontStyle::bold, 10, 6},         // input
    {kSegoeMdl2, FontStyle::normal, 12, 8},     // icon
    {kSegoeUi, FontStyle::bold, 12, 8},         // btn
    {kSegoeUi, FontStyle::bold, 11, 7},         // close
    {kSegoeUi, FontStyle::bold, 14, 8},         // res
    {kSegoeUiBlack, FontStyle::normal, 8, 5},   // status
    {kSegoeUi, FontStyle::normal, 8, 8},        // tooltip: never rescaled
}};
// Catches a font added without its row, or the reverse; it cannot notice rows in the wrong order.
static_assert(kFonts.size() == static_cast<std::size_t>(FaceFont::tooltip) + 1);

// Paddings at the design side, indexed by Pad.
constexpr std::array<int, 3> kPads = {0, 4, 5};

}  // namespace

const FontRow& font_row(FaceFont font) {
    return kFonts[static_cast<std::size_t>(font)];
}

// For the title, 11 points and at least 6: a side of 200 gives 7.33, cut to 7, and a side of 150
// gives 5.5, cut to 5 and raised to 6.
int font_points(FaceFont font, int size) {
    const FontRow& row = font_row(font);
    return scaled_font(row.points, scale_factor(size), row.smallest);
}

int padding(Pad pad, int size) {
    // Handled apart because scaled_padding() never returns less than 1, which would turn no
    // padding into one pixel.
    if (pad == Pad::none)
        return 0;
    return scaled_padding(kPads[static_cast<std::size_t>(pad)], scale_factor(size));
}

double scale_factor(int size) {
    // The cast keeps the division real: 450 / 300 must give 1.5, not 1.
    return size / static_cast<double>(kDesignSize);
}

int scaled_font(int design, double f, int smallest) {
    return std::max(smallest, trunc_to_int(design * f));
}

int scaled_padding(int design, double f) {
    return std::max(1, trunc_to_int(design * f));
}

int logo_side(int size) {
    // nearbyint rounds ties to even under the default rounding mode.
    return std::max(8, static_cast<int>(std::nearbyint(48 * scale_factor(size))));
}

FaceMetrics face_metrics(int size) {
    FaceMetrics m;
    m.f = scale_factor(size);
    m.logo = logo_side(size);
    m.title = font_points(FaceFont::title, size);
    m.bold = font_points(FaceFont::bold, size);
    m.input = font_points(FaceFont::input, size);
    m.icon = font_points(FaceFont::icon, size);
    m.btn = font_points(FaceFont::btn, size);
    m.close = font_points(FaceFont::close, size);
    m.res = font_points(FaceFont::res, size);
    m.status = font_points(FaceFont::status, size);
    m.tab_pad = padding(Pad::tab, size);
    m.status_pad = padding(Pad::status, size);
    return m;
}

FaceLayout face_layout(int size) {
    const double f = scale_factor(size);
    const auto at = [f](double x, double y) { return QPointF(x * f, y * f); };
    // The ring is inset by 10 design pixels and the inner circle's box by 14. At a side of 450 the
    // insets are 15 and 21, and the title lies at (225, 112.5), its half pixel left for the caller
    // to round.
    const double r = 10 * f;
    const double i = r + 4 * f;
    FaceLayout l;
    l.ring = QRectF(QPointF(r, r), QPointF(size - r, size - r));
    l.inner = QRectF(QPointF(i, i), QPointF(size - i, size - i));
    l.logo = at(150, 48);
    l.title = at(150, 75);
    l.pin = at(110, 245);
    l.min = at(150, 245);
    l.close = at(190, 245);
    l.resize = at(150, 275);
    l.tab_frame = at(150, 115);
    l.inputs_frame = at(150, 160);
    l.footer = at(150, 205);
    return l;
}

int ghost_side(int start_size, double start_distance, double distance, int min_size, int max_size) {
    double n = start_size;
    if (start_distance > 0.0 && std::isfinite(start_distance) && std::isfinite(distance)) {
        // The quotient first, then the product, as the sizes' ratio is the distances' ratio.
        n = std::trunc(start_size * (distance / start_distance));
    }
    // Clamped as a real number, before the cast, so a large result cannot overflow. If the limits
    // are crossed, the minimum wins, since std::clamp needs them in order.
    return static_cast<int>(std::clamp(n, static_cast<double>(min_size),
                                       static_cast<double>(std::max(min_size, max_size))));
}

double distance(double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

int edge_about(double centre, int side) {
    // Dividing by 2.0 keeps the half pixel of an odd side until the end: centre 100 and side 25
    // give 87.5, cut to 87.
    return trunc_to_int(centre - side / 2.0);
}

}  // namespace window
