// The global hotkey, its capture and the run toggle, fed through the recording key listener.

#include <thread>

#include "record_fixture.h"

namespace {

using platform::fake::char_key;
using platform::fake::named_key;

// Tests the path of a key press: the listener takes it, a task is posted for the UI thread, and
// running that task changes the run state and the labels. Most tests use a helper that feeds a key
// and runs the tasks in one go. Those about threads, quick presses or teardown feed the listener
// directly and run the tasks later, to look at or change things in between. The last test goes one
// step further and waits for the click that the running state causes.
QColor c(const char* text) {
    return QColor(QString::fromLatin1(text));
}

class HotkeyTest : public RecordTest {
protected:
    // Both steps are needed: after the listener's feed alone the toggle is still waiting in the
    // queue, and a check made then would see the old state.
    void feed(const platform::Key& key) {
        listener_->feed(key);
        run_posted();
    }
    void expect_button(const char* text, const char* bg, const char* fg) {
        EXPECT_EQ(r().face.hotkey_btn->text(), text);
        EXPECT_EQ(r().face.hotkey_btn->background(), c(bg));
        EXPECT_EQ(r().face.hotkey_btn->foreground(), c(fg));
    }
    void expect_status(const char* text, const char* bg, const char* fg) {
        EXPECT_EQ(r().face.status_square->text(), text);
        EXPECT_EQ(r().face.status_square->background(), c(bg));
        EXPECT_EQ(r().face.status_square->foreground(), c(fg));
    }
};

TEST_F(HotkeyTest, F6TogglesAndShowsTheRunState) {
    // The record must have started the listener by itself, since no test does.
    ASSERT_TRUE(listener_->started());
    feed(platform::f6_key());
    EXPECT_TRUE(r().clicking.running);
    expect_status("RUNNING", "#ff4d00", "black");
    // The same colour as at first display: running leaves the ring alone.
    EXPECT_EQ(canvas().item(r().face.ring_id).fill, c("#ff4d00"));

    feed(char_key(U'x'));
    EXPECT_TRUE(r().clicking.running) << "other keys do nothing";

    feed(platform::f6_key());
    EXPECT_FALSE(r().clicking.running);
    expect_status("READY", "#1d2933", "#ff4d00");
}

TEST_F(HotkeyTest, ToggleRunsOnTheUiThreadNotTheListeners) {
    // A press reported on another thread changes nothing until the UI thread runs its tasks.
    std::thread listener_thread([this] { listener_->feed(platform::f6_key()); });
    // Joined before looking, so the press has been fully handled by the listener: a state that is
    // still off then means the toggle is queued, not merely late.
    listener_thread.join();
    EXPECT_FALSE(r().clicking.running);
    EXPECT_EQ(r().face.status_square->text(), "READY");
    run_posted();
    EXPECT_TRUE(r().clicking.running);
}

// The key listener runs on until the record shuts it down, after the main window has gone: its
// presses then, and the tasks they queued before, must never reach the record or the window.
TEST_F(HotkeyTest, PressesAroundTheWindowsEndChangeNothing) {
    // Queued while the window lives; the two below arrive after its end. The total is odd on
    // purpose to the result: three toggles from off would end at running, so running them all
    // could not pass unnoticed.
    listener_->feed(platform::f6_key());
    delete window_.data();
    listener_->feed(platform::f6_key());
    listener_->feed(platform::f6_key());
    run_posted();
    EXPECT_FALSE(r().clicking.running) << "no toggle ran after the window had gone";
}

TEST_F(HotkeyTest, TasksQueuedWhenTheRecordGoesNeverRun) {
    // Starts the capture directly, without a press on the button.
    r().ask_for_hotkey(toolkit::Event{});
    listener_->feed(char_key(U'q'));  // the capture's task for the button
    listener_->feed(char_key(U'q'));  // a toggle
    record_->shutdown();
    // Frees the record while both tasks are still in the queue.
    record_.reset();
    ASSERT_TRUE(window_) << "the window outlives the record here";
    run_posted();  // would run both on the freed record
    // The labels are looked up through the window, because the record that normally leads to them
    // is gone.
    QStringList texts;
    for (const toolkit::Label* label : window_->findChildren<toolkit::Label*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("[ PRESS ANY KEY ]")) << "the capture's task did not run";
    EXPECT_TRUE(texts.contains("READY")) << "nor the toggle";
}

// Both presses are queued before either task runs, and each must count: off, on, off. If two
// waiting presses were merged into one toggle, clicking would be left running.
TEST_F(HotkeyTest, TwoQuickPressesEndWhereTheyStarted) {
    listener_->feed(platform::f6_key());
    listener_->feed(platform::f6_key());
    run_posted();
    EXPECT_FALSE(r().clicking.running);
    EXPECT_EQ(r().face.status_square->text(), "READY");
}

TEST_F(HotkeyTest, ButtonLooksWhileCapturing) {
    expect_button("TOGGLE: [ F6 ]", "#1d2933", "#d7e3e8");
    enter(r().face.hotkey_btn);
    expect_button("TOGGLE: [ F6 ]", "#ff4d00", "white");
    leave(r().face.hotkey_btn);
    expect_button("TOGGLE: [ F6 ]", "#1d2933", "#d7e3e8");

    press_widget(r().face.hotkey_btn);
    EXPECT_TRUE(r().clicking.listening_for_hotkey);
    expect_button("[ PRESS ANY KEY ]", "#ff4d00", "black");
    // During a capture, neither hovering nor another press may change the prompt or its colours.
    enter(r().face.hotkey_btn);
    leave(r().face.hotkey_btn);
    press_widget(r().face.hotkey_btn);
    expect_button("[ PRESS ANY KEY ]", "#ff4d00", "black");

    feed(char_key(U'q'));
    EXPECT_FALSE(r().clicking.listening_for_hotkey);
    expect_button("TOGGLE: [ Q ]", "#1d2933", "#d7e3e8");
    EXPECT_FALSE(r().clicking.running) << "the capturing press toggles nothing";
}

TEST_F(HotkeyTest, CapturedKeyReplacesF6) {
    press_widget(r().face.hotkey_btn);
    feed(char_key(U'q'));
    // The old key must do nothing now; only the captured one toggles.
    feed(platform::f6_key());
    EXPECT_FALSE(r().clicking.running);
    feed(char_key(U'q'));
    EXPECT_TRUE(r().clicking.running);
}

// Keys that users would not think of as hotkeys are captured all the same, named on the
// button, and then toggle; F6 no longer does.
TEST_F(HotkeyTest, OddKeysAreCapturedNamedAndThenToggle) {
    platform::Key bare;  // neither character nor name: its textual form
    bare.code = 0x800000BF;
    const struct {
        const char* what;
        platform::Key key;
        const char* button;
    } rows[] = {
        {"a modifier alone", named_key(0xFFE3, "ctrl_l"), "TOGGLE: [ CTRL_L ]"},
        {"right shift", named_key(0xFFE2, "shift_r"), "TOGGLE: [ SHIFT_R ]"},
        {"Escape", named_key(0xFF1B, "esc"), "TOGGLE: [ ESC ]"},
        {"a media key", named_key(0x1008FF14, "play_pause"), "TOGGLE: [ PLAY_PAUSE ]"},
        {"no character, no name", bare, nullptr},
        {"a letter whose capital is two letters", char_key(U'\u00df'), "TOGGLE: [ SS ]"},
        {"a right-to-left letter", char_key(U'\u05d0'), "TOGGLE: [ \u05d0 ]"},
        {"an emoji", char_key(U'\U0001f600'), "TOGGLE: [ \U0001f600 ]"},
    };
    // All rows share one record, so each starts with the hotkey the previous row left. A row must
    // therefore end switched off, or the next row's first check would fail.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        press_widget(r().face.hotkey_btn);
        feed(row.key);
        EXPECT_FALSE(r().clicking.running) << "the capturing press toggles nothing";
        // A row without a button text takes its expectation from the key's own textual form in
        // capitals.
        const std::string shown =
            row.button != nullptr
                ? row.button
                : "TOGGLE: [ " + QString::fromStdString(row.key.text()).toUpper().toStdString() +
                      " ]";
        EXPECT_EQ(r().face.hotkey_btn->text().toStdString(), shown);
        // Needed beside the comparison above: where the expected text is built from text() itself,
        // an empty name would match on both sides.
        EXPECT_FALSE(row.key.text().empty());
        feed(platform::f6_key());
        EXPECT_FALSE(r().clicking.running) << "F6 is no longer the hotkey";
        feed(row.key);
        EXPECT_TRUE(r().clicking.running);
        feed(row.key);
        EXPECT_FALSE(r().clicking.running);
    }
}

// The pressed key is both the one to capture and the current hotkey; the capture must win. Only
// the next press of it toggles.
TEST_F(HotkeyTest, CapturingTheCurrentHotkeyDoesNotToggle) {
    press_widget(r().face.hotkey_btn);
    feed(platform::f6_key());
    EXPECT_FALSE(r().clicking.running);
    expect_button("TOGGLE: [ F6 ]", "#1d2933", "#d7e3e8");
    feed(platform::f6_key());
    EXPECT_TRUE(r().clicking.running);
}

TEST_F(HotkeyTest, CapturingWhileRunningKeepsRunningUntilTheNewKey) {
    feed(platform::f6_key());
    press_widget(r().face.hotkey_btn);
    feed(named_key(0xff1b, "escape"));
    // The capture neither stops clicking nor counts as a toggle, so the run ends only with the
    // second press of the new key.
    EXPECT_TRUE(r().clicking.running);
    expect_button("TOGGLE: [ ESCAPE ]", "#1d2933", "#d7e3e8");
    feed(named_key(0xff1b, "escape"));
    EXPECT_FALSE(r().clicking.running);
}

TEST_F(HotkeyTest, WorkerFollowsTheToggle) {
    feed(platform::f6_key());
    // The first click follows within one idle look; wait for it without a fixed sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The click comes from the worker in its own time, so the log is polled. The deadline keeps a
    // worker that never clicks from hanging the test.
    while (log_.snapshot().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // Tells a click from a timeout, and must come before front(), which is undefined on an empty
    // log.
    ASSERT_FALSE(log_.snapshot().empty());
    // Only the first entry is compared, as more clicks may have followed by now. It is a left
    // click because no tab was pressed and the left mouse button is the starting mode.
    EXPECT_EQ(log_.snapshot().front(), "click left");
}

}  // namespace
