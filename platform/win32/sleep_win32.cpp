// Precise sleeping on Windows: a high-resolution waitable timer per sleeping thread, waited on
// in pieces of at most 50 ms towards an absolute QueryPerformanceCounter deadline.
//
// Sleep() and an ordinary timer round up to the system timer tick (15.6 ms unless some
// process raised the resolution), which would turn a 1 ms click delay into 16 ms. Windows 10
// 1803 offers high-resolution timers that ignore the tick; older systems fall back to an
// ordinary timer plus timeBeginPeriod(1). Windows 11 also throttles the timer resolution of
// processes whose windows are hidden or minimised unless the process opts out, which an auto
// clicker minimised while it works must do.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/sleep.h"
#include "platform/win32/win32_sleep.h"

namespace platform {
namespace win32 {

std::optional<std::int64_t> sleep_ticks(double seconds, std::int64_t frequency) {
    const double ticks = std::ceil(seconds * static_cast<double>(frequency));
    // Leaves room for adding the current counter value; also false for infinity and NaN.
    if (!(ticks < 0x1p62))
        return std::nullopt;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(ticks));
}

std::int64_t next_piece_100ns(std::optional<std::int64_t> remaining_ticks, std::int64_t frequency) {
    if (!remaining_ticks || frequency <= 0)
        return kMaxPiece100ns;
    if (*remaining_ticks <= 0)
        return 1;
    // Compare before multiplying so that the product stays far from overflow.
    if (*remaining_ticks >= frequency / 20 + 1)
        return kMaxPiece100ns;
    const std::int64_t units = (*remaining_ticks * 10'000'000 + frequency - 1) / frequency;
    return std::clamp<std::int64_t>(units, 1, kMaxPiece100ns);
}

}  // namespace win32

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

// Declared here rather than taken from the SDK headers: older mingw-w64 headers lack it and
// SetProcessInformation itself is looked up at run time (Windows 8 and later).
struct PowerThrottlingState {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};
constexpr int kProcessPowerThrottling = 4;  // PROCESS_INFORMATION_CLASS::ProcessPowerThrottling
constexpr ULONG kPowerThrottlingCurrentVersion = 1;
constexpr ULONG kPowerThrottlingIgnoreTimerResolution = 0x4;

using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
using TimePeriodFn = UINT(WINAPI*)(UINT);

template <typename Fn>
Fn load_function(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    if (!handle)
        handle = LoadLibraryW(module);
    if (!handle)
        return nullptr;
    // GetProcAddress returns a generic FARPROC; the cast to the real signature is the point.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

void opt_out_of_timer_throttling() {
    const auto set_information =
        load_function<SetProcessInformationFn>(L"kernel32.dll", "SetProcessInformation");
    if (!set_information)
        return;
    // Control bit set with the state bit clear: "never throttle my timer resolution".
    PowerThrottlingState state{kPowerThrottlingCurrentVersion,
                               kPowerThrottlingIgnoreTimerResolution, 0};
    set_information(GetCurrentProcess(), kProcessPowerThrottling, &state, sizeof state);
}

// The calling thread's timer, closed when the thread ends.
class ThreadTimer {
public:
    ThreadTimer() = default;
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    ~ThreadTimer() {
        if (timer_)
            CloseHandle(timer_);
        if (raised_period_) {
            if (const auto end_period = load_function<TimePeriodFn>(L"winmm.dll", "timeEndPeriod"))
                end_period(1);
        }
    }

    void prepare() {
        if (timer_)
            return;
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
        if (timer_)
            return;
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        // Without any timer every sleep comes back here; the period is raised once all the
        // same, as the destructor lowers it once.
        if (raised_period_)
            return;
        if (const auto begin_period = load_function<TimePeriodFn>(L"winmm.dll", "timeBeginPeriod"))
            raised_period_ = begin_period(1) == 0;  // TIMERR_NOERROR
    }

    // Waits `units` of 100 ns.
    void wait(std::int64_t units) {
        LARGE_INTEGER due;
        due.QuadPart = -units;  // negative: relative to now
        if (timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0)
            return;
        // No usable timer: coarse, but never a busy loop.
        Sleep(static_cast<DWORD>((units + 9'999) / 10'000));
    }

private:
    HANDLE timer_ = nullptr;
    bool raised_period_ = false;
};

thread_local ThreadTimer thread_timer;
std::once_flag throttling_once;

std::int64_t counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

std::int64_t counter_frequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);  // never fails on Windows XP and later
    return frequency.QuadPart;
}

}  // namespace

void prepare_precise_sleep() {
    std::call_once(throttling_once, opt_out_of_timer_throttling);
    thread_timer.prepare();
}

bool precise_sleep(double seconds, const std::atomic<bool>& stop) {
    if (!(seconds > 0))
        return true;
    prepare_precise_sleep();
    const std::int64_t frequency = counter_frequency();
    const std::optional<std::int64_t> ticks = win32::sleep_ticks(seconds, frequency);
    const std::int64_t start = counter_now();
    for (;;) {
        if (stop.load())
            return false;
        std::optional<std::int64_t> remaining;
        if (ticks) {
            remaining = start + *ticks - counter_now();
            if (*remaining <= 0)
                return true;
        }
        thread_timer.wait(win32::next_piece_100ns(remaining, frequency));
    }
}

}  // namespace platform
