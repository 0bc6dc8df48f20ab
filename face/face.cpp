// The face: ring, disc, logo and title as canvas items; the tab row, the key and delay fields
// and the footer as widgets laid over the disc; the four glyph controls.

#include "app/fonts.h"
#include "app/palette.h"
#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "face/pin_glyph.h"
#include "window/face_scale.h"

using app::qcolor;
using toolkit::Event;
using toolkit::EventKind;

namespace {

constexpr char32_t kPinPinned = 0xE718;
constexpr char32_t kPinUnpinned = 0xE77A;

QString glyph(char32_t code) {
    return QString::fromUcs4(&code, 1);
}

const char* const kModes[] = {"Mouse L", "Mouse R", "Keyboard"};

}  // namespace

void VelmoraClicks::build_face() {
    // The same places and paddings that a rescale to `size` gives, here the design layout.
    const window::FaceLayout at = window::face_layout(size);
    const window::FaceMetrics m = window::face_metrics(size);

    canvas = new toolkit::Canvas(root);
    canvas->set_background(qcolor(trans_color));
    canvas->setGeometry(0, 0, size, size);

    ring_id = canvas->create_oval(at.ring, qcolor(clr_accent), QColor(), 1.0, {"draggable"});
    // The ring's outer edge lies on the colour key, which the window's shape cuts exactly.
    canvas->set_smooth(ring_id, false);
    inner_id = canvas->create_oval(at.inner, qcolor(clr_bg), QColor(), 1.0, {"draggable"});
    logo_id = canvas->create_image(at.logo, icon_img, {"draggable"});
    title_id = canvas->create_text(at.title, "Auto Clicker", font_title, qcolor(clr_accent),
                                   {"draggable"});

    tab_frame = new toolkit::Frame(root, toolkit::Frame::Direction::row, qcolor(clr_bg));
    for (const char* mode : kModes) {
        auto* tab = new toolkit::Label(tab_frame, mode, font_bold, qcolor(clr_input),
                                       qcolor(clr_text), 9, m.tab_pad);
        tab->setCursor(Qt::PointingHandCursor);
        tab_frame->add(tab, {2, 0, 2, 0});
        const std::string name = mode;
        toolkit::bind(tab, EventKind::press, [this, name](const Event&) { set_mode(name); });
        tab_btns.emplace_back(name, tab);
    }
    toolkit::place_centered(tab_frame, at.tab_frame);

    set_mode("Mouse L");

    inputs_frame = new toolkit::Frame(root, toolkit::Frame::Direction::row, qcolor(clr_bg));
    const auto add_column = [this, &m](const QString& caption, const QString& text,
                                       toolkit::Label*& label, toolkit::Entry*& entry,
                                       clicking::GuardedText& shared) {
        auto* column =
            new toolkit::Frame(inputs_frame, toolkit::Frame::Direction::column, qcolor(clr_bg));
        inputs_frame->add(column, {5, 0, 5, 0});
        label = new toolkit::Label(column, caption, font_bold, qcolor(clr_bg), qcolor(clr_accent));
        column->add(label, {0, 0, 0, 2});
        entry = new toolkit::Entry(column, text, font_input, qcolor(clr_input), qcolor(app::kWhite),
                                   10, m.tab_pad);
        column->add(entry, {});
        // The worker reads this copy on every cycle; it follows every edit, partial ones too.
        shared.set(text.toStdString());
        QObject::connect(entry, &QLineEdit::textChanged,
                         [&shared](const QString& now) { shared.set(now.toStdString()); });
    };
    add_column("TARGET KEY", "e", lbl_target, key_entry, key_text);
    add_column("DELAY (SEC)", "0.1", lbl_delay, delay_entry, delay_text);
    toolkit::place_centered(inputs_frame, at.inputs_frame);

    footer = new toolkit::Frame(root, toolkit::Frame::Direction::row, qcolor(clr_bg));
    const QFont font_status = app::make_font(app::kSegoeUiBlack, m.status, app::FontStyle::normal);
    status_square = new toolkit::Label(footer, "READY", font_status, qcolor(clr_input),
                                       qcolor(clr_accent), 10, m.status_pad);
    footer->add(status_square, {2, 0, 2, 0});
    hotkey_btn = new toolkit::Label(footer, "TOGGLE: [ F6 ]", font_bold, qcolor(clr_input),
                                    qcolor(clr_text), 16, m.status_pad);
    hotkey_btn->setCursor(Qt::PointingHandCursor);
    footer->add(hotkey_btn, {2, 0, 2, 0});
    toolkit::place_centered(footer, at.footer);
}

void VelmoraClicks::build_glyphs() {
    face::register_pin_painters(*canvas);

    const window::FaceLayout at = window::face_layout(size);
    const window::FaceMetrics m = window::face_metrics(size);
    const QFont f_icon = app::make_font(app::kSegoeMdl2, m.icon, app::FontStyle::normal);
    const QFont f_btn = app::make_font(app::kSegoeUi, m.btn, app::FontStyle::bold);
    const QFont f_close = app::make_font(app::kSegoeUi, m.close, app::FontStyle::bold);
    const QFont f_res = app::make_font(app::kSegoeUi, m.res, app::FontStyle::bold);

    const auto on = [this](toolkit::ItemId id, EventKind kind, auto handler) {
        canvas->bind(id, kind, std::move(handler));
    };

    pin_id = canvas->create_text(at.pin, glyph(kPinPinned), f_icon, qcolor(clr_accent));
    on(pin_id, EventKind::press, [this](const Event& event) { toggle_lock(event); });
    on(pin_id, EventKind::enter, [this](const Event&) {
        canvas->set_item_cursor(Qt::PointingHandCursor);
        canvas->set_fill(pin_id, qcolor(is_locked ? app::kPinHoverPinned : app::kWhite));
    });
    on(pin_id, EventKind::leave, [this](const Event&) {
        canvas->reset_cursor();
        canvas->set_fill(pin_id, qcolor(is_locked ? clr_accent : clr_text));
    });

    min_id = canvas->create_text(at.min, glyph(0x2014), f_btn, qcolor(clr_text));
    on(min_id, EventKind::press, [this](const Event& event) { minimize_to_taskbar(event); });
    on(min_id, EventKind::enter, [this](const Event&) {
        canvas->set_item_cursor(Qt::PointingHandCursor);
        canvas->set_fill(min_id, qcolor(app::kWhite));
    });
    on(min_id, EventKind::leave, [this](const Event&) {
        canvas->reset_cursor();
        canvas->set_fill(min_id, qcolor(clr_text));
    });

    close_id = canvas->create_text(at.close, glyph(0x2715), f_close, qcolor(clr_text));
    on(close_id, EventKind::press, [this](const Event&) { close_window(); });
    on(close_id, EventKind::enter, [this](const Event&) {
        canvas->set_item_cursor(Qt::PointingHandCursor);
        canvas->set_fill(close_id, qcolor(app::kCloseHover));
    });
    on(close_id, EventKind::leave, [this](const Event&) {
        canvas->reset_cursor();
        canvas->set_fill(close_id, qcolor(clr_text));
    });

    resize_id = canvas->create_text(at.resize, glyph(0x2921), f_res, qcolor(clr_bg));
    canvas->set_hidden(resize_id, true);
    on(resize_id, EventKind::press, [this](const Event& event) { start_resize(event); });
    on(resize_id, EventKind::motion, [this](const Event& event) { do_resize(event); });
    on(resize_id, EventKind::release, [this](const Event& event) { end_resize(event); });
    on(resize_id, EventKind::enter, [this](const Event&) {
        canvas->set_item_cursor(Qt::SizeFDiagCursor);
        canvas->set_fill(resize_id, qcolor(app::kWhite));
    });
    on(resize_id, EventKind::leave, [this](const Event&) {
        canvas->reset_cursor();
        canvas->set_fill(resize_id, qcolor(clr_text));
    });
}

void VelmoraClicks::set_mode(std::string_view mode) {
    current_mode = clicking::mode_from_name(mode);
    for (const auto& [name, tab] : tab_btns) {
        if (name == mode) {
            tab->set_colors(qcolor(clr_accent), qcolor(app::kWhite));
        } else {
            tab->set_colors(qcolor(clr_input), qcolor(clr_text));
        }
    }
}

void VelmoraClicks::toggle_lock(const Event&) {
    is_locked = !is_locked;
    set_always_on_top(is_locked);
    if (is_locked) {
        canvas->set_text(pin_id, glyph(kPinPinned));
        canvas->set_fill(pin_id, qcolor(clr_accent));
        canvas->set_hidden(resize_id, true);
    } else {
        canvas->set_text(pin_id, glyph(kPinUnpinned));
        canvas->set_fill(pin_id, qcolor(clr_text));
        canvas->set_fill(resize_id, qcolor(clr_text));
        canvas->set_hidden(resize_id, false);
    }
    set_opacity_slider_visibility(!is_locked);
}
