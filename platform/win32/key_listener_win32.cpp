// The global key listener: a low-level keyboard hook (WH_KEYBOARD_LL).
//
// Windows calls a low-level hook on the thread that installed it, through that thread's
// message loop, and waits for it before the key reaches any application. A callback that takes
// longer than LowLevelHooksTimeout (at most 1 s; since Windows 7 a hook that times out too
// often is removed without notice) stalls the whole desktop's typing first and then goes
// deaf. So the hook thread only copies each event into a queue and returns; a second thread
// turns events into Keys and runs the handler, which may take as long as it likes.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/input.h"
#include "platform/win32/win32_key_decoder.h"

namespace platform {
namespace win32 {

static_assert(kHookExtended == LLKHF_EXTENDED);
static_assert(kHookLowerIlInjected == LLKHF_LOWER_IL_INJECTED);
static_assert(kHookInjected == LLKHF_INJECTED);
static_assert(kHookAltDown == LLKHF_ALTDOWN);
static_assert(kHookUp == LLKHF_UP);
static_assert(kVkShift == VK_SHIFT && kVkControl == VK_CONTROL && kVkMenu == VK_MENU);
static_assert(kVkCapital == VK_CAPITAL && kVkNumLock == VK_NUMLOCK && kVkScroll == VK_SCROLL);
static_assert(kVkF1 == VK_F1 && kVkF24 == VK_F24 && kVkPacket == VK_PACKET);
static_assert(kVkLShift == VK_LSHIFT && kVkRShift == VK_RSHIFT);
static_assert(kVkLControl == VK_LCONTROL && kVkRControl == VK_RCONTROL);
static_assert(kVkLMenu == VK_LMENU && kVkRMenu == VK_RMENU);
static_assert(kVkLWin == VK_LWIN && kVkRWin == VK_RWIN);

namespace {

// ToUnicodeEx flag (Windows 10 1607 and later): leave the dead-key state alone, so that
// looking at a dead key here does not eat the accent the user is typing elsewhere.
constexpr UINT kKeepKeyboardState = 0x4;

std::u16string units(const wchar_t* buffer, int count) {
    std::u16string out;
    for (int i = 0; i < count; ++i)
        out += static_cast<char16_t>(buffer[i]);
    return out;
}

class SystemTranslator final : public KeyTranslator {
public:
    std::u16string to_unicode(const HookEvent& event, const KeyboardState::Bytes& state) override {
        wchar_t buffer[16] = {};
        int count = ToUnicodeEx(event.vk, event.scan, state.data(), buffer, 16, kKeepKeyboardState,
                                foreground_layout());
        // -1: a dead key, whose spacing form is in the buffer.
        if (count < 0)
            count = 1;
        return units(buffer, std::min(count, 16));
    }

    std::u16string key_name_text(const HookEvent& event) override {
        const LONG lparam = static_cast<LONG>(((event.scan & 0xFF) << 16) |
                                              (event.flags & LLKHF_EXTENDED ? 1u << 24 : 0u));
        wchar_t buffer[64] = {};
        const int length = GetKeyNameTextW(lparam, buffer, 64);
        if (length <= 0)
            return {};
        CharLowerBuffW(buffer, static_cast<DWORD>(length));
        return units(buffer, std::min(length, 64));
    }

    bool was_down(const HookEvent& event, std::uint32_t vk) override {
        return vk <= 0xFF && event.down_before.test(vk);
    }

private:
    // Characters come from the layout of the application the user types into.
    static HKL foreground_layout() {
        const HWND foreground = GetForegroundWindow();
        return GetKeyboardLayout(foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0);
    }
};

// What the listener's two threads share. The listener owns it, and so does each thread while it
// runs: stop() from inside the handler must leave the worker to finish the handler on its own,
// and the listener may be destroyed before it has (its owner destroys it right after stop()).
struct Channel {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<HookEvent> queue;
    bool stopping = false;
    KeyListener::Handler handler;
    std::atomic<bool> hook_running{false};

    void enqueue(const HookEvent& event);
    void run_hook(std::promise<DWORD> ready);
    void run_worker();
};

// The channel of the hook that runs on this thread; the hook procedure has no context argument.
thread_local Channel* hook_channel = nullptr;

// A handler that hangs must not make the queue grow without end.
constexpr std::size_t kQueueLimit = 4096;

LRESULT CALLBACK hook_procedure(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && hook_channel) {
        const auto& info = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
        HookEvent event{info.vkCode, info.scanCode, info.flags};
        // Nine quick reads, only for presses: the hook must answer fast.
        if (!(info.flags & LLKHF_UP) && info.vkCode != VK_PACKET) {
            const auto sample = [&event](std::uint32_t vk) {
                if (vk <= 0xFF && (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0)
                    event.down_before.set(vk);
            };
            for (const std::uint32_t vk : kSampledModifiers)
                sample(vk);
            sample(sided(info.vkCode));
        }
        hook_channel->enqueue(event);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void Channel::enqueue(const HookEvent& event) {
    {
        std::lock_guard lock(mutex);
        if (queue.size() >= kQueueLimit)
            return;
        queue.push_back(event);
    }
    wake.notify_one();
}

// Hands the thread's id to start() once the hook is in place (0 when it could not be set), so
// that stop() can post WM_QUIT to this thread.
void Channel::run_hook(std::promise<DWORD> ready) {
    hook_channel = this;
    MSG message;
    // Creates this thread's message queue before anyone may post to it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, hook_procedure, GetModuleHandleW(nullptr), 0);
    hook_running.store(hook != nullptr);
    ready.set_value(hook ? GetCurrentThreadId() : 0);
    if (hook) {
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        UnhookWindowsHookEx(hook);
    }
    hook_channel = nullptr;
    hook_running.store(false);
}

void Channel::run_worker() {
    SystemTranslator translator;
    KeyDecoder decoder(translator);
    for (const std::uint32_t vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL})
        decoder.state().set_toggled(vk, GetKeyState(static_cast<int>(vk)) & 0x01);
    std::deque<HookEvent> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            batch.swap(queue);
        }
        for (const HookEvent& event : batch) {
            const std::optional<Key> key = decoder.feed(event);
            if (!key)
                continue;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
            }
            try {
                handler(*key);
            } catch (...) {
                // The handler's failure must not end the listener, nor the process.
            }
        }
        batch.clear();
    }
}

class HookListener final : public KeyListener {
public:
    HookListener() = default;
    HookListener(const HookListener&) = delete;
    HookListener& operator=(const HookListener&) = delete;
    ~HookListener() override { stop(); }

    void start(Handler handler) override {
        std::lock_guard control(control_mutex_);
        if (started_)
            return;
        started_ = true;
        auto channel = std::make_shared<Channel>();
        channel->handler = std::move(handler);
        worker_ = std::thread([channel] { channel->run_worker(); });
        std::promise<DWORD> ready;
        std::future<DWORD> hook_ready = ready.get_future();
        hook_thread_ = std::thread(
            [channel, ready = std::move(ready)]() mutable { channel->run_hook(std::move(ready)); });
        // stop() may follow at once; it needs the hook thread's id.
        hook_thread_id_ = hook_ready.get();
        channel_ = std::move(channel);
    }

    void stop() override {
        std::shared_ptr<Channel> channel;
        std::thread hook_thread;
        std::thread worker;
        DWORD hook_thread_id = 0;
        {
            // Taken out under the lock and joined outside it: a handler that calls stop() while
            // another thread is in stop() must not wait for that thread, which waits for it.
            std::lock_guard control(control_mutex_);
            channel = std::move(channel_);
            hook_thread = std::move(hook_thread_);
            worker = std::move(worker_);
            hook_thread_id = std::exchange(hook_thread_id_, 0);
        }
        if (!channel)
            return;
        while (hook_thread_id != 0 && channel->hook_running.load() &&
               !PostThreadMessageW(hook_thread_id, WM_QUIT, 0, 0))
            Sleep(1);  // the thread's queue is full; it drains it
        hook_thread.join();
        {
            std::lock_guard lock(channel->mutex);
            channel->stopping = true;
        }
        channel->wake.notify_all();
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // stop() from inside the handler: the worker ends when it returns
        } else {
            worker.join();
        }
    }

private:
    std::mutex control_mutex_;  // serialises start() and the start of stop()
    bool started_ = false;
    std::shared_ptr<Channel> channel_;
    std::thread hook_thread_;
    DWORD hook_thread_id_ = 0;
    std::thread worker_;
};

}  // namespace
}  // namespace win32

std::unique_ptr<KeyListener> make_key_listener() {
    return std::make_unique<win32::HookListener>();
}

}  // namespace platform
