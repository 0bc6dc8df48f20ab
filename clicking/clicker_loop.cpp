#include <chrono>

#include "app/velmora_clicks.h"
#include "clicking/wake_aim.h"
#include "platform/process.h"
#include "platform/sleep.h"

void VelmoraClicks::clicker_loop() {
    platform::name_this_thread("clicker");
    platform::prepare_precise_sleep();
    clicking::PreciseSleeper precise;
    // steady_clock is the monotonic clock that the precise sleep's deadlines are on.
    clicking::AimedSleeper sleeper(precise, [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    });
    const clicking::WorkerInputs inputs{
        clicking.running, clicking.current_mode, clicking.delay_text, clicking.key_text, stop_,
        action_mutex_,    run_signal_,           toggles_pending_};
    clicking::run_click_loop(inputs, *mouse, *keyboard, sleeper);
}
