// A UI Automation client inside the Wine session, as a screen reader or a voice-control tool on
// Windows is one: it finds the window titled "Auto Clicker", walks its UI Automation tree and
// prints one line per element (control type, name, toggle state, range value), or works one
// control by name.
//
//   win32-uia-client.exe tree
//   win32-uia-client.exe invoke NAME | toggle NAME | setvalue NAME VALUE
//
// Exit status 2: no such window; 3: UI Automation refused (printed with its HRESULT); 4: no
// element of that name, or it lacks the pattern.

#include <windows.h>
#include <ole2.h>
// uiautomation.h would bring uiautomationcoreapi.h, which mingw-w64 declares with a parameter
// named "new" that C++ cannot read.
#include <uiautomationclient.h>

#include <cstdio>
#include <cwchar>
#include <string>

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

void print_line(IUIAutomationElement* e, int depth) {
    CONTROLTYPEID type = 0;
    e->get_CurrentControlType(&type);
    std::wprintf(L"%*s%d \"%ls\"", depth * 2, L"", static_cast<int>(type), name_of(e).c_str());
    IUIAutomationTogglePattern* toggle = nullptr;
    if (SUCCEEDED(e->GetCurrentPatternAs(UIA_TogglePatternId, IID_IUIAutomationTogglePattern,
                                         reinterpret_cast<void**>(&toggle))) &&
        toggle != nullptr) {
        ToggleState state = ToggleState_Indeterminate;
        toggle->get_CurrentToggleState(&state);
        std::wprintf(L" toggle=%d", static_cast<int>(state));
        toggle->Release();
    }
    IUIAutomationRangeValuePattern* range = nullptr;
    if (SUCCEEDED(e->GetCurrentPatternAs(UIA_RangeValuePatternId,
                                         IID_IUIAutomationRangeValuePattern,
                                         reinterpret_cast<void**>(&range))) &&
        range != nullptr) {
        double value = 0;
        double low = 0;
        double high = 0;
        range->get_CurrentValue(&value);
        range->get_CurrentMinimum(&low);
        range->get_CurrentMaximum(&high);
        std::wprintf(L" value=%g [%g..%g]", value, low, high);
        range->Release();
    }
    std::wprintf(L"\n");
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
        std::wprintf(L"CoCreateInstance(CUIAutomation): 0x%08lx\n", static_cast<unsigned long>(hr));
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
        IUIAutomationInvokePattern* invoke = nullptr;
        if (FAILED(found->GetCurrentPatternAs(UIA_InvokePatternId, IID_IUIAutomationInvokePattern,
                                              reinterpret_cast<void**>(&invoke))) ||
            invoke == nullptr)
            return 4;
        hr = invoke->Invoke();
    } else if (command == L"toggle") {
        IUIAutomationTogglePattern* toggle = nullptr;
        if (FAILED(found->GetCurrentPatternAs(UIA_TogglePatternId, IID_IUIAutomationTogglePattern,
                                              reinterpret_cast<void**>(&toggle))) ||
            toggle == nullptr)
            return 4;
        hr = toggle->Toggle();
    } else if (command == L"setvalue" && argc >= 4) {
        IUIAutomationRangeValuePattern* range = nullptr;
        if (FAILED(found->GetCurrentPatternAs(UIA_RangeValuePatternId,
                                              IID_IUIAutomationRangeValuePattern,
                                              reinterpret_cast<void**>(&range))) ||
            range == nullptr)
            return 4;
        hr = range->SetValue(_wtof(argv[3]));
    } else {
        return 64;
    }
    std::wprintf(L"0x%08lx\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) ? 0 : 3;
}
