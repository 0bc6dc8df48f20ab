// The record with a desktop that grants input and the hotkey (a Wayland desktop's portals),
// played by small fakes: the NO INPUT state, asking again, and one toggle per press.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "record_fixture.h"

namespace {

using platform::InputCause;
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
    void report(InputState state, InputCause cause = InputCause::none) {
        state_ = state;
        handler_(state, cause);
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

// The status box's text, its colours and its tooltip, as the user sees them.
struct Look {
    QString text;
    QColor background;
    QColor foreground;
};

Look look_of(const VelmoraClicks& record) {
    return {record.face.status_square->text(), record.face.status_square->background(),
            record.face.status_square->foreground()};
}

void expect_look(const VelmoraClicks& record, const Look& want) {
    const Look got = look_of(record);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.background, want.background) << want.text.toStdString();
    EXPECT_EQ(got.foreground, want.foreground) << want.text.toStdString();
}

const Look kReady{"READY", QColor("#1d2933"), QColor("#ff4d00")};
const Look kRunning{"RUNNING", QColor("#ff4d00"), QColor("black")};
const Look kWaiting{"WAITING", QColor("#d7e3e8"), QColor("#1d2933")};
const Look kNoInput{"NO INPUT", QColor("#ff4444"), QColor("white")};

// While the desktop's dialog waits, the hotkey must not claim to be clicking: nothing can go
// out yet, and the worker must not start an action that would wait for the answer and go out
// after a stop.
TEST_F(DesktopSessionTest, TheHotkeyWhileTheDesktopAsksWaitsAndClicksOnlyOnceGranted) {
    EXPECT_EQ(session_->opens, 1) << "the session is asked for at start-up";
    expect_look(r(), kReady);
    EXPECT_TRUE(r().face.status_tip.contains("dialog")) << r().face.status_tip.toStdString();

    desktop_press();
    expect_look(r(), kWaiting);
    EXPECT_FALSE(r().clicking.running) << "the worker acts before the desktop granted input";
    EXPECT_TRUE(r().face.status_tip.contains("answer its dialog"))
        << r().face.status_tip.toStdString();
    EXPECT_EQ(session_->opens, 1) << "a session that is still connecting is asked again";

    // Switched off again before the answer: the grant starts nothing.
    desktop_press();
    expect_look(r(), kReady);
    session_->report(InputState::ready);
    run_posted();
    EXPECT_FALSE(r().clicking.running);
    expect_look(r(), kReady);
    EXPECT_EQ(r().face.status_tip, "Shows whether the Auto Clicker is ready or currently running.");

    desktop_press();
    EXPECT_TRUE(r().clicking.running);
    expect_look(r(), kRunning);
}

TEST_F(DesktopSessionTest, AGrantWhileWaitingStartsTheClickingAndARefusalShowsNoInput) {
    desktop_press();
    expect_look(r(), kWaiting);
    session_->report(InputState::ready);
    run_posted();
    EXPECT_TRUE(r().clicking.running);
    expect_look(r(), kRunning);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log_.snapshot().empty(); }, 5000))
        << "no click once the desktop granted input";

    // Lost while running: switched off, and the next press asks again and waits again.
    session_->report(InputState::unavailable, InputCause::portal_gone);
    run_posted();
    EXPECT_FALSE(r().clicking.running) << "clicking goes on while nothing can be sent";
    expect_look(r(), kNoInput);
    desktop_press();
    EXPECT_EQ(session_->opens, 2) << "switching on asks the desktop again";
    EXPECT_FALSE(r().clicking.running);
    expect_look(r(), kWaiting);

    // Refused while waiting: switched off, NO INPUT; switching off from there asks nothing.
    session_->report(InputState::unavailable, InputCause::refused);
    run_posted();
    EXPECT_FALSE(r().clicking.running);
    expect_look(r(), kNoInput);
    desktop_press();  // on: asks again
    desktop_press();  // off
    EXPECT_EQ(session_->opens, 3);
    expect_look(r(), kReady);
}

// Each way of losing input says what happened, so the user knows whether to answer a dialog,
// switch desktops or restart something.
TEST_F(DesktopSessionTest, NoInputsTooltipNamesItsCause) {
    const struct {
        InputCause cause;
        const char* says;
    } rows[] = {
        {InputCause::refused, "refused"},
        {InputCause::no_portal, "offers no remote desktop portal"},
        {InputCause::portal_failed, "could not start a session"},
        {InputCause::portal_gone, "ended remote control"},
    };
    std::vector<QString> tips;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        session_->report(InputState::unavailable, row.cause);
        run_posted();
        expect_look(r(), kNoInput);
        EXPECT_TRUE(r().face.status_tip.contains(row.says)) << r().face.status_tip.toStdString();
        EXPECT_TRUE(r().face.status_tip.contains("hotkey")) << "what to do is missing";
        tips.push_back(r().face.status_tip);
        desktop_press();  // asks again: connecting, so the next report is a change
        desktop_press();
    }
    std::sort(tips.begin(), tips.end());
    EXPECT_EQ(std::unique(tips.begin(), tips.end()), tips.end()) << "two causes read the same";
}

// While the desktop has the hotkey bound, the listener on XWayland may see the same press (an
// X11 window has the focus): only the desktop's report toggles.
TEST_F(DesktopSessionTest, OnePressTogglesOnceWhereTheDesktopHasTheHotkey) {
    session_->report(InputState::ready);
    run_posted();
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
}

TEST_F(DesktopSessionTest, ShutdownClosesTheSession) {
    r().shutdown();
    EXPECT_EQ(session_->closes, 1);
}

}  // namespace
