// Entry: taskbar identity, replacing a running copy, the main window, the record, the loop.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/startup.h"
#include "app/velmora_clicks.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "toolkit/accessible.h"
#include "toolkit/shape.h"

int main(int argc, char** argv) {
    // Qt would pick its own Wayland platform in a Wayland session; the widget must stay an X11
    // client (see platform::wayland_session), whatever QT_QPA_PLATFORM says. No thread runs yet.
    if (platform::wayland_session())
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Checked before Qt, which would abort with a core dump instead.
    if (const auto problem = platform::display_problem()) {
        std::fprintf(stderr, "velmora-clicks: %s\n", problem->c_str());
        return 1;
    }
    platform::set_app_user_model_id(L"Brindle.AutoClicker.v1");
    app::replace_running_copy("Auto Clicker", [](std::chrono::milliseconds grace) {
        std::this_thread::sleep_for(grace);
    });

    // The program takes no arguments: Qt sees only the program's own name, so no option on the
    // command line can change how it runs.
    char program_name[] = "velmora-clicks";
    char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : program_name, nullptr};
    int qt_argc = 1;
    // The ghost and the tooltip are windows of their own with the main window as parent; Qt
    // would otherwise turn their siblings (the canvas and the rows over it) into native child
    // windows the moment one of them gets a native handle for its shape.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(qt_argc, qt_argv);
    // Also the class part of the windows' WM_CLASS on X11, by which a later start knows them.
    QApplication::setApplicationName(
        QString::fromLatin1(platform::kProgramName.data(), platform::kProgramName.size()));
    platform::drop_pointer_button_state_events(toolkit::x11_connection());

    toolkit::install_accessibility();
    auto* main_window = new QWidget;
    main_window->setWindowTitle("Auto Clicker");
    VelmoraClicks record(main_window);
    QObject::connect(main_window, &QObject::destroyed, &app, &QCoreApplication::quit);
    // Building the font database and the face leaves megabytes of freed scratch memory in the
    // heap; once the first show has been handled, give it back.
    QTimer::singleShot(0, [] { platform::return_freed_memory(); });
    QApplication::exec();
    record.shutdown();
    return 0;
}
