// The Windows end of the end-to-end tests under Wine: a witness inside the Wine session that
// sees what the program sends (its clicks and key presses, which under Wine never reach the X
// server) through low-level mouse and keyboard hooks, and a hand that presses keys with
// SendInput, as a user's keyboard would. The test on the Linux side drives it line by line:
//
//   key <vk>     a press and release of the virtual key <vk> (decimal)  -> "ok"
//   reset        forgets what was seen so far                           -> "ok"
//   seen         what was seen since the last reset, injected input only: one line of
//                "<kind>:<ms>" items, kind L or R (a button going down), K<vk> (a key going
//                down) or C<unit> (a character sent as a UTF-16 unit, VK_PACKET), ms the
//                event's own time stamp, when it was sent  -> "seen <items...>"
//   now          the clock of those time stamps                         -> "now <ms>"
//   quit         ends the witness
//
// Every request has one reply line. The witness's own presses are injected too, so they show
// as K<vk> items: the test asks only about the keys it expects from the program.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Seen {
    char kind;  // 'L', 'R', 'K' or 'C'
    DWORD key;
    DWORD ms;
};

std::vector<Seen> g_seen;

// Hooks run on the thread that installed them, between its messages: they only note the event
// and pass it on, well inside the system's time limit for a low-level hook. The events' own
// time stamps are kept, not the time the hook ran: a hook held up for a moment sees several
// events at once, which would squeeze the gaps between them.
LRESULT CALLBACK on_mouse(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        if (event->flags & LLMHF_INJECTED) {
            if (message == WM_LBUTTONDOWN)
                g_seen.push_back({'L', 0, event->time});
            else if (message == WM_RBUTTONDOWN)
                g_seen.push_back({'R', 0, event->time});
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK on_key(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
        const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        if (event->flags & LLKHF_INJECTED) {
            if (event->vkCode == VK_PACKET)
                g_seen.push_back({'C', event->scanCode, event->time});
            else
                g_seen.push_back({'K', event->vkCode, event->time});
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void press(WORD vk) {
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = vk;
    keys[0].ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

void reply(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Returns false for "quit".
bool serve(const std::string& request) {
    if (request.rfind("key ", 0) == 0) {
        const long vk = std::strtol(request.c_str() + 4, nullptr, 10);
        if (vk <= 0 || vk > 0xFE) {
            reply("error: bad key");
            return true;
        }
        press(static_cast<WORD>(vk));
        reply("ok");
    } else if (request == "reset") {
        g_seen.clear();
        reply("ok");
    } else if (request == "seen") {
        std::string line = "seen";
        char item[48];
        for (const Seen& seen : g_seen) {
            if (seen.kind == 'K' || seen.kind == 'C')
                std::snprintf(item, sizeof item, " %c%lu:%lu", seen.kind, seen.key, seen.ms);
            else
                std::snprintf(item, sizeof item, " %c:%lu", seen.kind, seen.ms);
            line += item;
        }
        reply(line);
    } else if (request == "now") {
        char line[48];
        std::snprintf(line, sizeof line, "now %lu", GetTickCount());
        reply(line);
    } else if (request == "quit") {
        return false;
    } else {
        reply("error: unknown request");
    }
    return true;
}

}  // namespace

int main() {
    HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, on_mouse, GetModuleHandleW(nullptr), 0);
    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, on_key, GetModuleHandleW(nullptr), 0);
    if (!mouse || !keyboard) {
        reply("error: cannot install the hooks");
        return 2;
    }
    // Requests are read on a thread of their own and handed to this one, whose message loop
    // the hooks need: a hook of a thread that does not take messages holds up all input.
    const DWORD hooks_thread = GetCurrentThreadId();
    std::thread reader([hooks_thread] {
        std::string line;
        while (std::getline(std::cin, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            auto* request = new std::string(line);
            while (!PostThreadMessageW(hooks_thread, WM_APP, 0, reinterpret_cast<LPARAM>(request)))
                Sleep(1);  // the queue is not made yet, or full
        }
        PostThreadMessageW(hooks_thread, WM_APP, 0, 0);  // end of input: as "quit"
    });
    reply("ready");
    MSG message;
    bool running = true;
    while (running && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == WM_APP) {
            auto* request = reinterpret_cast<std::string*>(message.lParam);
            running = request != nullptr && serve(*request);
            delete request;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    UnhookWindowsHookEx(mouse);
    UnhookWindowsHookEx(keyboard);
    reader.detach();
    std::_Exit(0);
}
