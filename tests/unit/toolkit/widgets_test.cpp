// Labels, entries and frames sized in characters and margins, placement by centre, and
// bindings on widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/post.h"
#include "toolkit/widgets.h"

namespace {

using toolkit::Entry;
using toolkit::Event;
using toolkit::EventKind;
using toolkit::Frame;
using toolkit::Label;
using Log = std::vector<std::string>;

// Checks the toolkit's labels, entries and frames by working out the expected pixels from the same
// fonts the widgets use, so no test depends on one machine's font sizes. The first tests compare
// size hints with that arithmetic; later ones lay widgets out, grab their pixels or send them
// mouse events. A change of font, text or margins reaches a widget's geometry only when layout
// runs, so tests either call settle_layout or wait on the event loop before reading geometry. Size
// hints need no such wait. The binding tests share a fixture whose handlers append to one log, and
// compare its lines in order.
QFont test_font(int points, bool bold = false) {
    QFont font("DejaVu Sans");
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Delivery is synchronous: the handlers have run by the time this returns, so callers may check
// the log on the next line. The position is in the widget's own coordinates. `button` is the one
// that changed and `buttons` those held afterwards, so a release passes no button in the second
// and a motion passes none in the first.
void send_mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

const QColor kInput("#1d2933");
const QColor kText("#d7e3e8");
const QColor kBg("#10151a");

TEST(CharWidth, CountsDigitZeros) {
    const QFont font = test_font(8, true);
    const int zero = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    // With a zero advance the equalities below would hold for a function that returns 0 for
    // everything.
    EXPECT_GT(zero, 0);
    EXPECT_EQ(toolkit::char_width(font, 9), 9 * zero);
    EXPECT_EQ(toolkit::char_width(font, 0), 0);
    // A negative count gives 0, not a negative width.
    EXPECT_EQ(toolkit::char_width(font, -4), 0);
}

// A width_chars of 0 asks for the text's natural width. pad_y is applied above and below, so it
// counts twice in the height.
struct LabelCase {
    const char* text;
    int width_chars;
    int pad_y;
};

TEST(LabelSize, FixedOrNaturalWidthPlusBorderAndPadding) {
    const LabelCase cases[] = {
        {"Mouse L", 9, 4},    {"READY", 10, 5}, {"TOGGLE: [ F6 ]", 16, 5},
        {"TARGET KEY", 0, 0}, {"", 0, 2},       {"x", 3, 0},
    };
    for (const LabelCase& c : cases) {
        // Names the failing row, since all rows share the same assertions.
        SCOPED_TRACE(c.text);
        const QFont font = test_font(8, true);
        const QFontMetrics fm(font);
        Label label(nullptr, c.text, font, kInput, kText, c.width_chars, c.pad_y);
        // The same choice as the label has to make: "TOGGLE: [ F6 ]" is measured as 16 digit
        // zeros, whatever its letters take, while "TARGET KEY" with 0 is measured as its own text.
        const int text_width = c.width_chars > 0 ? toolkit::char_width(font, c.width_chars)
                                                 : fm.horizontalAdvance(c.text);
        // For "Mouse L" this is 9 zeros plus 4 wide, and the line height plus 8 plus 2 high. The
        // empty text still gets a full line: 4 wide, line height plus 6 high.
        EXPECT_EQ(label.sizeHint(), QSize(text_width + 4, fm.height() + 2 * c.pad_y + 2));
        EXPECT_EQ(label.minimumSizeHint(), label.sizeHint());
    }
}

// Keeps a fixed-width status label from pushing its neighbours about when its text changes, while
// a natural one makes room. Only the width may follow the text; the height stays that of one line.
TEST(LabelSize, FixedWidthIgnoresLaterTextNaturalWidthFollowsIt) {
    const QFont font = test_font(8, true);
    Label fixed(nullptr, "READY", font, kInput, kText, 10, 5);
    Label natural(nullptr, "READY", font, kInput, kText, 0, 5);
    const QSize fixed_before = fixed.sizeHint();
    const QSize natural_before = natural.sizeHint();
    fixed.setText("RUNNING AND RUNNING AND RUNNING");
    natural.setText("RUNNING AND RUNNING AND RUNNING");
    EXPECT_EQ(fixed.sizeHint(), fixed_before);
    EXPECT_GT(natural.sizeHint().width(), natural_before.width());
    EXPECT_EQ(natural.sizeHint().height(), natural_before.height());

    fixed.set_metrics(test_font(16, true), 10, 1);  // rescaled: wider, padding smaller
    // The padding of 1 counts twice, which gives the first 2 in the height; the second 2 is the
    // constant part found in every label's height.
    EXPECT_EQ(fixed.sizeHint(), QSize(toolkit::char_width(test_font(16, true), 10) + 4,
                                      QFontMetrics(test_font(16, true)).height() + 2 + 2));
}

TEST(LabelSize, TextIsPlainNeverMarkup) {
    Label label(nullptr, "<b>x</b>", test_font(8), kInput, kText);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // All eight characters are measured, tags included. Were the text read as markup, the hint
    // would be about the width of a single x.
    EXPECT_EQ(label.sizeHint().width(),
              QFontMetrics(test_font(8)).horizontalAdvance("<b>x</b>") + 4);
}

TEST(LabelWrap, LinesNoWiderThanTheWrapLengthPlusPadding) {
    const QString text =
        "Pinned keeps the widget on top. Click to unpin and reveal adjustment controls.";
    Label label(nullptr, text, test_font(8), QColor("#100f1d"), QColor("white"), 0, 5);
    // Read before wrapping is turned on, as the yardstick for the height check below.
    const int one_line = label.sizeHint().height();
    label.set_pad_x(8);
    label.set_wrap(220, Qt::AlignLeft);
    const QSize size = label.sizeHint();
    // Each side may add the padding of 8 and one more pixel, so the limit is 220 + 18 = 238.
    EXPECT_LE(size.width(), 220 + 2 * 9);
    // A lower bound too, because a label wrapped far too narrowly would pass the check above.
    EXPECT_GT(size.width(), 110);
    // At least one more line rather than an exact count, since where the lines break depends on
    // the font.
    EXPECT_GE(size.height(), one_line + QFontMetrics(test_font(8)).lineSpacing());
    EXPECT_TRUE(label.wordWrap());
    EXPECT_TRUE(label.alignment() & Qt::AlignLeft);
}

TEST(LabelLooks, ColoursThroughThePaletteAndHoverChangesRepaint) {
    Label label(nullptr, "Mouse L", test_font(8, true), kInput, kText, 9, 4);
    // Nothing lays this label out, so it is given its hinted size by hand before its pixels are
    // grabbed.
    label.resize(label.sizeHint());
    EXPECT_TRUE(label.autoFillBackground());
    EXPECT_EQ(label.background(), kInput);
    EXPECT_EQ(label.foreground(), kText);
    // A window without focus draws from the inactive group, so setting the active colours alone
    // would not be enough.
    EXPECT_EQ(label.palette().color(QPalette::Inactive, QPalette::Window), kInput);
    EXPECT_EQ(label.palette().color(QPalette::Active, QPalette::WindowText), kText);

    label.set_colors(QColor("#ff4d00"), QColor("white"));
    const QImage image = label.grab().toImage();
    // Opposite corners lie outside the text, so both show the new background only if it fills the
    // whole label.
    EXPECT_EQ(image.pixelColor(0, 0), QColor("#ff4d00"));
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor("#ff4d00"));
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only pure white counts. Smoothed glyph edges blend with the background, so the check
            // asks for some white pixels and not for a number.
            white += image.pixelColor(x, y) == QColor("white") ? 1 : 0;
        }
    }
    EXPECT_GT(white, 0) << "the text is drawn in the foreground colour";
}

TEST(EntrySize, CharactersPlusPaddingAndLineHeightPlusInnerPadding) {
    const QFont font = test_font(10, true);
    Entry entry(nullptr, "0.1", font, kInput, QColor("white"), 10, 4);
    EXPECT_EQ(entry.sizeHint(),
              QSize(toolkit::char_width(font, 10) + 4, QFontMetrics(font).height() + 8));
    EXPECT_EQ(entry.text(), "0.1");
    EXPECT_FALSE(entry.hasFrame());
    EXPECT_EQ(entry.alignment(), Qt::AlignCenter);
    EXPECT_FALSE(entry.isReadOnly());
    entry.setText("a much longer text than ten characters");
    // The width comes from the character count given at construction, so long text scrolls inside
    // the field instead of widening it.
    EXPECT_EQ(entry.sizeHint().width(), toolkit::char_width(font, 10) + 4);
}

TEST(EntryLooks, CaretIsDrawnInTheTextColour) {
    QWidget window;
    window.resize(200, 60);
    auto* entry = new Entry(&window, "", test_font(10, true), kInput, QColor("white"), 10, 4);
    // There is no layout in this window, so the entry is placed by hand at its hinted size.
    entry->setGeometry(QRect(QPoint(10, 10), entry->sizeHint()));
    window.show();
    window.activateWindow();
    // A widget gets keyboard focus only in an active window, and the caret needs focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    entry->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([entry] { return entry->hasFocus(); }, 2000));

    // The caret blinks: look at a few frames for it. The field is empty, so nothing but the
    // caret may differ from the field's colour, and the caret must be the text colour itself
    // (not the inverse of the background that QLineEdit would draw).
    const auto caret_columns = [entry] {
        // Sorts each pixel into one of three groups: white is counted under its column, the
        // field's colour is skipped, and whatever else appears counts as a stray.
        const QImage image = entry->grab().toImage();
        std::map<int, int> white_by_column;
        int other = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == QColor("white")) {
                    ++white_by_column[x];
                } else if (c != kInput) {
                    ++other;
                }
            }
        }
        return std::make_pair(white_by_column, other);
    };
    // Polls until a grab falls in the visible half of the blink.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !caret_columns().first.empty(); }, 3000));
    const auto [columns, other] = caret_columns();
    EXPECT_EQ(other, 0);
    const QFontMetrics fm(entry->font());
    // The map is ordered by column, so its first entry is the caret's left edge and the value is
    // how many white pixels that column holds. Half a line height rules out a stray dot.
    EXPECT_GE(columns.begin()->second, fm.height() / 2);
    EXPECT_NEAR(columns.begin()->first, entry->width() / 2.0, 3) << "the empty text is centred";

    // Leaving the field takes the caret away.
    auto* other_field = new QLineEdit(&window);
    // Qt leaves a child hidden when it is created under a parent already on screen, and a hidden
    // field could not take the focus.
    other_field->show();
    other_field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([entry] { return !entry->hasFocus(); }, 2000));
    EXPECT_TRUE(caret_columns().first.empty());
}

TEST(FrameSize, SumAlongMaxAcrossWithMargins) {
    const QFont font = test_font(8, true);
    Frame row(nullptr, Frame::Direction::row, kBg);
    auto* first = new Label(&row, "Mouse L", font, kInput, kText, 9, 4);
    auto* second = new Label(&row, "TALL", test_font(14, true), kInput, kText, 0, 0);
    // Margins are given as left, top, right, bottom.
    row.add(first, {2, 0, 2, 0});
    row.add(second, {3, 1, 5, 0});
    const QSize a = first->sizeHint();
    const QSize b = second->sizeHint();
    // Along the row the margins add up: 2 + 2 for the first child and 3 + 5 for the second. Across
    // it, a child's own margins count with its height before the maximum is taken, hence
    // b.height() + 1.
    EXPECT_EQ(row.sizeHint(),
              QSize(a.width() + 4 + b.width() + 8, std::max(a.height(), b.height() + 1)));

    Frame column(nullptr, Frame::Direction::column, kBg);
    auto* caption = new Label(&column, "TARGET KEY", font, kBg, QColor("#ff4d00"));
    auto* entry = new Entry(&column, "e", test_font(10, true), kInput, QColor("white"), 10, 4);
    column.add(caption, {0, 0, 0, 2});
    column.add(entry, {});
    const QSize c = caption->sizeHint();
    const QSize e = entry->sizeHint();
    EXPECT_EQ(column.sizeHint(),
              QSize(std::max(c.width(), e.width()), c.height() + 2 + e.height()));

    // Laid out: margins outside each child, each centred across the column.
    column.resize(column.sizeHint());
    // The column is never shown and no event loop runs here, so layout has to be forced before
    // geometry is read.
    toolkit::settle_layout();
    const int width = column.width();
    EXPECT_EQ(caption->geometry(), QRect(QPoint((width - c.width()) / 2, 0), c));
    // The entry starts below the caption and the caption's bottom margin of 2. Halving uses
    // integer division, so an odd leftover pixel goes to the right.
    EXPECT_EQ(entry->geometry(), QRect(QPoint((width - e.width()) / 2, c.height() + 2), e));

    column.set_margins(caption, {0, 3, 0, 0});
    // New margins replace the old ones: the bottom 2 is gone and the top 3 takes its place.
    EXPECT_EQ(column.sizeHint().height(), 3 + c.height() + e.height());
    column.set_margins(&row, {9, 9, 9, 9});  // not a child: ignored
    EXPECT_EQ(column.sizeHint().height(), 3 + c.height() + e.height());
}

TEST(FrameLayout, RowCentresChildrenVerticallyOnceShown) {
    QWidget window;
    window.resize(300, 300);
    auto* row = new Frame(&window, Frame::Direction::row, kBg);
    auto* small = new Label(row, "READY", test_font(8), kInput, kText, 10, 5);
    auto* big = new Label(row, "BIG", test_font(20), kInput, kText, 0, 0);
    row->add(small, {2, 0, 2, 0});
    row->add(big, {2, 0, 2, 0});
    toolkit::place_centered(row, QPointF(150, 205));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int h = row->height();
    EXPECT_EQ(h, std::max(small->height(), big->height()));
    // The x of 2 is the label's left margin. The shorter label keeps its hinted height and is
    // centred, not stretched to the row.
    EXPECT_EQ(small->geometry(),
              QRect(QPoint(2, (h - small->sizeHint().height()) / 2), small->sizeHint()));
    // Left margin, the first label, its right margin, then the second label's left margin.
    EXPECT_EQ(big->x(), 2 + small->width() + 2 + 2);

    // A child added to a frame on screen shows with it.
    auto* late = new Label(row, "late", test_font(8), kInput, kText);
    row->add(late, {});
    // Qt alone would leave the late child hidden, so this rests on add() showing it.
    EXPECT_TRUE(late->isVisible());
}

TEST(PlaceCentered, KeepsTheCentreWhenTheNaturalSizeChanges) {
    QWidget window;
    window.resize(300, 300);
    auto* frame = new Frame(&window, Frame::Direction::row, kBg);
    auto* tab = new Label(frame, "Mouse L", test_font(8, true), kInput, kText, 9, 4);
    frame->add(tab, {2, 0, 2, 0});
    toolkit::place_centered(frame, QPointF(150, 115));
    // Compares with the current size hint, so it turns false as soon as the hint changes and true
    // again only once the frame is resized and moved. A hint 71 wide about 150 must start at 150 -
    // 35 = 115.
    const auto centred_on = [frame](QPoint centre) {
        const QSize s = frame->sizeHint();
        return frame->geometry() ==
               QRect(QPoint(centre.x() - s.width() / 2, centre.y() - s.height() / 2), s);
    };
    EXPECT_TRUE(centred_on({150, 115}));

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize before = frame->size();
    tab->set_metrics(test_font(16, true), 9, 8);
    // The new metrics change the hint at once, but the frame follows when the event loop delivers
    // the layout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->size() != before; }, 2000));
    EXPECT_TRUE(centred_on({150, 115}));

    // The side margins grow from 4 to 20 in total, so the frame must widen by 16 and its left edge
    // move 8 to the left to keep the centre.
    frame->set_margins(tab, {10, 0, 10, 0});
    EXPECT_TRUE(QTest::qWaitFor([&] { return centred_on({150, 115}); }, 2000));

    // Placed again: the new centre holds, rounded to the nearest pixel.
    toolkit::place_centered(frame, QPointF(150.5, 75.25));
    // 150.5 rounds up to 151 and 75.25 down to 75.
    EXPECT_TRUE(centred_on({151, 75}));
    tab->set_metrics(test_font(8, true), 9, 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return centred_on({151, 75}); }, 2000));
}

TEST(PlaceCentered, PlacesALabelWithoutALayoutBeforeAndAfterShowing) {
    QWidget window;
    window.resize(300, 300);
    auto* label = new Label(&window, "DELAY (SEC)", test_font(8, true), kBg, kText);
    toolkit::place_centered(label, QPointF(100, 100));
    // The size changes after placement but before the first show, so the centre has to be
    // remembered, not just a top left corner computed once.
    label->set_metrics(test_font(12, true), 0, 3);  // before showing
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(label->size(), label->sizeHint());
    // Both sides go through QRect::center(), so its rounding for even sizes cancels out.
    EXPECT_EQ(
        label->geometry().center(),
        QRect(QPoint(100 - label->width() / 2, 100 - label->height() / 2), label->size()).center());
    label->setText("DELAY (SECONDS), LONGER");  // natural width: grows about its centre
    EXPECT_TRUE(QTest::qWaitFor([label] { return label->size() == label->sizeHint(); }, 2000));
    EXPECT_EQ(label->x(), 100 - label->width() / 2);
}

TEST(SettleLayout, PlacesWidgetsWithoutRunningPostedTasks) {
    QWidget window;
    window.resize(300, 300);
    auto* frame = new Frame(&window, Frame::Direction::row, kBg);
    auto* tab = new Label(frame, "Keyboard", test_font(8, true), kInput, kText, 9, 4);
    frame->add(tab, {2, 0, 2, 0});
    toolkit::place_centered(frame, QPointF(150, 160));
    bool task_ran = false;
    // Posted before the metrics change, so the task is already queued when layout is forced. A
    // settle_layout that simply drained the event queue would run it.
    toolkit::post_to_ui([&task_ran] { task_ran = true; });
    tab->set_metrics(test_font(14, true), 9, 4);
    toolkit::settle_layout();
    EXPECT_FALSE(task_ran);
    EXPECT_EQ(frame->size(), frame->sizeHint());
    // The tab is the only child and has no vertical margins, so the frame is exactly its height
    // and y is 0.
    EXPECT_EQ(tab->geometry(), QRect(QPoint(2, 0), tab->sizeHint()));
    // Shows that the task was left in the queue, not lost. It also runs while the local it writes
    // to still exists.
    EXPECT_TRUE(QTest::qWaitFor([&task_ran] { return task_ran; }, 2000));
}

// Press, motion and release of the first button, enter and leave, on widgets.
class WidgetBindings : public ::testing::Test {
protected:
    // Binds all five kinds on the frame, the tab and the entry but none on status, which lets a
    // test see what becomes of a press on an unbound label. The window is not shown here; tests
    // that need focus show it themselves.
    void SetUp() override {
        window.resize(300, 300);
        frame = new Frame(&window, Frame::Direction::row, kBg);
        tab = new Label(frame, "Mouse R", test_font(8, true), kInput, kText, 9, 4);
        status = new Label(frame, "READY", test_font(8, true), kInput, kText, 10, 5);
        entry = new Entry(frame, "e", test_font(10, true), kInput, QColor("white"), 10, 4);
        frame->add(tab, {2, 0, 2, 0});
        frame->add(status, {2, 0, 2, 0});
        frame->add(entry, {2, 0, 2, 0});
        toolkit::place_centered(frame, QPointF(150, 150));
        for (EventKind kind : {EventKind::press, EventKind::motion, EventKind::release,
                               EventKind::enter, EventKind::leave}) {
            toolkit::bind(frame, kind, recorder("frame"));
            toolkit::bind(tab, kind, recorder("tab"));
            toolkit::bind(entry, kind, recorder("entry"));
        }
    }

    // Produces lines such as "tab press 5,6". The name is copied into the handler because the
    // argument is gone by the time an event arrives.
    toolkit::Handler recorder(const std::string& who) {
        return [this, who](const Event& e) {
            // Indexed by the numeric value of EventKind, so the names must stay in the order of
            // its values.
            static const char* const names[] = {"press", "motion", "release", "enter", "leave"};
            log.push_back(who + " " + names[static_cast<int>(e.kind)] + " " + std::to_string(e.x) +
                          "," + std::to_string(e.y));
        };
    }

    QWidget window;
    // These are owned by the window through Qt's parent links; the pointers here only refer to
    // them.
    Frame* frame = nullptr;
    Label* tab = nullptr;
    Label* status = nullptr;
    Entry* entry = nullptr;
    Log log;
};

TEST_F(WidgetBindings, FirstButtonEventsInOrderWithWidgetCoordinates) {
    // Added to the press handler bound in SetUp, not in place of it, and run after it.
    toolkit::bind(tab, EventKind::press, [this](const Event& e) {
        log.push_back("tab second press");
        EXPECT_EQ(e.x_root, tab->mapToGlobal(QPoint(5, 6)).x());
    });
    send_mouse(tab, QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(tab, QEvent::MouseMove, {7, 8}, Qt::NoButton, Qt::LeftButton);
    send_mouse(tab, QEvent::MouseButtonRelease, {7, 8}, Qt::LeftButton, Qt::NoButton);
    send_mouse(tab, QEvent::MouseMove, {9, 9}, Qt::NoButton, Qt::NoButton);  // no button held
    send_mouse(tab, QEvent::MouseButtonPress, {5, 6}, Qt::RightButton, Qt::RightButton);
    send_mouse(tab, QEvent::MouseButtonRelease, {5, 6}, Qt::RightButton, Qt::NoButton);
    // Qt sends the second press of a double click as its own event type, which has to reach the
    // press handlers as well.
    send_mouse(tab, QEvent::MouseButtonDblClick, {5, 6}, Qt::LeftButton, Qt::LeftButton);
    QEnterEvent enter(QPointF(3, 4), QPointF(3, 4), tab->mapToGlobal(QPointF(3, 4)));
    QApplication::sendEvent(tab, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tab, &leave);
    // Two lines for the press, one each for motion and release, two for the double click, and one
    // each for enter and leave: 8. The motion without a button and the right button's events add
    // none. A wrong count stops the test here, before the log is indexed.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "tab press 5,6");
    EXPECT_EQ(log[1], "tab second press");
    EXPECT_EQ(log[2], "tab motion 7,8");
    EXPECT_EQ(log[3], "tab release 7,8");
    EXPECT_EQ(log[4], "tab press 5,6") << "a double click's second press is a press";
    EXPECT_EQ(log[5], "tab second press");
    EXPECT_EQ(log[6], "tab enter 3,4");
    // A plain leave event carries no position, so only the start of the line is compared.
    EXPECT_EQ(log[7].rfind("tab leave ", 0), 0u);
}

TEST_F(WidgetBindings, PressesStayWithTheWidgetUnderThePointer) {
    send_mouse(tab, QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton, Qt::LeftButton);
    // No handler is bound to this label, and the press must not travel up to its parent, whose
    // handler would log it.
    send_mouse(status, QEvent::MouseButtonPress, {5, 6}, Qt::LeftButton, Qt::LeftButton);
    send_mouse(frame, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(log, (Log{"tab press 5,6", "frame press 1,1"}))
        << "a press on a label reaches neither the frame nor, unbound, anyone";
}

TEST_F(WidgetBindings, EntryStillGetsTheEventsItselfHandles) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    entry->setText("abcdef");
    // Starts the cursor at the far left, so finding it at 6 proves that the click moved it.
    entry->setCursorPosition(0);
    // Three pixels inside the right edge, beyond the end of six letters in a field sized for ten.
    const QPoint right_end(entry->width() - 3, entry->height() / 2);
    QTest::mouseClick(entry, Qt::LeftButton, Qt::NoModifier, right_end);
    EXPECT_TRUE(entry->hasFocus());
    EXPECT_EQ(entry->cursorPosition(), 6);
    ASSERT_GE(log.size(), 2u);
    // Showing the window or moving the pointer may log other events first, so only the last two
    // lines are checked, and without their coordinates.
    EXPECT_EQ(log[log.size() - 2].rfind("entry press", 0), 0u);
    EXPECT_EQ(log.back().rfind("entry release", 0), 0u);
}

TEST(WidgetBindingDeletion, HandlerMayDeleteTheWidget) {
    auto* label = new Label(nullptr, "x", test_font(8), kInput, kText);
    int later = 0;
    // deleteLater() leaves the label alive until the event loop runs, so the second handler can
    // still be called for the same press.
    toolkit::bind(label, EventKind::press, [label](const Event&) { label->deleteLater(); });
    toolkit::bind(label, EventKind::press, [&later](const Event&) { ++later; });
    QPointer<Label> watch(label);
    send_mouse(label, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(later, 1);
    // The pointer becomes null when the label is destroyed, which takes a turn of the event loop.
    // The label has no parent, so nothing else would free it.
    EXPECT_TRUE(QTest::qWaitFor([&watch] { return watch.isNull(); }, 2000));
}

TEST(BadInput, NullWidgetsAndHandlersAreIgnored) {
    toolkit::bind(nullptr, EventKind::press, [](const Event&) {});
    toolkit::place_centered(nullptr, QPointF(1, 1));
    Frame frame(nullptr, Frame::Direction::row, kBg);
    frame.add(nullptr, {});
    // A frame must not become its own child.
    frame.add(&frame, {});
    toolkit::bind(&frame, EventKind::press, toolkit::Handler());
    toolkit::place_centered(&frame, QPointF(NAN, 3));
    // None of the calls above may leave a trace: with no children taken in, the frame's natural
    // size is still empty.
    EXPECT_EQ(frame.sizeHint(), QSize(0, 0));
}

}  // namespace
