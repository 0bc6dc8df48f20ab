// A UI Automation client inside the Wine session, as a screen reader or a voice-control tool on
// Windows is one: it finds the window titled "Auto Clicker", walks its UI Automation tree and
// prints one line per element (control type, name, help text, toggle state, range value), or
// works one control by name. Where the COM client (CUIAutomation) is missing, as in Wine 8,
// "tree" falls back on the core functions (UiaNodeFromHandle, UiaNavigate).
//
//   win32-uia-client.exe tree
//   win32-uia-client.exe invoke NAME | toggle NAME | setvalue NAME VALUE
//
// Exit status 2: no such window; 3: UI Automation refused (printed with its HRESULT); 4: no
// element of that name, or it lacks the pattern.
//
// Not part of the test command (Wine 8 gets no further than the window itself, see README); a
// tool to look by hand. Built with Wine's headers (libwine-dev), as mingw-w64 12 lacks the
// client's:
//   mkdir -p /tmp/uia && cp /usr/include/wine/wine/windows/uiautomation{client,core,coreapi}.h
//   /tmp/uia
//   x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -static -I/tmp/uia
//       -o win32-uia-client.exe tests/support/win32_uia_client.cpp -lole32 -loleaut32 -luuid

#include <ole2.h>
#include <windows.h>

// Wine 8's own header (libwine-dev): mingw-w64 12 declares no client interfaces.
#include <initguid.h>  // defines the interfaces' GUIDs here
#include <uiautomationclient.h>
#include <uiautomationcoreapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <type_traits>
#include <utility>

namespace {

std::wstring name_of(IUIAutomationElement* e) {
    BSTR name = nullptr;
    std::wstring out;
    if (SUCCEEDED(e->get_CurrentName(&name)) && name != nullptr) {
        out = name;
        SysFreeString(name);
    }
    return out;
}

// A property's value as text: strings as they are, numbers and truth values printed; empty for
// anything else. Clears `v`.
std::wstring variant_text(VARIANT& v) {
    std::wstring out;
    if (v.vt == VT_BSTR && v.bstrVal != nullptr)
        out = v.bstrVal;
    else if (v.vt == VT_I4)
        out = std::to_wstring(v.lVal);
    else if (v.vt == VT_R8)
        out = std::to_wstring(v.dblVal);
    else if (v.vt == VT_BOOL)
        out = v.boolVal != VARIANT_FALSE ? L"true" : L"false";
    VariantClear(&v);
    return out;
}

// What a property holds, as text (empty if it cannot be read).
std::wstring property(IUIAutomationElement* e, PROPERTYID id) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(e->GetCurrentPropertyValue(id, &v)))
        return L"";
    return variant_text(v);
}

// Property ids of UI Automation (UIAutomationClient.h on Windows).
constexpr PROPERTYID kNameProperty = 30005;
constexpr PROPERTYID kHelpTextProperty = 30013;
constexpr PROPERTYID kHasKeyboardFocusProperty = 30008;
constexpr PROPERTYID kRangeValueProperty = 30047;
constexpr PROPERTYID kToggleStateProperty = 30086;
constexpr PROPERTYID kSelectionItemIsSelectedProperty = 30079;

void print_line(IUIAutomationElement* e, int depth) {
    CONTROLTYPEID type = 0;
    e->get_CurrentControlType(&type);
    std::wprintf(L"%*s%d \"%ls\"", depth * 2, L"", static_cast<int>(type), name_of(e).c_str());
    const struct {
        const wchar_t* label;
        PROPERTYID id;
    } shown[] = {{L"help", kHelpTextProperty},
                 {L"focused", kHasKeyboardFocusProperty},
                 {L"value", kRangeValueProperty},
                 {L"toggle", kToggleStateProperty},
                 {L"selected", kSelectionItemIsSelectedProperty}};
    for (const auto& p : shown) {
        const std::wstring text = property(e, p.id);
        if (!text.empty())
            std::wprintf(L" %ls=%ls", p.label, text.c_str());
    }
    std::wprintf(L"\n");
}

// The three pattern interfaces used here, declared by their methods' order in the vtable:
// Wine 8's headers, which this builds with, name them without defining them.
struct InvokePattern : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
struct TogglePattern : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
};
struct RangeValuePattern : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
};
constexpr GUID kInvokePatternIid = {
    0xfb377fbe, 0x8ea6, 0x46d5, {0x9c, 0x73, 0x64, 0x99, 0x64, 0x2d, 0x30, 0x59}};
constexpr GUID kTogglePatternIid = {
    0x94cf8058, 0x9b8d, 0x4ab9, {0x8b, 0xfd, 0x4c, 0xd0, 0xa3, 0x3c, 0x8c, 0x70}};
constexpr GUID kRangeValuePatternIid = {
    0x59213f4f, 0x7346, 0x49e5, {0xb1, 0x20, 0x80, 0x55, 0x59, 0x87, 0xa1, 0x48}};
constexpr PATTERNID kInvokePatternId = 10000;
constexpr PATTERNID kRangeValuePatternId = 10003;
constexpr PATTERNID kTogglePatternId = 10015;

template <typename T>
T* pattern(IUIAutomationElement* e, PATTERNID id, const GUID& iid) {
    void* out = nullptr;
    if (FAILED(e->GetCurrentPatternAs(id, iid, &out)))
        return nullptr;
    return static_cast<T*>(out);
}

void walk(IUIAutomationTreeWalker* walker, IUIAutomationElement* e, int depth,
          IUIAutomationElement** found, const std::wstring& wanted) {
    if (wanted.empty())
        print_line(e, depth);
    else if (*found == nullptr && name_of(e) == wanted) {
        e->AddRef();
        *found = e;
    }
    IUIAutomationElement* child = nullptr;
    walker->GetFirstChildElement(e, &child);
    while (child != nullptr && depth < 12) {
        walk(walker, child, depth + 1, found, wanted);
        IUIAutomationElement* next = nullptr;
        walker->GetNextSiblingElement(child, &next);
        child->Release();
        child = next;
    }
}

// The same tree through UI Automation's core functions (UiaNodeFromHandle, UiaNavigate), for
// a system whose COM client is missing (Wine 8 exports these, but no CUIAutomation class).
struct CoreApi {
    decltype(&UiaNodeFromHandle) node_from_handle = nullptr;
    decltype(&UiaNavigate) navigate = nullptr;
    decltype(&UiaGetPropertyValue) property = nullptr;
    decltype(&UiaHUiaNodeFromVariant) node_from_variant = nullptr;
    decltype(&UiaNodeRelease) release = nullptr;
    bool load() {
        HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
        if (core == nullptr)
            return false;
        const auto get = [core](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(
                reinterpret_cast<void*>(GetProcAddress(core, name)));
            return f != nullptr;
        };
        return get(node_from_handle, "UiaNodeFromHandle") && get(navigate, "UiaNavigate") &&
               get(property, "UiaGetPropertyValue") &&
               get(node_from_variant, "UiaHUiaNodeFromVariant") && get(release, "UiaNodeRelease");
    }
};

std::wstring core_property(const CoreApi& api, HUIANODE node, PROPERTYID id) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(api.property(node, id, &v)))
        return L"";
    return variant_text(v);
}

// The node `dir` of `node` (first child, next sibling), or null.
HUIANODE core_step(const CoreApi& api, HUIANODE node, NavigateDirection dir) {
    UiaCondition all = {ConditionType_True};
    UiaCacheRequest request = {&all, TreeScope_Element,         nullptr, 0, nullptr,
                               0,    AutomationElementMode_Full};
    SAFEARRAY* found = nullptr;
    BSTR structure = nullptr;
    const HRESULT hr = api.navigate(node, dir, &all, &request, &found, &structure);
    if (structure != nullptr)
        SysFreeString(structure);
    if (FAILED(hr) || found == nullptr)
        return nullptr;
    HUIANODE next = nullptr;
    LONG at[2] = {0, 0};
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(SafeArrayGetElement(found, at, &v)))
        api.node_from_variant(&v, &next);
    SafeArrayDestroy(found);
    return next;
}

void core_walk(const CoreApi& api, HUIANODE node, int depth) {
    std::wprintf(L"%*s%ls \"%ls\"", depth * 2, L"",
                 core_property(api, node, 30003 /* control type */).c_str(),
                 core_property(api, node, kNameProperty).c_str());
    const std::wstring help = core_property(api, node, kHelpTextProperty);
    if (!help.empty())
        std::wprintf(L" help=%ls", help.c_str());
    for (const auto& [label, id] :
         {std::pair{L"value", kRangeValueProperty}, std::pair{L"toggle", kToggleStateProperty},
          std::pair{L"selected", kSelectionItemIsSelectedProperty}}) {
        const std::wstring text = core_property(api, node, id);
        if (!text.empty())
            std::wprintf(L" %ls=%ls", label, text.c_str());
    }
    std::wprintf(L"\n");
    std::fflush(stdout);
    HUIANODE child = depth < 12 ? core_step(api, node, NavigateDirection_FirstChild) : nullptr;
    while (child != nullptr) {
        core_walk(api, child, depth + 1);
        HUIANODE next = core_step(api, child, NavigateDirection_NextSibling);
        api.release(child);
        child = next;
    }
}

int core_tree(HWND window) {
    CoreApi api;
    if (!api.load()) {
        std::wprintf(L"no UI Automation core functions\n");
        return 3;
    }
    HUIANODE top = nullptr;
    const HRESULT hr = api.node_from_handle(window, &top);
    if (FAILED(hr) || top == nullptr) {
        std::wprintf(L"UiaNodeFromHandle: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 3;
    }
    core_walk(api, top, 0);
    api.release(top);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 64;
    const std::wstring command = argv[1];
    HWND window = nullptr;
    for (int i = 0; i < 100 && window == nullptr; ++i) {
        window = FindWindowW(nullptr, L"Auto Clicker");
        if (window == nullptr)
            Sleep(100);
    }
    if (window == nullptr)
        return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IUIAutomation* automation = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IUIAutomation, reinterpret_cast<void**>(&automation));
    if (FAILED(hr) || automation == nullptr) {
        // Wine 8 implements the class but does not register it: ask its DLL directly.
        std::wprintf(L"CoCreateInstance(CUIAutomation): 0x%08lx\n", static_cast<unsigned long>(hr));
        if (command == L"tree")
            return core_tree(window);
        return 3;
    }
    IUIAutomationElement* top = nullptr;
    hr = automation->ElementFromHandle(window, &top);
    if (FAILED(hr) || top == nullptr) {
        std::wprintf(L"ElementFromHandle: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 3;
    }
    IUIAutomationTreeWalker* walker = nullptr;
    hr = automation->get_RawViewWalker(&walker);
    if (FAILED(hr) || walker == nullptr) {
        std::wprintf(L"RawViewWalker: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 3;
    }
    IUIAutomationElement* found = nullptr;
    if (command == L"tree") {
        walk(walker, top, 0, &found, L"");
        return 0;
    }
    if (argc < 3)
        return 64;
    walk(walker, top, 0, &found, argv[2]);
    if (found == nullptr)
        return 4;
    if (command == L"invoke") {
        auto* invoke = pattern<InvokePattern>(found, kInvokePatternId, kInvokePatternIid);
        if (invoke == nullptr)
            return 4;
        hr = invoke->Invoke();
    } else if (command == L"toggle") {
        auto* toggle = pattern<TogglePattern>(found, kTogglePatternId, kTogglePatternIid);
        if (toggle == nullptr)
            return 4;
        hr = toggle->Toggle();
    } else if (command == L"setvalue" && argc >= 4) {
        auto* range =
            pattern<RangeValuePattern>(found, kRangeValuePatternId, kRangeValuePatternIid);
        if (range == nullptr)
            return 4;
        hr = range->SetValue(_wtof(argv[3]));
    } else {
        return 64;
    }
    std::wprintf(L"0x%08lx\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) ? 0 : 3;
}
