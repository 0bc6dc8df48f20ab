#include "app/velmora_clicks.h"

#include "app/fonts.h"
#include "app/qcolor.h"
#include "clicking/status_look.h"
#include "platform/shell.h"
#include "toolkit/accessible.h"

PlatformServices PlatformServices::native() {
    platform::Backend backend = platform::make_backend();
    return {std::move(backend.mouse), std::move(backend.keyboard), std::move(backend.key_listener),
            std::move(backend.session), std::move(backend.hotkey)};
}

// The order of these steps matters: the window stays hidden until the face is complete, the
// palette, logo and fonts exist before any item, the sliders lie above every face item, and
// both threads run before the window shows.
VelmoraClicks::VelmoraClicks(QWidget* main_window, PlatformServices services)
    : root(main_window),
      key_listener_(std::move(services.key_listener)),
      input_session_(std::move(services.session)),
      global_hotkey_(std::move(services.global_hotkey)),
      ui_tasks_(main_window) {
    // Before any widget of the face exists: Qt keeps the first interface it makes for one.
    toolkit::install_accessibility();
    root->hide();
    root->setWindowFlag(Qt::FramelessWindowHint, true);
    watch_close();

    root->setFixedSize(window.size, window.size);
    // On XWayland the corners are see-through by their alpha as well: wlroots compositors make
    // neither a visible nor an input region of the X shape. The window's palette keeps the key
    // colour all the same, since the shape (honoured elsewhere) is read from a rendering on it.
    const bool alpha_corners = platform::wayland_session();
    root->setAttribute(Qt::WA_TranslucentBackground, alpha_corners);
    root->setAutoFillBackground(!alpha_corners);
    QPalette window_palette = root->palette();
    window_palette.setColor(QPalette::Window, app::qcolor(window.trans_color));
    root->setPalette(window_palette);

    load_logo();

    mouse = std::move(services.mouse);
    keyboard = std::move(services.keyboard);

    set_always_on_top(face.is_locked);

    face.font_title = app::face_font(window::FaceFont::title, window::kDesignSize);
    face.font_bold = app::face_font(window::FaceFont::bold, window::kDesignSize);
    face.font_input = app::face_font(window::FaceFont::input, window::kDesignSize);

    build_face();
    bind_hotkey_button();
    build_glyphs();
    create_side_sliders();
    bind_move_handlers();
    add_tooltips();
    describe_controls();

    start_click_worker();
    // Before the key listener, which owns `hotkey` once it runs.
    start_desktop_session();
    start_key_listener();

    show_window();
}

VelmoraClicks::~VelmoraClicks() {
    shutdown();
}

void VelmoraClicks::stop_actions() {
    // First, because an action waits inside the session while it connects or while its calls
    // are unanswered, and holds the action lock meanwhile; this also lets go of held keys.
    if (input_session_)
        input_session_->close();
    // Taken under the worker's action lock: once this returns, no click or key press starts.
    {
        std::lock_guard lock(action_mutex_);
        stop_ = true;
    }
    run_signal_.notify();
}

void VelmoraClicks::shutdown() {
    stop_actions();
    if (key_listener_)
        key_listener_->stop();
    if (global_hotkey_)
        global_hotkey_->stop();
    if (worker_.joinable())
        worker_.join();
}

void VelmoraClicks::start_click_worker() {
    worker_ = std::thread([this] { clicker_loop(); });
}

void VelmoraClicks::show_window() {
    window._startup_flag = true;
    // Geometry and layout only: running posted tasks here would run the key listener's work
    // before the main loop, out of its place. The native window exists afterwards, hidden.
    toolkit::settle_layout();
    set_appwindow();
    // The shape needs the settled face and the native window; it is in place before the
    // window first shows, so no square frame ever flashes.
    apply_colour_key();
    root->show();
    window._startup_flag = false;
    watch_map();
    watch_screen();
}

face::ColourState VelmoraClicks::colour_state() const {
    const auto look = clicking::status_look(clicking.switched_on, clicking.input_state);
    return {.running = look == clicking::StatusLook::running,
            .pinned = face.is_locked,
            .capturing = clicking.listening_for_hotkey,
            .no_input = look == clicking::StatusLook::no_input,
            .waiting = look == clicking::StatusLook::waiting};
}

face::FaceColours VelmoraClicks::colours() const {
    return face::face_colours(face, colour_state());
}
