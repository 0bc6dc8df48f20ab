// The floor for start-up time and memory: a Qt 6 frameless, always-on-top window of the
// program's size and nothing else, built with the same compiler and flags.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Bare"));
    window.resize(300, 300);
    window.show();
    return QApplication::exec();
}
