// Windows witness for the whole program under Wine: waits for the widget's window, then counts
// the injected left-button downs that a low-level mouse hook sees while it switches the program
// on and off with F6 sent through SendInput. Clicks made with SendInput under Wine never reach
// the X server, so only a hook inside the same Wine session can see them.
//
//   win32-click-counter.exe        prints "idle=<n> running=<n> after=<n>"; exit status 0 when
//                                  idle and after are 0 and running is at least 5
#include <windows.h>

#include <cstdio>

namespace {

int g_clicks = 0;

LRESULT CALLBACK count_clicks(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && message == WM_LBUTTONDOWN) {
        const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        if (event->flags & LLMHF_INJECTED)
            ++g_clicks;
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// A low-level hook runs only while its thread takes messages.
void pump_for(ULONGLONG ms) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void press_f6() {
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_F6;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

}  // namespace

int main() {
    HWND window = nullptr;
    for (int tries = 0; tries < 600 && !window; ++tries) {
        window = FindWindowW(nullptr, L"Auto Clicker");
        if (!window)
            pump_for(100);
    }
    if (!window) {
        std::puts("no window titled Auto Clicker");
        return 2;
    }
    // The clicks land where the pointer is: keep it off the widget.
    SetCursorPos(20, 20);
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, count_clicks, GetModuleHandleW(nullptr), 0);
    if (!hook) {
        std::puts("cannot install the mouse hook");
        return 2;
    }
    pump_for(1000);
    const int idle = g_clicks;
    g_clicks = 0;
    press_f6();
    pump_for(3000);
    const int running = g_clicks;
    press_f6();
    pump_for(500);  // clicks already on their way when F6 arrives
    g_clicks = 0;
    pump_for(1500);
    const int after = g_clicks;
    UnhookWindowsHookEx(hook);
    std::printf("idle=%d running=%d after=%d\n", idle, running, after);
    return idle == 0 && running >= 5 && after == 0 ? 0 : 1;
}
