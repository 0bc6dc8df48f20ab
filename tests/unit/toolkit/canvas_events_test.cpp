// Event delivery on the canvas: binding order, the press grab, enter and leave, and handlers
// that change the canvas while it dispatches.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>

#include <string>
#include <vector>

#include "toolkit/canvas.h"

namespace {

using toolkit::Canvas;
using toolkit::Event;
using toolkit::EventKind;
using toolkit::ItemId;
using toolkit::kNoItem;
using Log = std::vector<std::string>;

// Screen position of the canvas origin in the synthetic events.
const QPointF kOrigin(1000, 2000);

// sendEvent delivers at once, so the handlers have run by the time this returns. `button` is the
// one that changed and `buttons` are those held after the event, which is why a release passes
// none as held.
void send_mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, pos + kOrigin, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}
// No button is held here. After a press this is how the canvas learns that a release was lost, so
// a move during a grab has to use drag() instead.
void hover(QWidget* w, QPointF pos) {
    send_mouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}
void press(QWidget* w, QPointF pos) {
    send_mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
// A move changes no button, so the left one shows up only among those held.
void drag(QWidget* w, QPointF pos) {
    send_mouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}
void release(QWidget* w, QPointF pos) {
    send_mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
void leave_widget(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

const char* kind_name(EventKind kind) {
    switch (kind) {
        case EventKind::press:
            return "press";
        case EventKind::motion:
            return "motion";
        case EventKind::release:
            return "release";
        case EventKind::enter:
            return "enter";
        case EventKind::leave:
            return "leave";
    }
    return "?";
}

// Two discs side by side that share the tag "shared"; A also carries "a".
class CanvasEvents : public ::testing::Test {
protected:
    // A covers x from 20 to 120 and B from 160 to 260, so a gap of 40 pixels lies between them.
    // The order of A's tags, "shared" before "a", is what the delivery order test depends on.
    void SetUp() override {
        canvas.resize(300, 300);
        a = canvas.create_oval(QRectF(20, 20, 100, 100), QColor("red"), {}, 1, {"shared", "a"});
        b = canvas.create_oval(QRectF(160, 20, 100, 100), QColor("blue"), {}, 1, {"shared"});
    }

    std::string name(ItemId id) const { return id == a ? "A" : id == b ? "B" : "-"; }

    // Records "<who> <kind> <item>" for every kind on the item, its tags and the canvas.
    void record_everything() {
        // Each handler logs its own line, so one event on an item shows up as an "item" entry
        // followed by a "canvas" entry, and a missing or doubled delivery changes the log.
        for (EventKind kind : {EventKind::press, EventKind::motion, EventKind::release,
                               EventKind::enter, EventKind::leave}) {
            for (ItemId id : {a, b}) {
                canvas.bind(id, kind, recorder("item"));
            }
            canvas.bind_canvas(kind, recorder("canvas"));
        }
    }

    // The handler takes its own copy of `who`, but reaches the log and the ids through the fixture
    // when it runs. Clearing the log in the middle of a test therefore needs no new binding.
    toolkit::Handler recorder(const std::string& who) {
        return [this, who](const Event& e) {
            log.push_back(who + " " + kind_name(e.kind) + " " + name(e.item));
        };
    }

    Canvas canvas;
    ItemId a = kNoItem;
    ItemId b = kNoItem;
    Log log;
    const QPointF over_a{70, 70};
    const QPointF over_b{210, 70};
    const QPointF over_nothing{150, 250};
};

TEST_F(CanvasEvents, ItemThenTagsInTheItemsOrderThenCanvasEachInOrderAdded) {
    // Bound out of order on purpose: the order of delivery must not follow binding time.
    canvas.bind_canvas(EventKind::press, [this](const Event&) { log.push_back("canvas 1"); });
    // Bound before "shared", yet expected after it: A lists "shared" first, and the item's tag
    // list decides.
    canvas.bind_tag("a", EventKind::press, [this](const Event&) { log.push_back("tag a"); });
    canvas.bind(a, EventKind::press, [this](const Event&) { log.push_back("item 1"); });
    canvas.bind_tag("shared", EventKind::press,
                    [this](const Event&) { log.push_back("shared 1"); });
    canvas.bind_canvas(EventKind::press, [this](const Event&) { log.push_back("canvas 2"); });
    canvas.bind(a, EventKind::press, [this](const Event&) { log.push_back("item 2"); });
    canvas.bind_tag("shared", EventKind::press,
                    [this](const Event&) { log.push_back("shared 2"); });
    // A carries no such tag, and the handler below belongs to B, so neither may appear in the log.
    canvas.bind_tag("other", EventKind::press, [this](const Event&) { log.push_back("other"); });
    canvas.bind(b, EventKind::press, [this](const Event&) { log.push_back("item b"); });

    press(&canvas, over_a);
    EXPECT_EQ(log,
              (Log{"item 1", "item 2", "shared 1", "shared 2", "tag a", "canvas 1", "canvas 2"}));
}

TEST_F(CanvasEvents, TagAddedLaterJoinsTheOrderAfterTheEarlierTags) {
    canvas.bind_tag("late", EventKind::press, [this](const Event&) { log.push_back("late"); });
    canvas.bind_tag("shared", EventKind::press, [this](const Event&) { log.push_back("shared"); });
    // The handler was bound to the tag before any item carried it. Tag handlers are looked up
    // through the item's tags when the event comes, so B gains it now. Had the repeated add_tag
    // counted, "late" would be logged twice.
    canvas.add_tag(b, "late");
    canvas.add_tag(b, "late");  // a second time changes nothing
    press(&canvas, over_b);
    EXPECT_EQ(log, (Log{"shared", "late"}));
    EXPECT_EQ(canvas.items_with_tag("late"), std::vector<ItemId>{b});
    EXPECT_EQ(canvas.items_with_tag("shared"), (std::vector<ItemId>{a, b}));
}

TEST_F(CanvasEvents, EventCarriesCanvasAndScreenPositionsAndTheItem) {
    std::vector<Event> seen;
    canvas.bind_canvas(EventKind::press, [&seen](const Event& e) { seen.push_back(e); });
    canvas.bind_canvas(EventKind::release, [&seen](const Event& e) { seen.push_back(e); });
    // The fractions are dropped: 70.6 becomes 70, not 71.
    press(&canvas, QPointF(70.6, 71.2));
    // Left of the canvas, where the position goes negative instead of being clamped to the edge.
    // With the origin at (1000, 2000) the screen position is (980, 2230).
    release(&canvas, QPointF(-20, 230));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, EventKind::press);
    EXPECT_EQ(seen[0].x, 70) << "whole pixels";
    EXPECT_EQ(seen[0].y, 71);
    EXPECT_EQ(seen[0].item, a);
    EXPECT_EQ(seen[1].kind, EventKind::release);
    EXPECT_EQ(seen[1].x, -20);
    EXPECT_EQ(seen[1].y, 230);
    EXPECT_EQ(seen[1].x_root, 980);
    EXPECT_EQ(seen[1].y_root, 2230);
    EXPECT_EQ(seen[1].item, a) << "the grabbing item, though the pointer is elsewhere";
}

TEST_F(CanvasEvents, GrabKeepsMotionAndReleaseAndDefersEnterLeaveToRelease) {
    record_everything();
    hover(&canvas, over_a);
    press(&canvas, over_a);
    // While A holds the grab, neither the empty area nor B gets or causes an enter or leave. Both
    // moves are reported as motion on A.
    drag(&canvas, over_nothing);
    drag(&canvas, over_b);
    release(&canvas, over_b);
    // The release comes first, still on A, and then the crossing is made up for in one step: leave
    // A, enter B. The earlier hover adds just the enter, since motion is delivered only during a
    // grab. Item crossings do not reach the canvas handlers.
    EXPECT_EQ(log, (Log{"item enter A", "item press A", "canvas press A", "item motion A",
                        "canvas motion A", "item motion A", "canvas motion A", "item release A",
                        "canvas release A", "item leave A", "item enter B"}));
}

TEST_F(CanvasEvents, PressWithoutMotionFirstEntersTheItemUnderThePointer) {
    record_everything();
    // No move came before, so the canvas has no current item yet. It must enter B before the
    // press, or a handler that prepares something on enter would see the press first.
    press(&canvas, over_b);
    release(&canvas, over_b);
    EXPECT_EQ(log, (Log{"item enter B", "item press B", "canvas press B", "item release B",
                        "canvas release B"}));
}

TEST_F(CanvasEvents, PressOnNoItemGoesToTheCanvasAloneUntilRelease) {
    record_everything();
    press(&canvas, over_nothing);
    // The press grabbed with no item, so crossing A neither enters it nor hands it the motion.
    drag(&canvas, over_a);
    release(&canvas, over_nothing);
    EXPECT_EQ(log, (Log{"canvas press -", "canvas motion -", "canvas release -"}));
}

TEST_F(CanvasEvents, LeaveBeforeEnterBetweenItemsSharingATag) {
    canvas.bind_tag("shared", EventKind::enter, recorder("tag"));
    canvas.bind_tag("shared", EventKind::leave, recorder("tag"));
    // The cursor ends as the entered item set it, as the glyphs' hover handlers rely on.
    canvas.bind(a, EventKind::enter,
                [this](const Event&) { canvas.set_item_cursor(Qt::PointingHandCursor); });
    canvas.bind(b, EventKind::enter,
                [this](const Event&) { canvas.set_item_cursor(Qt::SizeFDiagCursor); });
    // Leave resets the cursor, so it must run before the next item's enter. In the other order the
    // reset would wipe out the cursor that the entered item had just set.
    canvas.bind_tag("shared", EventKind::leave, [this](const Event&) { canvas.reset_cursor(); });

    hover(&canvas, over_a);
    hover(&canvas, over_a + QPointF(5, 5));       // still over A: nothing new
    // A is now an ellipse about (120, 70) with radii 100 and 50. The point (200, 70) is inside it,
    // as 0.8 squared is below 1, but also inside B, which was created later.
    canvas.set_box(a, QRectF(20, 20, 200, 100));  // A now reaches over B's left part
    hover(&canvas, QPointF(200, 70));             // A lies under B: B is topmost
    hover(&canvas, over_nothing);
    EXPECT_EQ(log, (Log{"tag enter A", "tag leave A", "tag enter B", "tag leave B"}));
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CanvasEvents, CursorIsSetAndReset) {
    canvas.set_item_cursor(Qt::SizeAllCursor);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeAllCursor);
    canvas.reset_cursor();
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CanvasEvents, LeavingTheWidgetLeavesTheCurrentItemThenTheCanvas) {
    record_everything();
    hover(&canvas, over_a);
    // The item's leave still names A, while the canvas's own leave carries no item. A is then
    // forgotten as the current item, which is why coming back to the same point enters it again.
    leave_widget(&canvas);
    hover(&canvas, over_a);
    EXPECT_EQ(log, (Log{"item enter A", "item leave A", "canvas leave -", "item enter A"}));
}

TEST_F(CanvasEvents, ReleaseOutsideTheCanvasLeavesTheItem) {
    record_everything();
    press(&canvas, over_a);
    drag(&canvas, QPointF(-40, 500));
    leave_widget(&canvas);  // no item leave while the button is held
    release(&canvas, QPointF(-40, 500));
    // The canvas leave goes out at once even during the grab, but the leave of A waits for the
    // release. Motion and release still arrive with the pointer outside the widget.
    EXPECT_EQ(log, (Log{"item enter A", "item press A", "canvas press A", "item motion A",
                        "canvas motion A", "canvas leave -", "item release A", "canvas release A",
                        "item leave A"}));
}

TEST_F(CanvasEvents, HidingTheItemUnderAStillPointerLeavesItOnceTheHandlerReturns) {
    record_everything();
    hover(&canvas, over_a);
    // The hover state is brought up to date later, from the event loop, so the code that calls
    // set_hidden is never interrupted by handlers. A test has to run processEvents to see the
    // result.
    canvas.set_hidden(a, true);
    EXPECT_EQ(log, (Log{"item enter A"})) << "nothing is delivered from inside set_hidden";
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (Log{"item enter A", "item leave A"}));

    log.clear();
    canvas.set_hidden(a, false);  // shown again under the still pointer
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (Log{"item enter A"}));

    // Hidden again, with a motion before the catch-up: delivered once, not twice.
    log.clear();
    canvas.set_hidden(a, true);
    // This motion finds nothing under the pointer and delivers the leave itself. The catch-up that
    // is still pending then sees no change and must stay silent.
    hover(&canvas, over_a + QPointF(1, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (Log{"item leave A"}));
    press(&canvas, over_a);
    EXPECT_EQ(log, (Log{"item leave A", "canvas press -"})) << "a hidden item takes no press";
}

TEST_F(CanvasEvents, HidingTheGrabbingItemKeepsTheGrabUntilRelease) {
    record_everything();
    // Runs after the recorder's press handler on the same item, so A disappears while its press is
    // still being dispatched. The canvas handlers must still see the press as A's.
    canvas.bind(a, EventKind::press, [this](const Event&) { canvas.set_hidden(a, true); });
    press(&canvas, over_a);
    // Lets the catch-up run in the middle of the grab, where it must not deliver a leave. That
    // leave is due only after the release, when the hidden A is no longer hit.
    QCoreApplication::processEvents();
    drag(&canvas, over_a);
    release(&canvas, over_a);
    EXPECT_EQ(log, (Log{"item enter A", "item press A", "canvas press A", "item motion A",
                        "canvas motion A", "item release A", "canvas release A", "item leave A"}));
}

TEST_F(CanvasEvents, HandlersBoundDuringDispatchRunFromTheNextEvent) {
    int late_runs = 0;
    canvas.bind(a, EventKind::press, [this, &late_runs](const Event&) {
        log.push_back("first");
        // Adds to the same list of handlers that is being run. The dispatch must neither trip over
        // the growing list nor run the new entry for this press.
        canvas.bind(a, EventKind::press, [&late_runs](const Event&) { ++late_runs; });
        // The disc has radius 150 about (150, 150), and over_a is about 113 from that centre. It
        // becomes the topmost item there, so the second press goes to it and A's handlers stay
        // quiet.
        canvas.create_oval(QRectF(0, 0, 300, 300), QColor("green"));  // covers everything
    });
    press(&canvas, over_a);
    release(&canvas, over_a);
    EXPECT_EQ(late_runs, 0);
    EXPECT_EQ(log, Log{"first"});
    // The new disc now lies on top of A, so A gets nothing more.
    press(&canvas, over_a);
    EXPECT_EQ(late_runs, 0);
    EXPECT_EQ(log, Log{"first"});
}

TEST_F(CanvasEvents, OnlyTheFirstButtonPressesAndADoubleClickPressesAgain) {
    record_everything();
    // The right button is ignored altogether: it does not even enter the item, as a left press
    // would.
    send_mouse(&canvas, QEvent::MouseButtonPress, over_a, Qt::RightButton, Qt::RightButton);
    send_mouse(&canvas, QEvent::MouseButtonRelease, over_a, Qt::RightButton, Qt::NoButton);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(log.empty()) << log.front();

    press(&canvas, over_a);
    release(&canvas, over_a);
    // Qt sends a double-click event in place of the second press. It has to count as a press, or
    // the release after it would have no grab to end. The pointer never left A, so there is no new
    // enter.
    send_mouse(&canvas, QEvent::MouseButtonDblClick, over_a, Qt::LeftButton, Qt::LeftButton);
    release(&canvas, over_a);
    EXPECT_EQ(log, (Log{"item enter A", "item press A", "canvas press A", "item release A",
                        "canvas release A", "item press A", "canvas press A", "item release A",
                        "canvas release A"}));
}

TEST_F(CanvasEvents, LostReleaseEndsTheGrabQuietly) {
    record_everything();
    press(&canvas, over_a);
    // The grab ends without a release being made up for A; only the leave and the enter follow.
    // Handlers that clean up on release therefore cannot count on one after each press.
    hover(&canvas, over_b);  // motion without the button: its release went elsewhere
    // The held button alone does not start a grab, so no motion is logged.
    drag(&canvas, over_a);   // a drag whose press the canvas never saw is only a hover
    EXPECT_EQ(log, (Log{"item enter A", "item press A", "canvas press A", "item leave A",
                        "item enter B", "item leave B", "item enter A"}));
}

TEST(CanvasDeletion, HandlerMayDeleteTheCanvasDuringDispatch) {
    // On the heap because a handler deletes it. Once that handler returns, the dispatch must
    // notice and stop, without touching the canvas or running the remaining item and canvas
    // handlers.
    auto* canvas = new Canvas;
    canvas->resize(100, 100);
    const ItemId id = canvas->create_oval(QRectF(0, 0, 100, 100), QColor("red"));
    int later = 0;
    canvas->bind(id, EventKind::press, [canvas](const Event&) { delete canvas; });
    canvas->bind(id, EventKind::press, [&later](const Event&) { ++later; });
    canvas->bind_canvas(EventKind::press, [&later](const Event&) { ++later; });
    // Becomes null when the canvas is destroyed, so the check need not use the dangling pointer.
    QPointer<Canvas> watch(canvas);
    press(canvas, QPointF(50, 50));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(later, 0);
}

}  // namespace
