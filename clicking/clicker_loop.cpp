#include "app/velmora_clicks.h"
#include "platform/process.h"
#include "platform/sleep.h"

void VelmoraClicks::clicker_loop() {
    platform::name_this_thread("clicker");
    platform::prepare_precise_sleep();
    clicking::PreciseSleeper sleeper;
    const clicking::WorkerInputs inputs{
        clicking.running, clicking.current_mode, clicking.delay_text, clicking.key_text, stop_,
        action_mutex_,    run_signal_,           toggles_pending_};
    clicking::run_click_loop(inputs, *mouse, *keyboard, sleeper);
}
