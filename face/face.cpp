// The face: ring, disc, logo and title as canvas items; the tab row, the key and delay fields
// and the footer as widgets laid over the disc; the four glyph controls.

#include "app/fonts.h"
#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "face/pin_glyph.h"
#include "platform/shell.h"
#include "toolkit/accessible.h"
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
    // The same places, fonts, widths and paddings that a rescale to `size` gives.
    const int size = window.size;
    const window::FaceLayout at = window::face_layout(size);
    const face::FaceColours colour = colours();
    const auto font = [size](const window::LabelRow& row) {
        return app::face_font(row.font, size);
    };
    const auto pad = [size](const window::LabelRow& row) { return window::padding(row.pad, size); };

    face.canvas = new toolkit::Canvas(root);
    // Unpainted on XWayland, whose window is see-through where nothing is drawn.
    face.canvas->set_background(platform::wayland_session() ? QColor()
                                                            : qcolor(window.trans_color));
    face.canvas->setGeometry(0, 0, size, size);

    face.ring_id =
        face.canvas->create_oval(at.ring, qcolor(colour.accent), QColor(), 1.0, {"draggable"});
    // The ring's outer edge lies on the colour key, which the window's shape cuts exactly.
    face.canvas->set_smooth(face.ring_id, false);
    face.inner_id =
        face.canvas->create_oval(at.inner, qcolor(colour.disc), QColor(), 1.0, {"draggable"});
    face.logo_id = face.canvas->create_image(at.logo, face.icon_img, {"draggable"});
    face.title_id = face.canvas->create_text(at.title, "Auto Clicker", face.font_title,
                                             qcolor(colour.accent), {"draggable"});

    const window::LabelRow& tab_row = window::kTabLabel;
    face.tab_frame = new toolkit::Frame(root, toolkit::Frame::Direction::row, qcolor(colour.disc));
    for (const char* mode : kModes) {
        auto* tab =
            new toolkit::Label(face.tab_frame, mode, font(tab_row), qcolor(colour.tab.background),
                               qcolor(colour.tab.foreground), tab_row.chars, pad(tab_row));
        tab->setCursor(Qt::PointingHandCursor);
        face.tab_frame->add(tab, {2, 0, 2, 0});
        const std::string name = mode;
        toolkit::bind(tab, EventKind::press, [this, name](const Event&) { set_mode(name); });
        face.tab_btns.emplace_back(name, tab);
    }
    toolkit::place_centered(face.tab_frame, at.tab_frame);

    set_mode(clicking::mode_name(clicking.current_mode.load()));

    face.inputs_frame =
        new toolkit::Frame(root, toolkit::Frame::Direction::row, qcolor(colour.disc));
    const auto add_column = [&](const QString& caption, const char* text, toolkit::Label*& label,
                                toolkit::Entry*& entry, clicking::GuardedText& shared) {
        const window::LabelRow& caption_row = window::kCaptionLabel;
        const window::LabelRow& entry_row = window::kEntryField;
        auto* column = new toolkit::Frame(face.inputs_frame, toolkit::Frame::Direction::column,
                                          qcolor(colour.disc));
        face.inputs_frame->add(column, {5, 0, 5, 0});
        label = new toolkit::Label(
            column, caption, font(caption_row), qcolor(colour.caption.background),
            qcolor(colour.caption.foreground), caption_row.chars, pad(caption_row));
        column->add(label, {0, 0, 0, 2});
        entry =
            new toolkit::Entry(column, text, font(entry_row), qcolor(colour.entry.background),
                               qcolor(colour.entry.foreground), entry_row.chars, pad(entry_row));
        column->add(entry, {});
        // The worker reads this copy on every cycle; it follows every edit, partial ones too.
        shared.set(text);
        QObject::connect(entry, &QLineEdit::textChanged,
                         [&shared](const QString& now) { shared.set(now.toStdString()); });
    };
    add_column("TARGET KEY", clicking::kStartKeyText, face.lbl_target, face.key_entry,
               clicking.key_text);
    add_column("DELAY (SEC)", clicking::kStartDelayText, face.lbl_delay, face.delay_entry,
               clicking.delay_text);
    toolkit::place_centered(face.inputs_frame, at.inputs_frame);

    const window::LabelRow& status_row = window::kStatusLabel;
    const window::LabelRow& hotkey_row = window::kHotkeyLabel;
    face.footer = new toolkit::Frame(root, toolkit::Frame::Direction::row, qcolor(colour.disc));
    face.status_square = new toolkit::Label(face.footer, QString(), font(status_row), QColor(),
                                            QColor(), status_row.chars, pad(status_row));
    face.footer->add(face.status_square, {2, 0, 2, 0});
    show_status();
    face.hotkey_btn = new toolkit::Label(
        face.footer, "TOGGLE: [ " + QString::fromStdString(get_key_name(clicking.hotkey)) + " ]",
        font(hotkey_row), qcolor(colour.hotkey.background), qcolor(colour.hotkey.foreground),
        hotkey_row.chars, pad(hotkey_row));
    face.hotkey_btn->setCursor(Qt::PointingHandCursor);
    face.footer->add(face.hotkey_btn, {2, 0, 2, 0});
    toolkit::place_centered(face.footer, at.footer);
}

void VelmoraClicks::build_glyphs() {
    face::register_pin_painters(*face.canvas);

    const int size = window.size;
    const window::FaceLayout at = window::face_layout(size);
    const face::FaceColours colour = colours();
    using window::FaceFont;

    const auto on = [this](toolkit::ItemId id, EventKind kind, auto handler) {
        face.canvas->bind(id, kind, std::move(handler));
    };
    // A glyph's hover look: the pointing cursor (`shape`) and `over`'s colour while the pointer
    // is on it, `rest`'s after; both read the colours of that moment.
    const auto hover_look = [this, &on](toolkit::ItemId id, Qt::CursorShape shape,
                                        std::string face::FaceColours::*over,
                                        std::string face::FaceColours::*rest) {
        on(id, EventKind::enter, [this, id, shape, over](const Event&) {
            face.canvas->set_item_cursor(shape);
            face.canvas->set_fill(id, qcolor(colours().*over));
        });
        on(id, EventKind::leave, [this, id, rest](const Event&) {
            face.canvas->reset_cursor();
            face.canvas->set_fill(id, qcolor(colours().*rest));
        });
    };
    using C = face::FaceColours;

    face.pin_id = face.canvas->create_text(
        at.pin, glyph(kPinPinned), app::face_font(FaceFont::icon, size), qcolor(colour.pin));
    on(face.pin_id, EventKind::press, [this](const Event& event) { toggle_lock(event); });
    hover_look(face.pin_id, Qt::PointingHandCursor, &C::pin_hover, &C::pin);

    face.min_id = face.canvas->create_text(
        at.min, glyph(0x2014), app::face_font(FaceFont::btn, size), qcolor(colour.glyph));
    on(face.min_id, EventKind::press, [this](const Event& event) { minimize_to_taskbar(event); });
    hover_look(face.min_id, Qt::PointingHandCursor, &C::glyph_hover, &C::glyph);

    face.close_id = face.canvas->create_text(
        at.close, glyph(0x2715), app::face_font(FaceFont::close, size), qcolor(colour.glyph));
    on(face.close_id, EventKind::press, [this](const Event&) { close_window(); });
    hover_look(face.close_id, Qt::PointingHandCursor, &C::close_hover, &C::glyph);

    face.resize_id = face.canvas->create_text(
        at.resize, glyph(0x2921), app::face_font(FaceFont::res, size), qcolor(colour.resize));
    face.canvas->set_hidden(face.resize_id, face.is_locked);
    on(face.resize_id, EventKind::press, [this](const Event& event) { start_resize(event); });
    on(face.resize_id, EventKind::motion, [this](const Event& event) { do_resize(event); });
    on(face.resize_id, EventKind::release, [this](const Event& event) { end_resize(event); });
    hover_look(face.resize_id, Qt::SizeFDiagCursor, &C::glyph_hover, &C::glyph);
}

void VelmoraClicks::set_mode(std::string_view mode) {
    const auto before = clicking.current_mode.load();
    clicking.current_mode = clicking::mode_from_name(mode);
    // A recolouring repaints the same mode on every motion of a hue drag: only a new mode is
    // news to a screen reader.
    const bool moved = clicking.current_mode.load() != before;
    const face::FaceColours colour = colours();
    for (const auto& [name, tab] : face.tab_btns) {
        face::set_label_colours(tab, name == mode ? colour.tab_selected : colour.tab);
        if (moved)
            toolkit::notify_state_changed(tab);
    }
}

void VelmoraClicks::toggle_lock(const Event&) {
    face.is_locked = !face.is_locked;
    set_always_on_top(face.is_locked);
    const face::FaceColours colour = colours();
    face.canvas->set_text(face.pin_id, glyph(face.is_locked ? kPinPinned : kPinUnpinned));
    face.canvas->set_fill(face.pin_id, qcolor(colour.pin));
    // Hiding leaves the glyph's colour as it was; only a glyph about to show is recoloured.
    if (!face.is_locked)
        face.canvas->set_fill(face.resize_id, qcolor(colour.resize));
    face.canvas->set_hidden(face.resize_id, face.is_locked);
    set_opacity_slider_visibility(!face.is_locked);
    face.canvas->notify_control(face.pin_control, QAccessible::StateChanged);
    // A focused slider or resize glyph may have gone, and its ring with it.
    if (face.keyboard != nullptr)
        face.keyboard->refresh();
}
