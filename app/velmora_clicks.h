#pragma once
// The one application record: every piece of state and every handler of the widget.
// The state is grouped by subsystem, each group declared in its own folder with the rules that
// derive from it; member functions live beside the subsystem that owns them: clicking/ (worker,
// hotkey), face/ (layout, tabs, pin, glyphs, tooltips), window/ (the main window's attributes,
// moving, ghost resizing, scaling), sliders/ (the arc sliders), app/ (start-up, logo).

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "clicking/click_worker.h"
#include "clicking/clicking_state.h"
#include "face/face_colours.h"
#include "face/face_state.h"
#include "platform/input.h"
#include "sliders/sliders_state.h"
#include "toolkit/canvas.h"
#include "toolkit/post.h"
#include "window/window_state.h"

// The input facility's pieces that the record drives. Unit tests pass the recording backend.
struct PlatformServices {
    std::unique_ptr<platform::MouseController> mouse;
    std::unique_ptr<platform::KeyboardController> keyboard;
    std::unique_ptr<platform::KeyListener> key_listener;
    // Null where input needs no session and the key listener sees every key (X11, Windows).
    std::shared_ptr<platform::InputSession> session = nullptr;
    std::unique_ptr<platform::GlobalHotkey> global_hotkey = nullptr;

    static PlatformServices native();
};

class VelmoraClicks {
public:
    // `root` is the main window, already titled. Returns with the face built, the click worker
    // and the key listener running and the window shown.
    explicit VelmoraClicks(QWidget* root, PlatformServices services = PlatformServices::native());
    // Stops and joins both threads.
    ~VelmoraClicks();
    VelmoraClicks(const VelmoraClicks&) = delete;
    VelmoraClicks& operator=(const VelmoraClicks&) = delete;

    // Ends both background threads and waits for them (an idle worker at once, one in a sleep
    // within 50 ms). No click or key press starts once this has begun. Safe to call more than
    // once.
    void shutdown();
    // Makes sure no further action starts, without waiting for the worker: called when the main
    // window closes, before the main loop has even returned.
    void stop_actions();

    // --- clicking/ ---
    void clicker_loop();
    void on_key_press(const platform::Key& key);  // key listener thread
    std::string get_key_name(const platform::Key& key) const;
    void ask_for_hotkey(const toolkit::Event& event);
    void execute_toggle();
    // A press of the hotkey that the desktop reported, or its "toggle" action (the global
    // hotkey's thread).
    void on_global_toggle();
    // Hands one toggle to the UI thread (from the key listener's or the global hotkey's thread).
    void post_toggle();
    // The input session's new state, on the UI thread. A session lost while running stops the
    // clicking: the face then shows that nothing can be sent and why, and the next toggle asks
    // anew. One granted while switched on starts the clicking.
    void on_input_state(platform::InputState state, platform::InputCause cause);
    // Sets `running` from the switch and the input state, and wakes the worker on a change.
    void follow_switch();
    // Writes the status box's look (clicking/status_look.h) and its tooltip.
    void show_status();

    // --- face/ ---
    void set_mode(std::string_view mode);
    void toggle_lock(const toolkit::Event& event);

    // --- face/ tooltips ---
    void show_tooltip(const toolkit::Event& event, const QString& text);
    void hide_tooltip(const toolkit::Event* event = nullptr);
    void bind_widget_tooltip(QWidget* widget, const QString& text);
    // `item` is an item id; the overload takes a tag name.
    void bind_canvas_tooltip(toolkit::ItemId item, const QString& text);
    void bind_canvas_tooltip(const std::string& tag, const QString& text);
    void add_tooltips();

    // --- window/ shell ---
    void set_always_on_top(bool on_top);
    // Makes the pixels of `trans_color` see-through and click-through.
    void apply_colour_key();
    void set_appwindow();
    void minimize_to_taskbar(const toolkit::Event& event);
    // `mapped` is the window whose map event this is; only the main window's own counts.
    void restore_window(const QWidget* mapped);
    void _apply_restore();
    // Starts a one-shot timer on the UI thread. Empty: a toolkit timer tied to the main window.
    // Tests put their own here to run the timers when they choose.
    std::function<void(int milliseconds, std::function<void()> task)> start_one_shot;
    // Destroys the main window, which ends the main loop; no action starts after this.
    void close_window();

    // --- window/ moving and ghost resizing ---
    void start_move(const toolkit::Event& event);
    void do_move(const toolkit::Event& event);
    void start_resize(const toolkit::Event& event);
    void do_resize(const toolkit::Event& event);
    void end_resize(const toolkit::Event& event);

    // --- window/ scaling ---
    void apply_scale();

    // --- sliders/ ---
    void create_side_sliders();
    QPointF arc_point(double radius, double angle) const;
    void set_opacity_slider_visibility(bool visible);
    void draw_side_sliders();
    void set_slider_from_event(const toolkit::Event& event);
    void drag_opacity(const toolkit::Event& event);
    void stop_opacity_drag(const toolkit::Event& event);
    void update_opacity_from_event(const toolkit::Event& event);
    void set_hue_from_event(const toolkit::Event& event);

    // What the face's colours depend on now, and the colours that gives.
    face::ColourState colour_state() const;
    face::FaceColours colours() const;

    // State, grouped by the subsystem whose rules derive from it. Starting values are the
    // groups' default member values.
    clicking::ClickingState clicking;
    face::FaceState face;
    window::WindowState window;
    sliders::SlidersState sliders;

    // The main window; every window, widget and canvas item of the widget belongs to its tree.
    QPointer<QWidget> root;

    std::unique_ptr<platform::MouseController> mouse;        // the worker's alone once it runs
    std::unique_ptr<platform::KeyboardController> keyboard;  // the same

private:
    void load_logo();
    void build_face();
    void build_glyphs();
    void bind_move_handlers();
    void bind_hotkey_button();
    // The hotkey button in its resting colours once a capture has its outcome.
    void show_capture_ended();
    void start_click_worker();
    void start_key_listener();
    void start_desktop_session();
    void show_window();
    void watch_map();
    void watch_screen();
    void set_window_flag(Qt::WindowType flag, bool on);
    void watch_close();

    std::unique_ptr<platform::KeyListener> key_listener_;
    std::shared_ptr<platform::InputSession> input_session_;
    std::unique_ptr<platform::GlobalHotkey> global_hotkey_;
    // What the key listener, the global hotkey and the input session hand to the UI thread:
    // their tasks capture this record and touch the window, so they run only while both exist.
    toolkit::UiTasks ui_tasks_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::mutex action_mutex_;
    // Wakes the idle worker; notified after every write of `running` and of `stop_`, and after
    // every fall of `toggles_pending_`.
    clicking::RunSignal run_signal_;
    // Hotkey toggles posted and not yet made. The one exception to "only the UI thread writes
    // what the worker reads": the key listener raises it before posting the toggle, so that the
    // worker makes no action between the hotkey's arrival and the toggle (see WorkerInputs).
    std::atomic<int> toggles_pending_{0};
};
