// Start-up calls to the Windows shell, and the backend's UTF-8/UTF-16 helpers.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/utf8.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_scalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

wchar_t ascii_lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool equals_ignoring_ascii_case(std::wstring_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) !=
            ascii_lower(static_cast<wchar_t>(static_cast<unsigned char>(b[i]))))
            return false;
    }
    return true;
}

}  // namespace

bool append_utf16(char32_t code_point, std::wstring& out) {
    if (!is_scalar(code_point))
        return false;
    if (code_point < 0x10000) {
        out += static_cast<wchar_t>(code_point);
    } else {
        const char32_t offset = code_point - 0x10000;
        out += static_cast<wchar_t>(0xD800 + (offset >> 10));
        out += static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
    }
    return true;
}

std::wstring utf8_to_utf16(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            minimum = 0x10000;
        } else {
            // A continuation byte without a lead, or a lead that no valid sequence uses.
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        while (taken < length && i + taken < text.size() &&
               (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            value = (value << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
            ++taken;
        }
        if (taken < length || value < minimum || !append_utf16(value, out))
            out += static_cast<wchar_t>(kReplacement);
        i += taken;
    }
    return out;
}

std::string utf16_to_utf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
            static_cast<char16_t>(text[i + 1]) >= 0xDC00 &&
            static_cast<char16_t>(text[i + 1]) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        platform::append_utf8(c, out);
    }
    return out;
}

bool is_program_image(std::wstring_view path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring_view base = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    constexpr std::string_view kExe = ".exe";
    if (base.size() >= kExe.size() &&
        equals_ignoring_ascii_case(base.substr(base.size() - kExe.size()), kExe))
        base.remove_suffix(kExe.size());
    return equals_ignoring_ascii_case(base, kProgramName);
}

}  // namespace win32

namespace {

using SetAppIdFn = HRESULT(WINAPI*)(PCWSTR);

// A window property that marks the program's main window (make_app_window sets it). Unlike the
// executable's file name it survives a rename of the executable, and unlike the title no other
// program sets it by chance. Any process can read another's window properties.
constexpr wchar_t kMainWindowMark[] = L"io.velmora.AutoClicker.MainWindow";

std::wstring window_title(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, title.data(), length + 1);
    title.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return title;
}

std::wstring process_image(DWORD process_id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process)
        return {};
    std::wstring path;
    // Paths can pass MAX_PATH; grow the buffer up to the longest path Windows allows.
    for (DWORD capacity = MAX_PATH; capacity <= 32768; capacity *= 2) {
        std::wstring buffer(capacity, L'\0');
        DWORD size = capacity;
        if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
            buffer.resize(size);
            path = std::move(buffer);
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    CloseHandle(process);
    return path;
}

struct Search {
    std::wstring title;
    DWORD own_process = 0;
    std::vector<HWND> visible;
    std::vector<HWND> hidden;
};

BOOL CALLBACK collect_window(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    // Our own windows are skipped before their title is read: for a window of this process,
    // GetWindowTextW sends WM_GETTEXT to the thread that owns it, and waits for that thread,
    // however busy it is.
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (process_id == 0 || process_id == search.own_process)
        return TRUE;
    if (window_title(window) != search.title)
        return TRUE;
    // The file name still counts, for a copy started before the mark existed.
    if (GetPropW(window, kMainWindowMark) == nullptr &&
        !win32::is_program_image(process_image(process_id)))
        return TRUE;
    (IsWindowVisible(window) ? search.visible : search.hidden).push_back(window);
    return TRUE;
}

}  // namespace

bool wayland_session() {
    return false;
}

std::optional<std::string> display_problem() {
    return std::nullopt;
}

void set_app_user_model_id(std::wstring_view id) {
    try {
        const std::wstring terminated(id);
        HMODULE shell = GetModuleHandleW(L"shell32.dll");
        if (!shell)
            shell = LoadLibraryW(L"shell32.dll");
        if (!shell)
            return;
        const auto set_id = reinterpret_cast<SetAppIdFn>(reinterpret_cast<void*>(
            GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
        if (set_id)
            set_id(terminated.c_str());
    } catch (...) {
        // Out of memory for the copy: the taskbar identity is a nicety.
    }
}

RunningCopy close_running_copy(std::string_view title) {
    // Every untitled window would match an empty title.
    if (title.empty())
        return RunningCopy::none;
    try {
        Search search;
        search.title = win32::utf8_to_utf16(title);
        search.own_process = GetCurrentProcessId();
        EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
        // The shown main window first: a window of ours that is hidden may be one the toolkit
        // keeps for itself, and closing that would not end the copy. EnumWindows goes from the
        // top of the z-order down, as FindWindowW does.
        const std::vector<HWND>& windows = search.visible.empty() ? search.hidden : search.visible;
        if (windows.empty())
            return RunningCopy::none;
        return PostMessageW(windows.front(), WM_CLOSE, 0, 0) != 0 ? RunningCopy::asked
                                                                  : RunningCopy::unreachable;
    } catch (...) {
        return RunningCopy::none;
    }
}

}  // namespace platform

namespace platform {
namespace {

// The reported window's top-level window: a toolkit that reports a child window inside its
// top-level one gives that child; GetParent of a top-level window would give its owner
// instead, which must not be touched.
HWND top_level(NativeWindow window) {
    HWND reported = reinterpret_cast<HWND>(window.window);
    if (reported == nullptr || !IsWindow(reported))
        return nullptr;
    if ((GetWindowLongW(reported, GWL_STYLE) & WS_CHILD) != 0)
        return GetParent(reported);
    return reported;
}

}  // namespace

bool frameless_window_needs_minimize_hint() {
    return true;
}

void drop_pointer_button_state_events(void* /*xcb_connection*/) {}

void make_app_window(NativeWindow window) {
    HWND top = top_level(window);
    if (top == nullptr)
        return;
    const LONG style = GetWindowLongW(top, GWL_EXSTYLE);
    SetWindowLongW(top, GWL_EXSTYLE, app_window_style(style));
    // Removed by the system with the window; a second start finds the running copy by it.
    SetPropW(top, kMainWindowMark, reinterpret_cast<HANDLE>(1));
    // Only applies the changed frame style: no move, no resize, no change of z-order.
    SetWindowPos(top, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

bool set_window_shape(NativeWindow window, const std::vector<ShapeRect>& rects) {
    HWND top = top_level(window);
    if (top == nullptr)
        return false;
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    if (shape == nullptr)
        return false;
    for (const ShapeRect& rect : rects) {
        if (rect.width <= 0 || rect.height <= 0)
            continue;
        HRGN part = CreateRectRgn(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
        if (part == nullptr)
            continue;
        CombineRgn(shape, shape, part, RGN_OR);
        DeleteObject(part);
    }
    // The system owns the region once it is set.
    if (SetWindowRgn(top, shape, TRUE) == 0) {
        DeleteObject(shape);
        return false;
    }
    return true;
}

}  // namespace platform
