// Laying the face out again for a new side.

#include "app/fonts.h"
#include "app/logo_file.h"
#include "app/velmora_clicks.h"
#include "toolkit/widgets.h"
#include "window/face_scale.h"

void VelmoraClicks::apply_scale() {
    const window::FaceLayout at = window::face_layout(window.size);

    face.canvas->setGeometry(0, 0, window.size, window.size);

    // Always from the stored source: resampling an earlier copy would blur a little more with
    // every resize.
    face.icon_img = app::logo_pixmap(face.icon_base_img, window::logo_side(window.size),
                                     face.canvas->devicePixelRatioF());
    face.canvas->set_image(face.logo_id, face.icon_img);

    face.canvas->set_box(face.ring_id, at.ring);
    face.canvas->set_box(face.inner_id, at.inner);

    using window::FaceFont;
    const auto font = [size = window.size](FaceFont which) { return app::face_font(which, size); };
    // A label's or an entry's row of the table at the new side: widths in characters stay as
    // built, and follow the new font.
    const auto fit = [size = window.size](auto* widget, const window::LabelRow& row) {
        widget->set_metrics(app::face_font(row.font, size), row.chars,
                            window::padding(row.pad, size));
    };

    face.canvas->set_centre(face.logo_id, at.logo);
    face.canvas->set_centre(face.title_id, at.title);
    face.canvas->set_font(face.title_id, font(FaceFont::title));
    face.canvas->set_centre(face.pin_id, at.pin);
    face.canvas->set_font(face.pin_id, font(FaceFont::icon));
    face.canvas->set_centre(face.min_id, at.min);
    face.canvas->set_font(face.min_id, font(FaceFont::btn));
    face.canvas->set_centre(face.close_id, at.close);
    face.canvas->set_font(face.close_id, font(FaceFont::close));
    face.canvas->set_centre(face.resize_id, at.resize);
    face.canvas->set_font(face.resize_id, font(FaceFont::res));

    toolkit::place_centered(face.tab_frame, at.tab_frame);
    for (const auto& [name, tab] : face.tab_btns)
        fit(tab, window::kTabLabel);

    toolkit::place_centered(face.inputs_frame, at.inputs_frame);
    fit(face.lbl_target, window::kCaptionLabel);
    fit(face.key_entry, window::kEntryField);
    fit(face.lbl_delay, window::kCaptionLabel);
    fit(face.delay_entry, window::kEntryField);

    toolkit::place_centered(face.footer, at.footer);
    fit(face.status_square, window::kStatusLabel);
    fit(face.hotkey_btn, window::kHotkeyLabel);

    draw_side_sliders();
}
