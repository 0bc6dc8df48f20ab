#include "app/velmora_clicks.h"
#include "platform/sleep.h"

void VelmoraClicks::clicker_loop() {
    platform::prepare_precise_sleep();
    clicking::PreciseSleeper sleeper;
    const clicking::WorkerInputs inputs{running, current_mode,  delay_text, key_text,
                                        stop_,   action_mutex_, run_signal_};
    clicking::run_click_loop(inputs, *mouse, *keyboard, sleeper);
}
