// The record with a desktop that grants input and the hotkey (a Wayland desktop's portals),
// played by small fakes: the NO INPUT state, asking again, and one toggle per press.

#include <atomic>
#include <mutex>
#include <vector>

#include "record_fixture.h"

namespace {

using platform::InputState;
using platform::fake::char_key;

class FakeSession final : public platform::InputSession {
public:
    InputState state() const override { return state_; }
    void set_state_handler(Handler handler) override { handler_ = std::move(handler); }
    void open() override {
        ++opens;
        state_ = InputState::connecting;
    }
    void close() override { ++closes; }
    // What the session's thread would report.
    void report(InputState state) {
        state_ = state;
        handler_(state);
    }
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};

private:
    std::atomic<InputState> state_{InputState::connecting};
    Handler handler_;
};

class FakeDesktopHotkey final : public platform::GlobalHotkey {
public:
    void start(const platform::Key& key, Handler toggle) override {
        std::lock_guard lock(mutex_);
        keys.push_back(key);
        toggle_ = std::move(toggle);
    }
    void rebind(const platform::Key& key) override {
        std::lock_guard lock(mutex_);
        keys.push_back(key);
    }
    bool bound() const override { return is_bound; }
    void stop() override {}
    // A press of the bound key, as the desktop reports it.
    void press() { toggle_(); }
    std::vector<platform::Key> bound_keys() {
        std::lock_guard lock(mutex_);
        return keys;
    }
    std::atomic<bool> is_bound{true};

private:
    std::mutex mutex_;
    std::vector<platform::Key> keys;
    Handler toggle_;
};

class DesktopSessionTest : public RecordTest {
protected:
    void SetUp() override {
        auto* listener = new platform::fake::FakeKeyListener;
        listener_ = listener;
        auto session = std::make_shared<FakeSession>();
        session_ = session.get();
        auto hotkey = std::make_unique<FakeDesktopHotkey>();
        hotkey_ = hotkey.get();
        PlatformServices services{std::make_unique<platform::fake::FakeMouse>(log_),
                                  std::make_unique<platform::fake::FakeKeyboard>(log_),
                                  std::unique_ptr<platform::KeyListener>(listener),
                                  std::move(session), std::move(hotkey)};
        window_ = new QWidget;
        window_->setWindowTitle("Auto Clicker");
        record_ = std::make_unique<VelmoraClicks>(window_, std::move(services));
    }
    void feed(const platform::Key& key) {
        listener_->feed(key);
        run_posted();
    }
    void desktop_press() {
        hotkey_->press();
        run_posted();
    }
    FakeSession* session_ = nullptr;
    FakeDesktopHotkey* hotkey_ = nullptr;
};

TEST_F(DesktopSessionTest, ALostSessionShowsNoInputAndTheNextToggleAsksAgain) {
    EXPECT_EQ(session_->opens, 1) << "the session is asked for at start-up";
    EXPECT_EQ(hotkey_->bound_keys(), std::vector{platform::f6_key()});
    session_->report(InputState::ready);
    run_posted();
    desktop_press();
    ASSERT_TRUE(r().clicking.running);

    session_->report(InputState::unavailable);
    run_posted();
    EXPECT_FALSE(r().clicking.running) << "clicking goes on while nothing can be sent";
    EXPECT_EQ(r().face.status_square->text(), "NO INPUT");
    EXPECT_EQ(r().face.status_square->background(), QColor("#ff4444"));
    EXPECT_EQ(r().face.status_square->foreground(), QColor("white"));
    EXPECT_TRUE(r().face.status_tip.contains("hotkey")) << r().face.status_tip.toStdString();

    desktop_press();
    EXPECT_TRUE(r().clicking.running);
    EXPECT_EQ(session_->opens, 2) << "switching on asks the desktop again";
    EXPECT_EQ(r().face.status_square->text(), "RUNNING");
    session_->report(InputState::ready);
    run_posted();
    EXPECT_EQ(r().face.status_square->text(), "RUNNING");
    EXPECT_EQ(r().face.status_tip, "Shows whether the Auto Clicker is ready or currently running.");

    desktop_press();
    EXPECT_FALSE(r().clicking.running);
    EXPECT_EQ(r().face.status_square->text(), "READY");
    EXPECT_EQ(session_->opens, 2) << "switching off asks nothing";
}

TEST_F(DesktopSessionTest, ARefusalWhileReadyShowsNoInputAndKeepsTheHotkeyWorking) {
    session_->report(InputState::unavailable);
    run_posted();
    EXPECT_EQ(r().face.status_square->text(), "NO INPUT");
    desktop_press();
    EXPECT_TRUE(r().clicking.running);
    session_->report(InputState::unavailable);  // refused again
    run_posted();
    EXPECT_FALSE(r().clicking.running);
    EXPECT_EQ(r().face.status_square->text(), "NO INPUT");
    EXPECT_EQ(session_->opens, 2);
}

// While the desktop has the hotkey bound, the listener on XWayland may see the same press (an
// X11 window has the focus): only the desktop's report toggles.
TEST_F(DesktopSessionTest, OnePressTogglesOnceWhereTheDesktopHasTheHotkey) {
    feed(platform::f6_key());
    EXPECT_FALSE(r().clicking.running);
    desktop_press();
    EXPECT_TRUE(r().clicking.running);

    hotkey_->is_bound = false;  // no GlobalShortcuts: the listener keeps the hotkey
    feed(platform::f6_key());
    EXPECT_FALSE(r().clicking.running);
}

TEST_F(DesktopSessionTest, ACaptureRebindsTheDesktopShortcut) {
    press_widget(r().face.hotkey_btn);
    feed(char_key(U'q'));
    EXPECT_EQ(r().face.hotkey_btn->text(), "TOGGLE: [ Q ]");
    EXPECT_EQ(hotkey_->bound_keys(), (std::vector{platform::f6_key(), char_key(U'q')}));

    // The desktop keeps a press of the bound key from the widget: its report ends the capture
    // with the hotkey unchanged and does not toggle.
    press_widget(r().face.hotkey_btn);
    desktop_press();
    EXPECT_FALSE(r().clicking.listening_for_hotkey);
    EXPECT_FALSE(r().clicking.running);
    EXPECT_EQ(r().face.hotkey_btn->text(), "TOGGLE: [ Q ]");
    EXPECT_EQ(hotkey_->bound_keys().size(), 2u);
    // No key press reaches the window for that press, so the window's next one is not taken
    // for the capture's: it types as usual.
    QTest::keyClick(r().face.key_entry, Qt::Key_X);
    EXPECT_EQ(r().face.key_entry->text(), "ex");
}

TEST_F(DesktopSessionTest, ShutdownClosesTheSession) {
    r().shutdown();
    EXPECT_EQ(session_->closes, 1);
}

}  // namespace
