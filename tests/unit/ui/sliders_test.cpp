// The arc sliders on a fully built record: their items, showing and hiding with the pin, and
// what presses and drags on them do to the window and to the face's colours.

#include <climits>
#include <cmath>

#include "record_fixture.h"

namespace {

// Qt keeps a widget's opacity in 256 steps.
constexpr double kAlphaStep = 1.0 / 255;

// Takes whatever QColor can parse, so expected colours may be written as "#rrggbb" or as names
// such as "white".
QColor c(const char* text) {
    return QColor(QString::fromLatin1(text));
}

bool has_tag(const toolkit::Item& item, const char* tag) {
    return std::find(item.tags.begin(), item.tags.end(), tag) != item.tags.end();
}

// Centre of the design-size circle of radius `radius` at `angle` degrees.
QPointF at_angle(double radius, double angle) {
    // Angles run anticlockwise from three o'clock, while y grows downwards on the canvas, hence
    // the minus sign on the sine. For example, radius 123 at 180 degrees gives (27, 150).
    const double rad = angle * M_PI / 180.0;
    return {150 + radius * std::cos(rad), 150 - radius * std::sin(rad)};
}

// Compares each axis by itself, so a failure tells which one is off. The default tolerance only
// absorbs floating-point error; pass a wider one when the expected point is a rounded literal.
void expect_near(QPointF got, QPointF want, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
}

// Adds slider look-ups and stepwise mouse input to the record fixture. Tests read the record and
// the canvas items again after each action, so they check the stored value and what is drawn from
// it together.
class SlidersTest : public RecordTest {
protected:
    // A reference into the record, not a copy: if the ids in the record are replaced, later calls
    // see the new ones.
    const sliders::OpacityItems& opacity() { return r().sliders.slider_items; }
    const sliders::HueItems& hue() { return r().sliders.hue_items; }
    const toolkit::Item& item(toolkit::ItemId id) { return canvas().item(id); }
    std::vector<toolkit::ItemId> all_items() {
        std::vector<toolkit::ItemId> ids;
        for (const toolkit::ItemId id : opacity().all())
            ids.push_back(id);
        for (const toolkit::ItemId id : hue().all())
            ids.push_back(id);
        return ids;
    }
    // toggle_lock flips the state, so calling it on an unpinned record would pin it; the first
    // check rules that out. A failing ASSERT leaves only this helper, and the calling test goes
    // on.
    void unpin() {
        ASSERT_TRUE(r().face.is_locked);
        r().toggle_lock({});
        ASSERT_FALSE(r().face.is_locked);
    }

    // A drag in separate steps: the button goes down, moves held, comes up.
    void down(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    // The move reports the left button as held whether or not down() came before or up() has
    // already been sent. A test that expects a move to do nothing therefore relies on the sliders'
    // own drag state, not on the button flags.
    void drag_to(QPointF at) { send(QEvent::MouseMove, at, Qt::LeftButton); }
    void up(QPointF at) {
        // Built apart from send() because a release names the left button as the one that changed
        // while the set of held buttons is already empty.
        QMouseEvent event(QEvent::MouseButtonRelease, at, canvas().mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &event);
    }

private:
    // A move has no button of its own, so it passes NoButton there and carries the held button
    // only in `buttons`; a press passes the left button in both.
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas().mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // sendEvent delivers straight to the canvas and returns after the handlers have run.
        // Results can be checked on the next line, and positions outside the canvas still arrive.
        QApplication::sendEvent(&canvas(), &event);
    }
};

TEST_F(SlidersTest, EightItemsAboveTheFaceLaidOutAtDesignSizeAndHidden) {
    for (const toolkit::ItemId id : all_items()) {
        ASSERT_NE(id, toolkit::kNoItem);
        EXPECT_TRUE(canvas().item(id).hidden) << "the widget starts pinned";
    }

    // What a press lands on where items overlap, once they show: each slider part above the
    // face, the fill above its track, the knob above the fill, the value label above the
    // hitbox. At start the opacity fill covers its whole track and the hue fill its first
    // 5.12 degrees.
    unpin();
    // The points follow from the stroke widths around radius 123: the 8 wide track covers radii
    // 119 to 127 and the 28 wide hitbox 109 to 137, so radius 112 meets the hitbox alone. At 149
    // degrees the hue fill is clear of its knob, which sits 4.12 degrees further on, about 8.8
    // units along the arc.
    const struct {
        const char* where;
        QPointF at;
        toolkit::ItemId top;
    } stacking[] = {
        {"hitbox band, off the track, over the disc", at_angle(112, 0), opacity().hitbox},
        {"opacity track under its fill", at_angle(123, 0), opacity().fill},
        {"opacity knob over the fill's end", at_angle(123, 32), opacity().knob},
        {"value label over the hitbox", at_angle(106, 32), opacity().value},
        {"hue track past its fill, over the ring", at_angle(123, 180), hue().track},
        {"hue fill over its track", at_angle(123, 149), hue().fill},
        {"hue knob over the fill's end", at_angle(123, 153.12), hue().knob},
    };
    for (const auto& row : stacking) {
        SCOPED_TRACE(row.where);
        EXPECT_EQ(canvas().item_at(row.at), row.top);
    }
    // Pins the widget again. The checks below read kind, geometry, colours and tags, which can be
    // read from hidden items too.
    r().toggle_lock({});

    // Centre 150 plus and minus radius 123. The arcs share this one box, so the hitbox is wider
    // than the track only through its stroke width.
    const QRectF box(27, 27, 246, 246);
    struct ArcRow {
        const char* what;
        const toolkit::Item& item;
        QColor colour;
        double start, extent, width;
        const char* tag;
    };
    const ArcRow arcs[] = {
        {"hitbox", item(opacity().hitbox), c("#10151a"), -32, 64, 28, "opacity_slider"},
        {"opacity track", item(opacity().track), c("#514a78"), -32, 64, 8, "opacity_slider"},
        {"opacity fill", item(opacity().fill), c("#ff4d00"), -32, 64, 8, "opacity_slider"},
        {"hue track", item(hue().track), c("#514a78"), 148, 64, 8, "hue_slider"},
        {"hue fill", item(hue().fill), c("#ff4d00"), 148, 64 * 0.08, 8, "hue_slider"},
    };
    for (const ArcRow& row : arcs) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.item.kind, toolkit::ItemKind::arc);
        EXPECT_EQ(row.item.box, box);
        EXPECT_EQ(row.item.fill, row.colour);
        EXPECT_DOUBLE_EQ(row.item.start, row.start);
        // Compared with a tolerance because the hue fill's extent is a product, 64 * 0.08 = 5.12
        // degrees, that need not come out bit for bit the same.
        EXPECT_NEAR(row.item.extent, row.extent, 1e-9);
        EXPECT_DOUBLE_EQ(row.item.width, row.width);
        EXPECT_TRUE(has_tag(row.item, row.tag));
        EXPECT_TRUE(has_tag(row.item, "slider"));
    }

    struct KnobRow {
        const char* what;
        const toolkit::Item& item;
        double angle;
        const char* tag;
    };
    // A knob sits where its fill ends: -32 + 64 * 1.0 = 32 degrees for the opacity, 148 + 64 *
    // 0.08 = 153.12 for the hue.
    const KnobRow knobs[] = {
        {"opacity knob", item(opacity().knob), 32, "opacity_slider"},
        {"hue knob", item(hue().knob), 153.12, "hue_slider"},
    };
    for (const KnobRow& row : knobs) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.item.kind, toolkit::ItemKind::oval);
        expect_near(row.item.box.center(), at_angle(123, row.angle));
        EXPECT_NEAR(row.item.box.width(), 10, 1e-9);
        EXPECT_NEAR(row.item.box.height(), 10, 1e-9);
        EXPECT_EQ(row.item.fill, c("white"));
        EXPECT_EQ(row.item.outline, c("#ff4d00"));
        EXPECT_DOUBLE_EQ(row.item.width, 2);
        EXPECT_TRUE(has_tag(row.item, row.tag));
    }
    // The same position as plain numbers, so that an error in at_angle() cannot hide one in the
    // layout: 150 + 123 * cos 32° is 254.31 and 150 - 123 * sin 32° is 84.82.
    expect_near(item(opacity().knob).box.center(), QPointF(254.31, 84.82), 0.01);

    const toolkit::Item& value = item(opacity().value);
    EXPECT_EQ(value.kind, toolkit::ItemKind::text);
    EXPECT_TRUE(value.tags.empty()) << "no binding may reach the value label";
    EXPECT_EQ(value.text, "100%");
    EXPECT_EQ(value.fill, c("white"));
    expect_near(value.box.center(), at_angle(106, 32));
    EXPECT_DOUBLE_EQ(value.font.pointSizeF(), 6);
    EXPECT_GE(value.font.weight(), QFont::Bold);
}

TEST_F(SlidersTest, ThePinHidesAndShowsAllEightAndPinnedPressesFallOnTheFace) {
    // Unpinned, a press here would set the opacity to 0.5, and one on the hue track point below
    // would set the hue to 0.5 with the accent "#00ffff". Unchanged values after the pinned
    // presses therefore prove that neither slider reacted.
    const QPointF on_hitbox(262, 150);  // radius 112, inside the band but off the track
    const QPointF on_hue_track(27, 150);
    EXPECT_EQ(canvas().item_at(on_hitbox), r().face.inner_id);
    EXPECT_EQ(canvas().item_at(on_hue_track), r().face.inner_id);
    press(on_hitbox);
    press(on_hue_track);
    EXPECT_EQ(r().sliders.opacity, 1.0);
    EXPECT_EQ(r().face.clr_accent, "#ff4d00");

    r().toggle_lock({});
    for (const toolkit::ItemId id : all_items())
        EXPECT_FALSE(canvas().item(id).hidden);
    EXPECT_EQ(canvas().item_at(on_hitbox), r().sliders.slider_items.hitbox);
    EXPECT_EQ(canvas().item_at(on_hue_track), r().sliders.hue_items.track);

    // The second toggle checks the way back: hiding must also return the hit test to the disc
    // beneath.
    r().toggle_lock({});
    for (const toolkit::ItemId id : all_items())
        EXPECT_TRUE(canvas().item(id).hidden);
    EXPECT_EQ(canvas().item_at(on_hitbox), r().face.inner_id);
}

TEST_F(SlidersTest, OpacityDragFollowsThePointerPastTheEndsAndStopsAtRelease) {
    unpin();
    // The press jumps the knob to the pointer's direction.
    down(QPointF(273, 150));
    EXPECT_TRUE(r().sliders.opacity_dragging);
    // The pointer is level with the centre on the right, at 0 degrees, and (0 + 32) / 64 = 0.5.
    // The fill then spans 64 * 0.5 = 32 degrees and the knob stands at 0.
    EXPECT_DOUBLE_EQ(r().sliders.opacity, 0.5);
    EXPECT_NEAR(window_->windowOpacity(), 0.5, kAlphaStep);
    EXPECT_EQ(item(opacity().value).text, "50%");
    EXPECT_DOUBLE_EQ(item(opacity().fill).extent, 32);
    expect_near(item(opacity().knob).box.center(), at_angle(123, 0));

    struct Step {
        QPointF to;
        double opacity;
        const char* label;
    };
    // Directions beyond the arc are held at its nearer end, with angles counted from -180 to 180.
    // (-50, 149) lies at almost 180 and clamps to 32, giving 1.0; (-50, 151) lies at almost -180
    // and clamps to -32, where the 0.35 floor takes over. Two pixels of movement on the far left
    // thus jump across the whole range.
    const Step steps[] = {
        {QPointF(150, 295), 0.35, "35%"},  // below the centre: the floor
        {QPointF(-50, 151), 0.35, "35%"},  // outside the window, just under the left horizontal
        {QPointF(-50, 149), 1.0, "100%"},  // just over it
        {QPointF(400, 150), 0.5, "50%"},   // far right, level with the centre
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        drag_to(step.to);
        EXPECT_DOUBLE_EQ(r().sliders.opacity, step.opacity);
        EXPECT_NEAR(window_->windowOpacity(), step.opacity, kAlphaStep);
        EXPECT_EQ(item(opacity().value).text, step.label);
    }
    drag_to(QPointF(150, 295));
    up(QPointF(150, 295));
    EXPECT_FALSE(r().sliders.opacity_dragging);
    EXPECT_DOUBLE_EQ(r().sliders.opacity, 0.35);
    // The floor's own layout: fill over the lower 22.4 degrees, knob at -9.6.
    EXPECT_NEAR(item(opacity().fill).extent, 22.4, 1e-9);
    // The knob shows the stored value, not the pointer: -32 + 64 * 0.35 = -9.6 degrees, although
    // the pointer is straight below the centre.
    expect_near(item(opacity().knob).box.center(), at_angle(123, -9.6));

    // The opacity leaves the hue and the accent alone.
    EXPECT_DOUBLE_EQ(r().sliders.hue, 0.08);
    EXPECT_EQ(r().face.clr_accent, "#ff4d00");
    EXPECT_EQ(canvas().item(r().face.ring_id).fill, c("#ff4d00"));
}

// Positions at the ends of int, as a grabbed pointer far off the window can report them: only
// the direction counts, and both values stay in their ranges with a well-formed accent.
TEST_F(SlidersTest, PointerPositionsAtTheEndsOfIntGiveTheirDirectionsValues) {
    // The hue counts its angle from 0 to 360 and clamps it to 148..212, so six o'clock, 270, gives
    // 1.0 and 135 gives 0.0. Nine o'clock is 180 for the hue, (180 - 148) / 64 = 0.5, but falls on
    // the -180 side for the opacity and gives the floor. Taking 150 from INT_MIN does not fit in
    // an int, so the offsets from the centre need a wider type.
    const struct {
        int x, y;
        double opacity, hue;
    } rows[] = {
        {INT_MAX, 150, 0.5, 0.0},       // three o'clock
        {INT_MIN, 150, 0.35, 0.5},      // nine o'clock, exactly level: the lower side
        {150, INT_MIN, 1.0, 0.0},       // twelve o'clock
        {150, INT_MAX, 0.35, 1.0},      // six o'clock
        {INT_MAX, INT_MIN, 1.0, 0.0},   // 45 degrees
        {INT_MIN, INT_MIN, 1.0, 0.0},   // 135
        {INT_MIN, INT_MAX, 0.35, 1.0},  // -135
        {INT_MAX, INT_MAX, 0.35, 1.0},  // -45
    };
    unpin();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        toolkit::Event event;
        event.x = row.x;
        event.y = row.y;
        // The handlers are called directly with integer positions, so no mouse event or canvas hit
        // test stands between the extreme values and the arithmetic.
        r().set_slider_from_event(event);
        r().drag_opacity(event);
        r().stop_opacity_drag(event);
        EXPECT_DOUBLE_EQ(r().sliders.opacity, row.opacity);
        EXPECT_NEAR(window_->windowOpacity(), row.opacity, kAlphaStep);
        r().set_hue_from_event(event);
        EXPECT_DOUBLE_EQ(r().sliders.hue, row.hue);
        // Hue 0.0 and hue 1.0 are the same red, which leaves cyan at 0.5 as the only other accent
        // in these rows.
        EXPECT_EQ(r().face.clr_accent, row.hue == 0.5 ? "#00ffff" : "#ff0000");
        for (const toolkit::ItemId id : all_items()) {
            const QRectF box = canvas().item(id).box;
            // An infinite or NaN coordinate could come from the extreme input without upsetting
            // the clamped values above, so the drawn boxes are checked too.
            EXPECT_TRUE(std::isfinite(box.x()) && std::isfinite(box.y()) &&
                        std::isfinite(box.width()) && std::isfinite(box.height()));
        }
    }
}

TEST_F(SlidersTest, DragsThatBeganElsewhereLeaveTheOpacityAlone) {
    unpin();
    struct Row {
        const char* where;
        QPointF from;
    };
    // The hue track row does start a drag, but a hue one; it may change the accent and must still
    // leave the opacity alone.
    const Row rows[] = {
        {"inner disc", QPointF(150, 100)},
        {"bare corner", QPointF(2, 2)},
        {"hue track", QPointF(27, 150)},
        // The label lies over the hitbox's band and belongs to no slider.
        {"value label", at_angle(106, 32)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        down(row.from);
        EXPECT_FALSE(r().sliders.opacity_dragging);
        // These two positions would give 0.5 and 0.35 in a live opacity drag, so a drag started by
        // mistake cannot go unnoticed.
        drag_to(QPointF(273, 150));
        drag_to(QPointF(150, 295));
        up(QPointF(150, 295));
        EXPECT_EQ(r().sliders.opacity, 1.0);
        EXPECT_EQ(window_->windowOpacity(), 1.0);
        EXPECT_EQ(item(opacity().value).text, "100%");
    }
    // Confirms that the last row really pressed the label: with the opacity still 1.0 it stands at
    // 32 degrees, the point used there.
    EXPECT_EQ(canvas().item_at(at_angle(106, 32)), r().sliders.slider_items.value);
}

TEST_F(SlidersTest, HueRecoloursEveryAccentPartOfTheFace) {
    struct Row {
        const char* what;
        bool running;
        QPointF at;
        double hue;
        const char* accent;
    };
    // One record throughout: each row presses after the one before.
    const Row rows[] = {
        // Where the knob stands at start: still a change, to the colour of hue 0.08.
        {"on the start knob, ready", false, QPointF(40, 94), 0.0784339, "#ff7800"},
        {"level with the centre on the left, ready", false, QPointF(27, 150), 0.5, "#00ffff"},
        {"lower part of the track, running", true, QPointF(36, 196), 0.843352, "#ff00ef"},
    };
    unpin();
    // Makes the second tab the selected one, so the checks below expect the accent on tab_btns[1]
    // and the plain colour on tab_btns[0].
    r().set_mode("Mouse R");
    // Must come before the loop, because the presses there move the knob away from this point.
    EXPECT_EQ(canvas().item_at(rows[0].at), r().sliders.hue_items.knob);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Toggles only when the state differs from the row's. The first two rows both want it
        // stopped, and an unconditional toggle would start it between them.
        if (r().clicking.running != row.running)
            r().execute_toggle();
        ASSERT_EQ(r().clicking.running, row.running);

        press(row.at);
        EXPECT_NEAR(r().sliders.hue, row.hue, 1e-6);
        EXPECT_EQ(r().face.clr_accent, row.accent);
        const QColor accent = c(row.accent);
        EXPECT_EQ(canvas().item(r().face.ring_id).fill, accent);
        EXPECT_EQ(canvas().item(r().face.title_id).fill, accent);
        EXPECT_EQ(canvas().item(r().face.pin_id).fill, c("#d7e3e8")) << "unpinned pin";
        // The accent changes sides with the state: it is the background under black text while
        // running, and the text colour on the dark background when ready.
        if (row.running) {
            EXPECT_EQ(r().face.status_square->text(), "RUNNING");
            EXPECT_EQ(r().face.status_square->background(), accent);
            EXPECT_EQ(r().face.status_square->foreground(), c("black"));
        } else {
            EXPECT_EQ(r().face.status_square->text(), "READY");
            EXPECT_EQ(r().face.status_square->background(), c("#1d2933"));
            EXPECT_EQ(r().face.status_square->foreground(), accent);
        }
        EXPECT_EQ(r().face.lbl_target->foreground(), accent);
        EXPECT_EQ(r().face.lbl_delay->foreground(), accent);
        EXPECT_EQ(r().face.tab_btns[1].second->background(), accent) << "the selected tab";
        EXPECT_EQ(r().face.tab_btns[0].second->background(), c("#1d2933"));
        EXPECT_EQ(item(opacity().fill).fill, accent);
        EXPECT_EQ(item(hue().fill).fill, accent);
        EXPECT_EQ(item(opacity().knob).outline, accent);
        EXPECT_EQ(item(hue().knob).outline, accent);
        EXPECT_DOUBLE_EQ(item(opacity().knob).width, 2);
        // The fill grows from 148 degrees with the hue, so 0.5 gives 32 degrees.
        EXPECT_NEAR(item(hue().fill).extent, 64 * r().sliders.hue, 1e-9);
        EXPECT_EQ(item(opacity().track).fill, c("#514a78"));
        EXPECT_EQ(item(hue().knob).fill, c("white"));

        // The hue leaves the opacity alone and starts no opacity drag.
        EXPECT_EQ(r().sliders.opacity, 1.0);
        EXPECT_EQ(window_->windowOpacity(), 1.0);
        EXPECT_FALSE(r().sliders.opacity_dragging);
    }
}

TEST_F(SlidersTest, HueDragWrapsAtTheRightHorizontal) {
    unpin();
    down(QPointF(27, 150));
    EXPECT_EQ(r().face.clr_accent, "#00ffff");
    // The drag goes on outside the track, anywhere on or off the canvas.
    drag_to(QPointF(400, 149));
    // (400, 149) is just above 0 degrees and clamps up to 148; (400, 151) is just below 360 and
    // clamps down to 212. Both ends give the same red, so the knob and the fill extent are what
    // tell them apart.
    EXPECT_EQ(r().sliders.hue, 0.0);
    EXPECT_EQ(r().face.clr_accent, "#ff0000");
    expect_near(item(hue().knob).box.center(), at_angle(123, 148));
    EXPECT_EQ(item(hue().fill).extent, 0.0);
    drag_to(QPointF(400, 151));
    EXPECT_EQ(r().sliders.hue, 1.0);
    EXPECT_EQ(r().face.clr_accent, "#ff0000");
    expect_near(item(hue().knob).box.center(), at_angle(123, 212));
    EXPECT_EQ(item(hue().fill).extent, 64.0);
    up(QPointF(400, 151));
    drag_to(QPointF(27, 150));  // no button: the drag is over
    // In a live drag the move to (27, 150) would have set 0.5.
    EXPECT_EQ(r().sliders.hue, 1.0);
}

TEST_F(SlidersTest, LayoutFollowsOpacityHueAndSizeWithoutChangingVisibility) {
    struct Row {
        int size;
        double opacity, hue;
        const char* label;
        double width, hitbox, knob, points;
    };
    // Percentages ending in a half go to the even neighbour: 62.5 shows as 62 and 37.5 as 38. At
    // size 200 the scaled measures 5.33, 18.67, 3.33 and 4 fall below the lower limits 6, 20, 4
    // and 5, which apply instead. At 800 the track width 21.33 and hitbox width 74.67 are cut to
    // whole numbers, while the knob radius stays fractional.
    const Row rows[] = {
        {300, 0.625, 1.0, "62%", 8, 28, 5, 6},
        {300, 0.375, 0.5, "38%", 8, 28, 5, 6},
        {200, 1.0, 0.0, "100%", 6, 20, 4, 5},
        {800, 0.35, 0.25, "35%", 21, 74, 40.0 / 3, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        SCOPED_TRACE(row.label);
        // The fields are written directly and must all be set before draw_side_sliders(), which
        // lays the items out from them. No pointer event or window resize is involved.
        r().window.size = row.size;
        r().sliders.opacity = row.opacity;
        r().sliders.hue = row.hue;
        r().draw_side_sliders();
        // This local hides the colour helper c() for the rest of the loop body, and `item` in the
        // inner loop hides the fixture's method in the same way.
        const double c = row.size / 2.0;
        const double radius = 123 * row.size / 300.0;
        const QRectF box(QPointF(c - radius, c - radius), QPointF(c + radius, c + radius));
        for (const toolkit::ItemId id : all_items()) {
            const toolkit::Item& item = canvas().item(id);
            // The widget is still pinned, so a redraw has to leave the items hidden.
            EXPECT_TRUE(item.hidden);
            if (item.kind == toolkit::ItemKind::arc) {
                EXPECT_EQ(item.box, box);
            }
        }
        EXPECT_DOUBLE_EQ(item(opacity().hitbox).width, row.hitbox);
        EXPECT_DOUBLE_EQ(item(opacity().track).width, row.width);
        EXPECT_DOUBLE_EQ(item(hue().fill).width, row.width);
        EXPECT_NEAR(item(opacity().fill).extent, 64 * row.opacity, 1e-9);
        EXPECT_NEAR(item(hue().fill).extent, 64 * row.hue, 1e-9);
        EXPECT_NEAR(item(opacity().knob).box.width(), 2 * row.knob, 1e-9);
        EXPECT_NEAR(item(hue().knob).box.width(), 2 * row.knob, 1e-9);
        EXPECT_EQ(item(opacity().value).text, row.label);
        EXPECT_DOUBLE_EQ(item(opacity().value).font.pointSizeF(), row.points);
        // arc_point() is used because at_angle() assumes the design-size centre of 150. The label
        // takes the opacity knob's angle on a smaller circle, 106 against 123 at size 300.
        expect_near(item(opacity().value).box.center(),
                    r().arc_point(106 * row.size / 300.0, -32 + 64 * row.opacity));
        expect_near(item(hue().knob).box.center(), r().arc_point(radius, 148 + 64 * row.hue));
    }
}

TEST_F(SlidersTest, DrawingAndShowingBeforeTheItemsExistDoNothing) {
    // Copied before the record's ids are cleared. The items themselves stay on the canvas, and
    // these copies are the only way left to look them up.
    const auto slider_items = r().sliders.slider_items;
    const auto hue_items = r().sliders.hue_items;
    const QRectF knob = canvas().item(slider_items.knob).box;
    r().sliders.slider_items = {};
    r().sliders.hue_items = {};
    // Differs from the starting 1.0, so a draw that still reached the items would move the knob
    // and turn the label to "50%".
    r().sliders.opacity = 0.5;
    r().draw_side_sliders();
    r().set_opacity_slider_visibility(true);
    EXPECT_EQ(canvas().item(slider_items.knob).box, knob);
    EXPECT_EQ(canvas().item(slider_items.value).text, "100%");
    for (const toolkit::ItemId id : slider_items.all())
        EXPECT_TRUE(canvas().item(id).hidden);
    for (const toolkit::ItemId id : hue_items.all())
        EXPECT_TRUE(canvas().item(id).hidden);
}

TEST_F(SlidersTest, PointingHandOverBothSlidersArrowAfterLeaving) {
    unpin();
    ASSERT_EQ(canvas().cursor().shape(), Qt::ArrowCursor);
    // One point on the opacity hitbox beside its track and one on the hue track. Going to the bare
    // corner after each makes sure the second hand cursor is newly set, not left over from the
    // first.
    const QPointF over[] = {QPointF(262, 150), QPointF(27, 150)};
    for (const QPointF at : over) {
        hover(at);
        EXPECT_EQ(canvas().cursor().shape(), Qt::PointingHandCursor);
        hover(QPointF(2, 2));  // bare corner: no item
        EXPECT_EQ(canvas().cursor().shape(), Qt::ArrowCursor);
    }
}

}  // namespace
