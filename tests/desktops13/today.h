#pragma once
// The program on today's desktops, in a Debian 13 root (scripts/debian13-root): installed there
// from its own Debian package and started inside the root as a desktop would start it, against
// the root's compositor, portals and dialogs. The witness and the harness that presses keys are
// this tree's own, Wayland clients of that compositor through the /tmp both sides share.

#include "wayland/program.h"

#include <algorithm>

namespace today {

using namespace wayland;

constexpr int kQtKeyF6 = 0x01000035;
constexpr int kQtKeyE = 0x45;
// The status box while clicking: the accent.
constexpr unsigned long kRunningLook = 0xff4d00;
// The status texts the tests look for through accessibility, and a part of NO INPUT's tooltip
// after a refusal.
constexpr const char* kWaitingText = "WAITING";
constexpr const char* kNoInputText = "NO INPUT";
constexpr const char* kRefusedCause = "and refused";

// One run's figures at a witness, printed for the record beside the checks.
struct Figures {
    double rate = 0;          // presses a second between the first and the last
    long long first_ms = -1;  // from the hotkey's press to the first click
    int after_stop = 0;       // presses that came after the stopping press went out
};

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class TodayTest : public ProgramTest {
protected:
    // A session of `compositor` (kwin or gnome-shell) in the root, the witness focused.
    void start_desktop(const std::string& compositor) {
        if (access(VELMORA_D13_ROOT "/usr/bin/velmora-clicks", X_OK) != 0) {
            if (getenv("VELMORA_REQUIRE_DEBIAN13") != nullptr)
                FAIL() << "no program in the Debian 13 root " VELMORA_D13_ROOT;
            GTEST_SKIP() << "no Debian 13 root with the program: scripts/debian13-root program";
        }
        setenv("WL_ROOT", VELMORA_D13_ROOT, 1);
        // Right of and below the consent dialogs, which the desktops centre (GNOME's is
        // 660 x 500 on the 1280 x 800 screen).
        park_x_ = 1200;
        park_y_ = 740;
        ASSERT_NO_FATAL_FAILURE(start_session(compositor));
    }

    std::vector<std::string> program_command() const override {
        return {"chroot", VELMORA_D13_ROOT, "/usr/bin/velmora-clicks"};
    }

    // Runs the dialog steps of answer_dialog.py inside the session; true if all held. Its
    // lines are kept for a failure's message.
    bool dialog(const std::vector<std::string>& steps) {
        std::string command = "chroot " VELMORA_D13_ROOT " python3 - ";
        for (const std::string& step : steps)
            command += quoted(step) + " ";
        command += "<" VELMORA_ANSWER_DIALOG " 2>&1; echo \"exit $?\"";
        dialog_log_ = run(command);
        return dialog_log_.size() >= 6 && dialog_log_.substr(dialog_log_.size() - 6) == "exit 0";
    }
    std::string dialog_log() const { return "the dialog steps said:\n" + dialog_log_; }

    // Presses F6 and returns when the first click (or typed key) has come: the milliseconds from
    // the press to it, or nothing if none came within 10 s.
    std::optional<long long> press_hotkey_and_time_first() {
        const auto sent = keyboard_->key(kKeyF6);
        if (!sent || !Witness::wait_for([&] { return acting(); }, 10s))
            return std::nullopt;
        for (const Witness::Event& event : witness_.events()) {
            if (event.kind == "press" || (event.kind == "key" && event.text == "e"))
                return (event.at_us - *sent) / 1000;
        }
        return std::nullopt;
    }

    // Presses F6 to stop, waits until nothing more comes, and returns the presses that came
    // after the press went out.
    int stop_and_count_after() {
        const auto sent = keyboard_->key(kKeyF6);
        EXPECT_TRUE(sent);
        EXPECT_TRUE(witness_.becomes_quiet(500ms)) << "the second F6 did not stop it";
        int after = 0;
        for (const Witness::Event& event : witness_.events())
            after += (event.kind == "press" || event.kind == "key") && sent && event.at_us > *sent;
        return after;
    }

    // Presses a second between the first and the last press of button 1 (or typed key).
    double rate() const {
        std::vector<long long> at;
        for (const Witness::Event& event : witness_.events()) {
            if ((event.kind == "press" && event.detail == "1") ||
                (event.kind == "key" && event.text == "e"))
                at.push_back(event.at_us);
        }
        if (at.size() < 2)
            return 0;
        return static_cast<double>(at.size() - 1) * 1e6 /
               static_cast<double>(at.back() - at.front());
    }

    // Clicks at `delay` from F6 until `clicks` have come, then F6 again: the figures, printed.
    Figures clicks_at(const std::string& delay, int clicks, const std::string& desktop) {
        Figures figures;
        set_entry(e2e::kDelayEntry, delay);
        witness_.reset();
        const auto first = press_hotkey_and_time_first();
        EXPECT_TRUE(first) << "F6 started no clicks at " << delay << ":\n" << witness_.transcript();
        if (!first)
            return figures;
        figures.first_ms = *first;
        EXPECT_TRUE(Witness::wait_for([&] { return witness_.presses(1) >= clicks; }, 20s));
        figures.after_stop = stop_and_count_after();
        figures.rate = rate();
        EXPECT_EQ(witness_.releases(1), witness_.presses(1)) << "a button left held";
        EXPECT_EQ(witness_.key_presses(kQtKeyF6), 0) << "F6 reached the focused window";
        std::printf(
            "figures %s delay %s: %.2f clicks/s over %d clicks, first click %lld ms "
            "after F6, %d after the stopping F6\n",
            desktop.c_str(), delay.c_str(), figures.rate, witness_.presses(1), figures.first_ms,
            figures.after_stop);
        return figures;
    }

    // Rests the pointer on the status box, whose tooltip then shows; from the witness, so that
    // the move enters the program's window.
    void hover_status() {
        focus_witness();
        ASSERT_TRUE(keyboard_->send("moveto " + std::to_string(origin_x_ + e2e::kStatusBox[0]) +
                                    " " + std::to_string(origin_y_ + e2e::kStatusBox[1])));
    }

    // After the desktop's consent dialog was refused: NO INPUT shows, its tooltip names the
    // refusal, and F6 (the desktop's shortcut for the program) asks again, the dialog whose text
    // holds `asks` showing, with nothing sent while it waits: clicks every 0.1 s would come within
    // the second.
    void expect_refusal_shown_and_f6_asking_again(const char* asks) {
        EXPECT_TRUE(Witness::wait_for([&] { return no_input_sign(); }))
            << "the status box does not show that no input can be sent";
        ASSERT_NO_FATAL_FAILURE(hover_status());
        EXPECT_TRUE(dialog({"shown", kNoInputText, "shown", kRefusedCause}))
            << "NO INPUT's tooltip does not name the refusal\n"
            << dialog_log();
        ASSERT_NO_FATAL_FAILURE(focus_witness());
        ASSERT_TRUE(keyboard_->key(kKeyF6));
        EXPECT_TRUE(dialog({"shown", asks})) << "F6 did not ask again\n" << dialog_log();
        EXPECT_FALSE(Witness::wait_for([&] { return acting(); }, 1s)) << witness_.transcript();
        EXPECT_TRUE(program_alive());
    }

    // Quits the program the way a desktop ends it (SIGTERM), waiting for it to end.
    void quit_program() {
        if (app_ > 0) {
            kill(app_, SIGTERM);
            const bool ended =
                Witness::wait_for([&] { return waitpid(app_, nullptr, WNOHANG) == app_; }, 10s);
            EXPECT_TRUE(ended) << "the program did not end on SIGTERM";
            if (!ended)
                stop_program();
            app_ = -1;
        }
    }

    std::string dialog_log_;
};

}  // namespace today
