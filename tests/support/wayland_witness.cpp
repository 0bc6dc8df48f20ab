// A witness inside the Wayland compositor: a screen-filling native Wayland window (run it with
// QT_QPA_PLATFORM=wayland) that prints one line per input event it receives, so that a test can
// count exactly what a real Wayland program was given. Lines, each with the monotonic clock in
// microseconds first (the same clock as std::chrono::steady_clock):
//   T ready                    the window is shown
//   T focus                    the window got the keyboard focus
//   T unfocus                  it lost the keyboard focus (to another window, an X11 one
//                              among them)
//   T press B X Y              mouse button B (1 left, 2 middle, 3 right, as on X11) at X, Y
//   T release B
//   T key HEX TEXT             key press: Qt key code in hex, then its text (may be empty);
//                              autorepeats are printed as "repeat" instead of "key"
//   T keyup HEX                key release (autorepeats left out)
//   T enter / T leave          the pointer came into the window / went out of it (the
//                              compositor gave it to another surface, an X11 one among them)
// With VELMORA_WITNESS_PRESS_MS=N it stands for a slow target: each press keeps it busy N ms
// before its line is printed.

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <cstdio>
#include <ctime>

namespace {

long long now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1'000;
}

void report(const QByteArray& line) {
    std::printf("%lld %s\n", now_us(), line.constData());
    std::fflush(stdout);
}

int x11_button(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::MiddleButton:
            return 2;
        case Qt::RightButton:
            return 3;
        default:
            return static_cast<int>(button) + 100;
    }
}

class Witness : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 40, 40));
    }
    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !ready_) {
            ready_ = true;
            report("ready");
        }
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Enter)
            report("enter");
        else if (event->type() == QEvent::Leave)
            report("leave");
        return QRasterWindow::event(event);
    }
    void focusInEvent(QFocusEvent*) override { report("focus"); }
    void focusOutEvent(QFocusEvent*) override { report("unfocus"); }
    void mousePressEvent(QMouseEvent* event) override {
        // VELMORA_WITNESS_PRESS_MS: a slow target, busy this long with each press.
        static const int busy_ms = qEnvironmentVariableIntValue("VELMORA_WITNESS_PRESS_MS");
        if (busy_ms > 0) {
            const long long until = now_us() + busy_ms * 1000LL;
            while (now_us() < until) {
            }
        }
        report("press " + QByteArray::number(x11_button(event->button())) + ' ' +
               QByteArray::number(qRound(event->position().x())) + ' ' +
               QByteArray::number(qRound(event->position().y())));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        report("release " + QByteArray::number(x11_button(event->button())));
    }
    void keyPressEvent(QKeyEvent* event) override {
        report((event->isAutoRepeat() ? "repeat " : "key ") + QByteArray::number(event->key(), 16) +
               ' ' + event->text().toUtf8());
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (!event->isAutoRepeat())
            report("keyup " + QByteArray::number(event->key(), 16));
    }

private:
    bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Mutter leaves decorations to the client, and Qt's own title bar would take the presses
    // that land on it (those of a pointer left in the corner, for one).
    qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    QGuiApplication app(argc, argv);
    Witness window;
    window.setTitle(QStringLiteral("wayland witness"));
    // Maximised, not full screen: KWin raises the active full-screen window above the
    // always-on-top ones, where it would hide the widget under test. Mutter maps a window of
    // its own size first and maximises it only later: its size is the screen's from the start.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.showMaximized();
    return QGuiApplication::exec();
}
