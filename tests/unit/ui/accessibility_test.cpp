// The face's controls as assistive technology and the keyboard reach them, on the offscreen
// platform: the order Tab walks at every size, and values set through the value interface
// having the effect of a press on the slider at the matching point.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QKeyEvent>

#include <cmath>

#include "record_fixture.h"
#include "sliders/slider_math.h"

namespace {

class AccessibilityTest : public RecordTest {
protected:
    // What Tab walks now, by the names a screen reader gives.
    std::vector<std::string> tab_order() {
        std::vector<std::string> names;
        for (const toolkit::KeyboardFocus::Stop& stop : r().face.keyboard->order()) {
            if (stop.widget != nullptr) {
                const QString name =
                    QAccessible::queryAccessibleInterface(stop.widget)->text(QAccessible::Name);
                names.push_back(name.toStdString());
            } else {
                names.push_back(canvas().control(stop.control)->name().toStdString());
            }
        }
        return names;
    }

    QAccessibleInterface* control(int index) { return canvas().control_accessible(index); }

    // Presses the first button on the canvas at `angle` degrees on the sliders' track.
    void press_at_angle(double angle) {
        const sliders::Layout layout = sliders::layout_for(r().window.size);
        press(r().arc_point(layout.radius, angle));
    }
};

TEST_F(AccessibilityTest, TabWalksRowsFromTheTopAtEverySideAndSkipsWhatIsHidden) {
    const std::vector<std::string> pinned = {"Mouse L",    "Mouse R",     "Keyboard",
                                             "Target key", "Delay (sec)", "TOGGLE: F6",
                                             "Pin",        "Minimize",    "Close"};
    EXPECT_EQ(tab_order(), pinned);

    r().toggle_lock({});
    // The rim sliders read at the height of their centres, between the tabs and the fields.
    const std::vector<std::string> unpinned = {
        "Mouse L",     "Mouse R",    "Keyboard", "Accent colour", "Opacity", "Target key",
        "Delay (sec)", "TOGGLE: F6", "Pin",      "Minimize",      "Close",   "Resize"};
    for (const int side : {300, 200, 800, 257}) {
        r().resize_to(side);
        ASSERT_EQ(r().window.size, side);
        EXPECT_EQ(tab_order(), unpinned) << "side " << side;
    }
}

TEST_F(AccessibilityTest, SliderValuesSetThroughTheValueInterfaceDoWhatAPressThereDoes) {
    r().toggle_lock({});
    QAccessibleValueInterface* opacity = control(r().face.opacity_control)->valueInterface();
    QAccessibleValueInterface* hue = control(r().face.hue_control)->valueInterface();
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(hue, nullptr);
    EXPECT_EQ(opacity->minimumValue().toDouble(), 35.0);
    EXPECT_EQ(opacity->maximumValue().toDouble(), 100.0);
    EXPECT_EQ(hue->maximumValue().toDouble(), 360.0);

    for (const double fraction : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        // Opacity: a press at this point of the track...
        press_at_angle(sliders::kOpacityStart + sliders::kSpan * fraction);
        const double by_press = r().sliders.opacity;
        const double window_by_press = r().root->windowOpacity();
        const QRectF knob_by_press = canvas().bbox(r().sliders.slider_items.knob);
        r().set_opacity(1.0);
        // ...and the value it shows, set through the interface.
        opacity->setCurrentValue(by_press * 100.0);
        EXPECT_DOUBLE_EQ(r().sliders.opacity, by_press) << fraction;
        EXPECT_NEAR(r().root->windowOpacity(), window_by_press, 1e-3) << fraction;
        EXPECT_EQ(canvas().bbox(r().sliders.slider_items.knob), knob_by_press) << fraction;

        // Hue: the same, the accent and the ring's colour included.
        press_at_angle(sliders::kHueStart + sliders::kSpan * fraction);
        const std::string accent_by_press = r().face.clr_accent;
        const double hue_by_press = r().sliders.hue;
        r().set_hue(0.5);
        hue->setCurrentValue(hue_by_press * 360.0);
        EXPECT_EQ(r().face.clr_accent, accent_by_press) << fraction;
        EXPECT_EQ(canvas().item(r().face.ring_id).fill.name().toStdString(), accent_by_press);
    }

    // Out of range and not a number: clamped, never refused or wrapped.
    opacity->setCurrentValue(-50.0);
    EXPECT_DOUBLE_EQ(r().sliders.opacity, sliders::kOpacityFloor);
    opacity->setCurrentValue(QString("not a number"));
    EXPECT_DOUBLE_EQ(r().sliders.opacity, sliders::kOpacityFloor);
    hue->setCurrentValue(std::nan(""));
    EXPECT_DOUBLE_EQ(r().sliders.hue, 0.0);
    hue->setCurrentValue(1e9);
    EXPECT_DOUBLE_EQ(r().sliders.hue, 1.0);
    EXPECT_EQ(r().face.clr_accent, "#ff0000");
}

TEST_F(AccessibilityTest, HiddenControlsTakeNoValueNorActionUntilShown) {
    // Pinned: the sliders and the resize glyph are absent; a value set on them does nothing.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&canvas());
    EXPECT_EQ(tree->childCount(), 3);  // pin, minimise, close
    control(r().face.opacity_control)->valueInterface()->setCurrentValue(50.0);
    control(r().face.resize_control)->valueInterface()->setCurrentValue(500.0);
    EXPECT_EQ(r().sliders.opacity, 1.0);
    EXPECT_EQ(r().window.size, 300);

    control(r().face.pin_control)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(r().face.is_locked);
    EXPECT_EQ(tree->childCount(), 6);
    EXPECT_FALSE(control(r().face.pin_control)->state().checked);
    control(r().face.resize_control)->valueInterface()->setCurrentValue(500.4);
    EXPECT_EQ(r().window.size, 500);
    EXPECT_EQ(r().root->width(), 500);
}

}  // namespace
