// What the UI thread spends in the handlers a user drives continuously: one motion of an opacity
// or hue drag, scaling the face to its largest size, a tooltip shown and hidden, one repaint.
// They run on the UI thread between two input events, so each must stay well under a frame.
//
//   build/release/bench/ui_bench            (Qt's offscreen platform unless QT_QPA_PLATFORM is set)

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "app/velmora_clicks.h"
#include "platform/fake/fake_input.h"

namespace {

VelmoraClicks* g_record = nullptr;

VelmoraClicks& record() {
    return *g_record;
}

// An event at `angle` degrees about the face's centre, `radius` pixels out, as the canvas
// delivers a motion with the first button held.
toolkit::Event event_at(double radius, double angle_degrees) {
    const VelmoraClicks& r = record();
    const double c = r.window.size / 2.0;
    const double a = angle_degrees * std::numbers::pi / 180.0;
    toolkit::Event event;
    event.kind = toolkit::EventKind::motion;
    event.x = static_cast<int>(std::lround(c + radius * std::cos(a)));
    event.y = static_cast<int>(std::lround(c - radius * std::sin(a)));
    event.x_root = event.x + 100;
    event.y_root = event.y + 100;
    return event;
}

// Alternating between two points keeps every motion a real change of value.
void BM_OpacityDragMotion(benchmark::State& state) {
    const toolkit::Event events[2] = {event_at(123, -20), event_at(123, 20)};
    record().sliders.opacity_dragging = true;
    std::size_t i = 0;
    for (auto _ : state)
        record().drag_opacity(events[i++ & 1]);
    record().sliders.opacity_dragging = false;
}
BENCHMARK(BM_OpacityDragMotion)->Unit(benchmark::kMicrosecond);

void BM_HueDragMotion(benchmark::State& state) {
    const toolkit::Event events[2] = {event_at(123, 160), event_at(123, 200)};
    std::size_t i = 0;
    for (auto _ : state)
        record().set_hue_from_event(events[i++ & 1]);
}
BENCHMARK(BM_HueDragMotion)->Unit(benchmark::kMicrosecond);

// From the design size to the largest, the logo resampled on the way; the way back is untimed.
void BM_ApplyScaleTo800(benchmark::State& state) {
    VelmoraClicks& r = record();
    if (r.face.icon_base_img.pixels.empty()) {
        state.SkipWithError("no logo beside the executable: nothing to resample");
        return;
    }
    for (auto _ : state) {
        r.window.size = 800;
        r.apply_scale();
        state.PauseTiming();
        r.window.size = 300;
        r.apply_scale();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyScaleTo800)->Unit(benchmark::kMillisecond);

void BM_TooltipShowAndHide(benchmark::State& state) {
    toolkit::Event enter;
    enter.kind = toolkit::EventKind::enter;
    enter.x = enter.y = 150;
    enter.x_root = enter.y_root = 250;
    const QString text = QStringLiteral("Delay between actions, in seconds");
    for (auto _ : state) {
        record().show_tooltip(enter, text);
        record().hide_tooltip();
    }
}
BENCHMARK(BM_TooltipShowAndHide)->Unit(benchmark::kMicrosecond);

// One full paint of the face into the window's backing store.
void BM_RepaintFace(benchmark::State& state) {
    QWidget* root = record().root;
    for (auto _ : state)
        root->repaint();
}
BENCHMARK(BM_RepaintFace)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);

    platform::fake::ActionLog log;
    PlatformServices services{std::make_unique<platform::fake::FakeMouse>(log),
                              std::make_unique<platform::fake::FakeKeyboard>(log),
                              std::make_unique<platform::fake::FakeKeyListener>()};
    auto* window = new QWidget;
    window->setWindowTitle("Auto Clicker");
    {
        VelmoraClicks r(window, std::move(services));
        // The sliders take input only while unpinned.
        r.face.is_locked = false;
        r.set_opacity_slider_visibility(true);
        QApplication::processEvents();
        g_record = &r;

        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        r.shutdown();
        g_record = nullptr;
    }
    delete window;
    return 0;
}
