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
#include <string>
#include <thread>
#include <utility>

#include "platform/input.h"
#include "platform/key_names.h"
#include "platform/win32/win32_keys.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace win32 {
namespace {

bool is_printable(char32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c < 0xA0);
}

bool is_high_surrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The one code point that `units` holds, or nothing for "" or for more than one.
std::optional<char32_t> single_code_point(const std::wstring& units) {
    if (units.size() == 1 && !is_high_surrogate(units[0]) && !is_low_surrogate(units[0]))
        return static_cast<char32_t>(units[0]);
    if (units.size() == 2 && is_high_surrogate(units[0]) && is_low_surrogate(units[1]))
        return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(units[1]) - 0xDC00);
    return std::nullopt;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool is_toggle_key(std::uint32_t vk) {
    return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL;
}

// The hook may report the side-less codes for injected events; the state tracks sides.
std::uint32_t sided(std::uint32_t vk) {
    switch (vk) {
        case VK_SHIFT:
            return VK_LSHIFT;
        case VK_CONTROL:
            return VK_LCONTROL;
        case VK_MENU:
            return VK_LMENU;
        default:
            return vk;
    }
}

// The modifiers whose state a press samples (HookEvent::down_before), the sided codes that the
// state tracks.
constexpr std::uint32_t kSampledModifiers[] = {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
                                               VK_LMENU,  VK_RMENU,  VK_LWIN,     VK_RWIN};

}  // namespace

std::string special_key_name(std::uint32_t vk) {
    if (vk >= VK_F1 && vk <= VK_F24) {
        std::string name = "f";
        name += std::to_string(vk - VK_F1 + 1);
        return name;
    }
    const auto shared = key_name_for_vk(vk);
    return shared ? std::string(*shared) : std::string();
}

void KeyboardState::update(std::uint32_t vk, bool down) {
    vk = sided(vk);
    if (vk > 0xFF)
        return;
    BYTE& byte = bytes_[vk];
    // A toggle key flips on its press, not on the autorepeat that follows while it is held.
    if (down && !(byte & 0x80) && is_toggle_key(vk))
        byte ^= 0x01;
    byte = static_cast<BYTE>((byte & 0x01) | (down ? 0x80 : 0));
    refresh_generic(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    refresh_generic(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    refresh_generic(VK_MENU, VK_LMENU, VK_RMENU);
}

bool KeyboardState::is_down(std::uint32_t vk) const {
    return vk <= 0xFF && (bytes_[vk] & 0x80);
}

void KeyboardState::set_toggled(std::uint32_t vk, bool toggled) {
    if (vk > 0xFF)
        return;
    bytes_[vk] = static_cast<BYTE>((bytes_[vk] & 0x80) | (toggled ? 0x01 : 0));
}

void KeyboardState::forget(std::uint32_t vk) {
    if (is_down(sided(vk)))
        update(vk, false);
}

void KeyboardState::refresh_generic(std::uint32_t generic, std::uint32_t left,
                                    std::uint32_t right) {
    bytes_[generic] = (bytes_[left] & 0x80) || (bytes_[right] & 0x80) ? 0x80 : 0;
}

Key packet_key(char32_t character) {
    Key key;
    key.code = (static_cast<std::uint32_t>(character) << 8) | VK_PACKET;
    if (is_printable(character))
        key.character = character;
    return key;
}

std::optional<Key> KeyDecoder::feed(const HookEvent& event) {
    const bool down = !(event.flags & LLKHF_UP);
    if (event.vk == VK_PACKET) {
        // SendInput with KEYEVENTF_UNICODE: the scan code field carries one UTF-16 unit.
        if (!down)
            return std::nullopt;
        const auto unit = static_cast<wchar_t>(event.scan & 0xFFFF);
        const wchar_t high = std::exchange(pending_high_surrogate_, 0);
        if (is_high_surrogate(unit)) {
            pending_high_surrogate_ = unit;
            return std::nullopt;
        }
        if (is_low_surrogate(unit)) {
            if (!high)
                return std::nullopt;
            return packet_key(*single_code_point(std::wstring{high, unit}));
        }
        return packet_key(static_cast<char32_t>(unit));
    }
    pending_high_surrogate_ = 0;

    const std::uint32_t sided_vk = sided(event.vk);
    if (down)
        drop_stale_modifiers(event);
    // The hook reports a held key's autorepeat as further presses, with no release between;
    // only the first is a press. A held hotkey must not toggle over and over, and a key
    // captured while Ctrl is held must be the next key, not Ctrl again. A key that is down
    // here but was up before this press had its release swallowed: this is a new press.
    const bool autorepeat =
        down && state_.is_down(sided_vk) && translator_.was_down(event, sided_vk);
    state_.update(event.vk, down);
    if (!down || autorepeat)
        return std::nullopt;

    Key key;
    key.code = event.vk;
    key.name = special_key_name(event.vk);
    if (!key.name.empty())
        return key;
    const std::optional<char32_t> typed =
        single_code_point(translator_.to_unicode(event, state_.bytes()));
    if (typed && is_printable(*typed)) {
        key.character = typed;
    } else {
        key.name = ascii_lower(utf16_to_utf8(translator_.key_name_text(event)));
    }
    return key;
}

// A modifier whose release the hook never saw would stay down here and go on changing the
// characters: the secure desktop of Ctrl+Alt+Del or of the lock screen swallows releases, and
// so does a hook that Windows skipped because it answered too late.
void KeyDecoder::drop_stale_modifiers(const HookEvent& press) {
    const std::uint32_t pressed = sided(press.vk);
    for (const std::uint32_t vk : kSampledModifiers) {
        if (vk != pressed && state_.is_down(vk) && !translator_.was_down(press, vk))
            state_.forget(vk);
    }
}

namespace {

// ToUnicodeEx flag (Windows 10 1607 and later): leave the dead-key state alone, so that
// looking at a dead key here does not eat the accent the user is typing elsewhere.
constexpr UINT kKeepKeyboardState = 0x4;

class SystemTranslator final : public KeyTranslator {
public:
    std::wstring to_unicode(const HookEvent& event, const std::array<BYTE, 256>& state) override {
        wchar_t buffer[16] = {};
        int count = ToUnicodeEx(event.vk, event.scan, state.data(), buffer, 16, kKeepKeyboardState,
                                foreground_layout());
        // -1: a dead key, whose spacing form is in the buffer.
        if (count < 0)
            count = 1;
        return std::wstring(buffer, static_cast<std::size_t>(std::min(count, 16)));
    }

    std::wstring key_name_text(const HookEvent& event) override {
        const LONG lparam = static_cast<LONG>(((event.scan & 0xFF) << 16) |
                                              (event.flags & LLKHF_EXTENDED ? 1u << 24 : 0u));
        wchar_t buffer[64] = {};
        const int length = GetKeyNameTextW(lparam, buffer, 64);
        if (length <= 0)
            return {};
        CharLowerBuffW(buffer, static_cast<DWORD>(length));
        return std::wstring(buffer, static_cast<std::size_t>(length));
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
