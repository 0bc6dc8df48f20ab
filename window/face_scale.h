#pragma once
// The arithmetic of scaling the face and of ghost resizing, free of any widget so that tests
// can check it without a display. Every length is in logical (device-independent) pixels.

#include <QPointF>
#include <QRectF>

#include "app/font_style.h"

namespace window {

// The face is designed for a 300-pixel side; everything else is that times size / 300.
inline constexpr int kDesignSize = 300;

double scale_factor(int size);

// max(smallest, trunc(design × f)): a font size in points.
int scaled_font(int design, double f, int smallest);
// max(1, trunc(design × f)): a vertical inner padding.
int scaled_padding(int design, double f);
// max(8, 48 × f rounded to the nearest integer, ties to even): the logo's side.
int logo_side(int size);

// The face's fonts, as the design names them.
enum class FaceFont { title, bold, input, icon, btn, close, res, status, tooltip };

struct FontRow {
    const char* family;
    app::FontStyle style;
    int points;    // at the design side
    int smallest;  // the least any rescale gives
};

// One row per font of the face: building the face and every rescale read the same row.
const FontRow& font_row(FaceFont font);
// The font's size in points on a face `size` pixels wide.
int font_points(FaceFont font, int size);

// The vertical inner paddings of the face's labels and entries.
enum class Pad { none, tab, status };
int padding(Pad pad, int size);

// A label or entry of the face: its font, its fixed width in characters (0: as wide as its
// text) and its padding. A rescale keeps the width in characters; the new font sets the width
// in pixels.
struct LabelRow {
    FaceFont font;
    int chars;
    Pad pad;
};
inline constexpr LabelRow kTabLabel{FaceFont::bold, 9, Pad::tab};
inline constexpr LabelRow kCaptionLabel{FaceFont::bold, 0, Pad::none};
inline constexpr LabelRow kEntryField{FaceFont::input, 10, Pad::tab};
inline constexpr LabelRow kStatusLabel{FaceFont::status, 10, Pad::status};
inline constexpr LabelRow kHotkeyLabel{FaceFont::bold, 16, Pad::status};

// Sizes that depend on the face's side, all read from the tables above.
struct FaceMetrics {
    double f = 1.0;
    int logo = 0;
    int title = 0;       // f_title
    int bold = 0;        // f_bold: tabs, captions, hotkey button
    int input = 0;       // f_input: both entries
    int icon = 0;        // f_icon: pin
    int btn = 0;         // f_btn: minimise
    int close = 0;       // f_close
    int res = 0;         // f_res: resize glyph
    int status = 0;      // status label
    int tab_pad = 0;     // tabs and entries
    int status_pad = 0;  // status label and hotkey button
};
FaceMetrics face_metrics(int size);

// Where the face's items and rows go; positions are passed on unrounded.
struct FaceLayout {
    QRectF ring;
    QRectF inner;
    QPointF logo;
    QPointF title;
    QPointF pin;
    QPointF min;
    QPointF close;
    QPointF resize;
    QPointF tab_frame;
    QPointF inputs_frame;
    QPointF footer;
};
FaceLayout face_layout(int size);

// Ghost resizing. The new side follows the pointer's distance from the widget's centre:
// trunc(start_size × (distance / start_distance)), clamped to [min_size, max_size]. A start
// distance of zero or any non-finite input keeps start_size, clamped, instead of failing.
int ghost_side(int start_size, double start_distance, double distance, int min_size, int max_size);

double distance(double x0, double y0, double x1, double y1);

// The left (or top) edge of a square of `side` about `centre`: centre − side / 2 in real
// arithmetic, truncated toward zero (so −174.5 gives −174, not −175).
int edge_about(double centre, int side);

}  // namespace window
