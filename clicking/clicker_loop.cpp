#ifdef __linux__
#include <pthread.h>
#endif

#include "app/velmora_clicks.h"
#include "platform/sleep.h"

void VelmoraClicks::clicker_loop() {
#ifdef __linux__
    // Lets per-thread figures (top -H, /proc/PID/task, bench/run) tell the worker apart.
    pthread_setname_np(pthread_self(), "clicker");
#endif
    platform::prepare_precise_sleep();
    clicking::PreciseSleeper sleeper;
    const clicking::WorkerInputs inputs{
        clicking.running, clicking.current_mode, clicking.delay_text, clicking.key_text, stop_,
        action_mutex_,    run_signal_,           toggles_pending_};
    clicking::run_click_loop(inputs, *mouse, *keyboard, sleeper);
}
