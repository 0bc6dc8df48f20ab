#pragma once
// The face: its palette, the pin, its fonts, the logo, and handles to its canvas items and
// widgets. The items and widgets belong to the widget tree under the main window and end with
// it; these are handles only. Starting values are the default member values below and are
// written nowhere else.

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "app/lanczos.h"
#include "app/qcolor.h"
#include "face/face_colours.h"
#include "toolkit/canvas.h"
#include "toolkit/keyboard_focus.h"
#include "toolkit/widgets.h"

namespace face {

struct FaceState : Palette {
    // Pinned: on top, fixed in place, the sliders and the resize glyph hidden.
    bool is_locked = true;

    // Fonts at design size; the face's own rescaled fonts are made from the same table.
    QFont font_title;
    QFont font_bold;
    QFont font_input;
    QFont font_tooltip;  // never rescaled

    toolkit::Canvas* canvas = nullptr;
    toolkit::ItemId ring_id = toolkit::kNoItem;
    toolkit::ItemId inner_id = toolkit::kNoItem;
    toolkit::ItemId logo_id = toolkit::kNoItem;
    toolkit::ItemId title_id = toolkit::kNoItem;
    toolkit::Frame* tab_frame = nullptr;
    std::vector<std::pair<std::string, toolkit::Label*>> tab_btns;  // in creation order
    toolkit::Frame* inputs_frame = nullptr;
    toolkit::Label* lbl_target = nullptr;
    toolkit::Entry* key_entry = nullptr;
    toolkit::Label* lbl_delay = nullptr;
    toolkit::Entry* delay_entry = nullptr;
    toolkit::Frame* footer = nullptr;
    toolkit::Label* status_square = nullptr;
    toolkit::Label* hotkey_btn = nullptr;
    toolkit::ItemId pin_id = toolkit::kNoItem;
    toolkit::ItemId min_id = toolkit::kNoItem;
    toolkit::ItemId close_id = toolkit::kNoItem;
    toolkit::ItemId resize_id = toolkit::kNoItem;

    // The decoded logo at its stored size, and the copy the face shows.
    app::RgbaImage icon_base_img;
    QPixmap icon_img;

    // Tab order, activation from the keyboard and the focus ring.
    QPointer<toolkit::KeyboardFocus> keyboard;
    // The canvas controls whose state or value changes, as assistive technology knows them.
    int pin_control = -1;
    int resize_control = -1;
    int opacity_control = -1;
    int hue_control = -1;

    QPointer<QWidget> tooltip_window;
    // The status box's tooltip, which follows its state.
    QString status_tip;
    // The hotkey button's text before a capture began (UI thread).
    QString hotkey_text_before_capture;
};

inline void set_label_colours(toolkit::Label* label, const LabelColours& colours) {
    label->set_colors(app::qcolor(colours.background), app::qcolor(colours.foreground));
}

}  // namespace face
