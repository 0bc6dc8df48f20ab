// Laying the face out again for a new side.

#include "app/fonts.h"
#include "app/logo_file.h"
#include "app/velmora_clicks.h"
#include "toolkit/widgets.h"
#include "window/face_scale.h"

void VelmoraClicks::apply_scale() {
    const window::FaceMetrics m = window::face_metrics(size);
    const window::FaceLayout at = window::face_layout(size);

    canvas->setGeometry(0, 0, size, size);

    // Always from the stored source: resampling an earlier copy would blur a little more with
    // every resize.
    icon_img = app::logo_pixmap(icon_base_img, m.logo, canvas->devicePixelRatioF());
    canvas->set_image(logo_id, icon_img);

    canvas->set_box(ring_id, at.ring);
    canvas->set_box(inner_id, at.inner);

    using app::FontStyle;
    const QFont f_title = app::make_font(app::kSegoeUiBlack, m.title, FontStyle::italic);
    const QFont f_bold = app::make_font(app::kSegoeUi, m.bold, FontStyle::bold);
    const QFont f_input = app::make_font(app::kSegoeUi, m.input, FontStyle::bold);
    const QFont f_icon = app::make_font(app::kSegoeMdl2, m.icon, FontStyle::normal);
    const QFont f_btn = app::make_font(app::kSegoeUi, m.btn, FontStyle::bold);
    const QFont f_close = app::make_font(app::kSegoeUi, m.close, FontStyle::bold);
    const QFont f_res = app::make_font(app::kSegoeUi, m.res, FontStyle::bold);
    const QFont f_status = app::make_font(app::kSegoeUiBlack, m.status, FontStyle::normal);

    canvas->set_centre(logo_id, at.logo);
    canvas->set_centre(title_id, at.title);
    canvas->set_font(title_id, f_title);
    canvas->set_centre(pin_id, at.pin);
    canvas->set_font(pin_id, f_icon);
    canvas->set_centre(min_id, at.min);
    canvas->set_font(min_id, f_btn);
    canvas->set_centre(close_id, at.close);
    canvas->set_font(close_id, f_close);
    canvas->set_centre(resize_id, at.resize);
    canvas->set_font(resize_id, f_res);

    // Widths in characters stay as built; they follow the new fonts.
    toolkit::place_centered(tab_frame, at.tab_frame);
    for (const auto& [name, tab] : tab_btns)
        tab->set_metrics(f_bold, 9, m.tab_pad);

    toolkit::place_centered(inputs_frame, at.inputs_frame);
    lbl_target->set_metrics(f_bold, 0, 0);
    key_entry->set_metrics(f_input, 10, m.tab_pad);
    lbl_delay->set_metrics(f_bold, 0, 0);
    delay_entry->set_metrics(f_input, 10, m.tab_pad);

    toolkit::place_centered(footer, at.footer);
    status_square->set_metrics(f_status, 10, m.status_pad);
    hotkey_btn->set_metrics(f_bold, 16, m.status_pad);

    draw_side_sliders();
}
