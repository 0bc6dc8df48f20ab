// The main window's show sequence, its restore after every map, and always-on-top switched in
// place.

#include <QTimer>
#include <QWindow>

#include <functional>
#include <vector>

#include "platform/fake/fake_shell.h"
#include "record_fixture.h"

namespace {

// Counts what happens to one widget, in order.
class Recorder : public QObject {
public:
    struct Entry {
        QEvent::Type type;
        QString title;
        bool masked;
    };
    explicit Recorder(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    int count(QEvent::Type type) const {
        return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                              [&](const Entry& e) { return e.type == type; }));
    }
    std::vector<Entry> entries;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (watched == widget_ &&
            (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowTitleChange)) {
            entries.push_back({type, widget_->windowTitle(), !widget_->mask().isEmpty()});
        }
        return false;
    }

private:
    QWidget* widget_;
};

// Runs the main loop until every toolkit timer due within `milliseconds` has fired: a timer of
// our own due later fires after them.
void run_timers_due_within(int milliseconds) {
    bool passed = false;
    QTimer::singleShot(milliseconds + 20, Qt::PreciseTimer, [&passed] { passed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&passed] { return passed; }, 5000));
}

TEST(ShowSequence, TaskbarPresenceAndShapeBeforeTheWindowShowsAndNoRestoreAfter) {
    auto* window = new QWidget;
    window->setWindowTitle("Auto Clicker");
    Recorder recorder(window);
    platform::fake::ActionLog log;
    VelmoraClicks record(window,
                         PlatformServices{std::make_unique<platform::fake::FakeMouse>(log),
                                          std::make_unique<platform::fake::FakeKeyboard>(log),
                                          std::make_unique<platform::fake::FakeKeyListener>()});
    // The restore that a map starts runs 10 ms later; the start-up show must start none, or
    // the title would go round again.
    run_timers_due_within(10);

    // The title round trip, then the one showing: hidden until the end, the shape in place
    // before it.
    std::vector<QString> titles;
    int shows = 0;
    for (const auto& entry : recorder.entries) {
        if (entry.type == QEvent::WindowTitleChange) {
            EXPECT_EQ(shows, 0) << "set_appwindow comes before the window shows";
            titles.push_back(entry.title);
        } else if (entry.type == QEvent::Show) {
            ++shows;
            EXPECT_TRUE(entry.masked) << "the window must never show as a square";
        }
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Auto Clicker ", "Auto Clicker"}))
        << "the start-up show started a restore";
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(recorder.count(QEvent::Hide), 0) << "nothing is ever shown half-built";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Auto Clicker");
    // The corners are outside the shape, the centre inside.
    EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(window->mask().contains(QPoint(299, 299)));
    EXPECT_TRUE(window->mask().contains(QPoint(150, 150)));

    // A later map does restore: the title goes round once more.
    window->hide();
    window->show();
    run_timers_due_within(10);
    EXPECT_EQ(recorder.count(QEvent::WindowTitleChange), 4);

    record.shutdown();
    delete window;
}

// Timers started through the record's seam, run when the test says.
class WindowShellTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        r().start_one_shot = [this](int milliseconds, std::function<void()> task) {
            timers_.push_back({milliseconds, std::move(task)});
        };
        recorder_ = std::make_unique<Recorder>(window_.data());
    }
    void TearDown() override {
        recorder_.reset();
        RecordTest::TearDown();
    }
    void map_again(QWidget* widget) {
        widget->hide();
        widget->show();
    }
    void run_timers() {
        auto due = std::move(timers_);
        timers_.clear();
        for (auto& timer : due)
            timer.task();
    }
    // Undoes what a restore puts back: the shape and the undecorated, on-top flags.
    void spoil_window() {
        window_->clearMask();
        window_->overrideWindowFlags(window_->windowFlags() &
                                     ~(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    }
    // The window as the record's pin says it should be.
    void expect_restored() {
        EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(bool(window_->windowFlags() & Qt::WindowStaysOnTopHint), r().face.is_locked);
        EXPECT_FALSE(window_->mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(window_->mask().contains(QPoint(150, 150)));
    }

    struct Timer {
        int milliseconds;
        std::function<void()> task;
    };
    std::vector<Timer> timers_;
    std::unique_ptr<Recorder> recorder_;
};

TEST_F(WindowShellTest, OnlyTheMainWindowsOwnMapStartsATimer) {
    struct Case {
        const char* what;
        std::function<void()> map;
        int timers;
    };
    const Case cases[] = {
        {"the canvas", [&] { map_again(r().face.canvas); }, 0},
        {"a label in a frame", [&] { map_again(r().face.status_square); }, 0},
        {"an entry", [&] { map_again(r().face.delay_entry); }, 0},
        {"a frame", [&] { map_again(r().face.footer); }, 0},
        {"the main window", [&] { map_again(window_); }, 1},
        {"the main window twice", [&] { map_again(window_), map_again(window_); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        timers_.clear();
        c.map();
        ASSERT_EQ(static_cast<int>(timers_.size()), c.timers);
        for (const Timer& timer : timers_)
            EXPECT_EQ(timer.milliseconds, 10);
    }
    // Two maps, two timers, each a whole restore of its own: nothing merges them.
    auto due = std::move(timers_);
    timers_.clear();
    ASSERT_EQ(due.size(), 2u);
    for (Timer& timer : due) {
        spoil_window();
        timer.task();
        expect_restored();
    }
}

TEST_F(WindowShellTest, RestoreAppliesThePinAsItIsWhenTheTimerRuns) {
    const QPointF pin(110, 245);
    for (const bool toggle_before_timer : {true, false}) {
        SCOPED_TRACE(toggle_before_timer);
        const bool pinned_at_map = r().face.is_locked;
        map_again(window_);
        if (toggle_before_timer)
            press(pin);
        // Something else left the window in another state meanwhile; the restore puts back
        // what the record says.
        spoil_window();
        run_timers();
        const bool pinned = toggle_before_timer ? !pinned_at_map : pinned_at_map;
        EXPECT_EQ(r().face.is_locked, pinned);
        EXPECT_EQ(bool(window_->windowFlags() & Qt::WindowStaysOnTopHint), pinned);
        EXPECT_EQ(bool(window_->windowHandle()->flags() & Qt::WindowStaysOnTopHint), pinned);
        EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(window_->mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(window_->mask().contains(QPoint(150, 150)));
        EXPECT_EQ(window_->windowTitle(), "Auto Clicker");
    }
}

TEST_F(WindowShellTest, ApplyRestoreNeitherHidesNorShows) {
    map_again(window_);
    const int shows = recorder_->count(QEvent::Show);
    const int hides = recorder_->count(QEvent::Hide);
    run_timers();
    EXPECT_EQ(recorder_->count(QEvent::Show), shows) << "a show would map and restore again";
    EXPECT_EQ(recorder_->count(QEvent::Hide), hides);
    EXPECT_TRUE(timers_.empty());
}

TEST_F(WindowShellTest, PinSwitchesOnTopInPlace) {
    const WId native = window_->winId();
    const QPointF pin(110, 245);
    for (const bool pinned : {false, true, false}) {
        press(pin);
        ASSERT_EQ(r().face.is_locked, pinned);
        EXPECT_EQ(bool(window_->windowHandle()->flags() & Qt::WindowStaysOnTopHint), pinned);
    }
    EXPECT_EQ(window_->winId(), native) << "the native window was re-created";
    EXPECT_EQ(recorder_->count(QEvent::Hide), 0) << "the window was unmapped";
    EXPECT_TRUE(window_->isVisible());
}

// The taskbar button: the shell is asked for it with the main window's own native window, at
// start and again by each restore.
class TaskbarTest : public RecordTest {
protected:
    void SetUp() override {
        platform::fake::reset_shell();
        RecordTest::SetUp();
    }
    void TearDown() override {
        RecordTest::TearDown();
        platform::fake::reset_shell();
    }
};

TEST_F(TaskbarTest, TheMainWindowGetsItsButtonAtStartAndAgainAfterARestore) {
    const auto& app_windows = platform::fake::shell().app_windows;
    ASSERT_FALSE(app_windows.empty()) << "the shell never gave the window a taskbar button";
    EXPECT_EQ(app_windows.back().window, static_cast<std::uintptr_t>(window_->winId()));

    const std::size_t asked = app_windows.size();
    window_->hide();
    window_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_windows.size() > asked; }, 2000));
    EXPECT_EQ(app_windows.back().window, static_cast<std::uintptr_t>(window_->winId()));
    EXPECT_TRUE(window_->isVisible());
}

TEST(RestoreTimer, TheToolkitTimerRunsTheRestore) {
    auto* window = new QWidget;
    window->setWindowTitle("Auto Clicker");
    platform::fake::ActionLog log;
    VelmoraClicks record(window,
                         PlatformServices{std::make_unique<platform::fake::FakeMouse>(log),
                                          std::make_unique<platform::fake::FakeKeyboard>(log),
                                          std::make_unique<platform::fake::FakeKeyListener>()});
    QCoreApplication::processEvents();
    record.face.is_locked = false;  // without set_always_on_top: only the restore can apply it
    window->hide();
    window->show();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint) << "not at once";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !(window->windowFlags() & Qt::WindowStaysOnTopHint); }, 2000));
    record.shutdown();
    delete window;
}

}  // namespace
