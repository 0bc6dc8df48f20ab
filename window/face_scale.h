#pragma once
// The arithmetic of scaling the face and of ghost resizing, free of any widget so that tests
// can check it without a display. Every length is in logical (device-independent) pixels.

#include <QPointF>
#include <QRectF>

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

// Sizes that depend on the face's side.
struct FaceMetrics {
    double f = 1.0;
    int logo = 48;
    int title = 11;      // f_title
    int bold = 8;        // f_bold: tabs, captions, hotkey button
    int input = 10;      // f_input: both entries
    int icon = 12;       // f_icon: pin
    int btn = 12;        // f_btn: minimise
    int close = 11;      // f_close
    int res = 14;        // f_res: resize glyph
    int status = 8;      // status label
    int tab_pad = 4;     // tabs and entries
    int status_pad = 5;  // status label and hotkey button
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
