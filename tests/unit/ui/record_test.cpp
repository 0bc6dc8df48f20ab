// The application record right after construction.

#include "record_fixture.h"

namespace {

// What a user meets at start: a ready widget that F6 switches to clicking the left button,
// and that types "e" in Keyboard mode; nothing else on screen.
TEST_F(RecordTest, AtStartF6ClicksTheLeftButtonAndKeyboardModeTypesE) {
    EXPECT_EQ(r().face.status_square->text(), "READY");
    EXPECT_EQ(window_->windowOpacity(), 1.0);
    int shown = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        shown += widget->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1) << "no ghost and no tooltip until the pointer asks for one";

    // The first action comes at once; the second only after the delay, so at most one or two
    // show up before the next F6 is handled.
    const auto first_action_after_f6 = [&] {
        log_.take();
        listener_->feed(platform::f6_key());
        run_posted();
        EXPECT_TRUE(r().clicking.running);
        std::vector<platform::fake::Action> seen;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(seen = log_.snapshot()).empty(); }, 5000));
        listener_->feed(platform::f6_key());
        run_posted();
        EXPECT_FALSE(r().clicking.running);
        return seen.empty() ? std::string() : seen.front();
    };
    EXPECT_EQ(first_action_after_f6(), "click left");

    press_widget(r().face.tab_btns[2].second);
    EXPECT_EQ(first_action_after_f6(), "press e");

    // A key other than the hotkey neither toggles nor becomes the hotkey.
    listener_->feed(platform::fake::char_key(U'x'));
    run_posted();
    EXPECT_FALSE(r().clicking.running);
    EXPECT_EQ(r().face.hotkey_btn->text(), "TOGGLE: [ F6 ]");
}

TEST_F(RecordTest, WorkerReadsWhatTheFieldsShowAfterEveryEdit) {
    r().face.delay_entry->setText("2_5");
    r().face.key_entry->clear();
    EXPECT_EQ(r().clicking.delay_text.get(), "2_5");
    EXPECT_EQ(r().clicking.key_text.get(), "");
    QTest::keyClicks(r().face.key_entry, "ab");
    EXPECT_EQ(r().clicking.key_text.get(), "ab");
}

TEST_F(RecordTest, ClosingTheWindowStopsActionsBeforeItIsDestroyed) {
    r().execute_toggle();
    ASSERT_TRUE(r().clicking.running);
    r().close_window();
    log_.take();
    // The worker may be mid-sleep; whatever it does next, it clicks no more.
    r().shutdown();
    EXPECT_TRUE(log_.take().empty());
}

}  // namespace

namespace {

TEST_F(RecordTest, OnlyTheDiscShowsAndTakesPointerInput) {
    const QRegion shape = window_->mask();
    ASSERT_FALSE(shape.isEmpty());
    expect_disc_shape(shape);
}

}  // namespace
