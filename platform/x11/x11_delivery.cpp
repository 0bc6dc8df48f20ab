#include "platform/x11/x11_delivery.h"

#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <algorithm>
#include <string_view>

namespace platform::x11 {

bool DeliveryWatch::start(Display* display, Kind kind) {
    int event = 0;
    int error = 0;
    int opcode = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        return false;
    }
    // 2.1 and later send raw events during grabs too; 2.0 would leave us blind while frozen.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 2)) {
        return false;
    }
    const int use = kind == Kind::button ? XISlavePointer : XISlaveKeyboard;
    const std::string_view suffix = kind == Kind::button ? "XTEST pointer" : "XTEST keyboard";
    std::vector<int> devices;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i) {
            const std::string_view name = info[i].name != nullptr ? info[i].name : "";
            if (info[i].use == use && name.size() >= suffix.size() &&
                name.substr(name.size() - suffix.size()) == suffix) {
                devices.push_back(info[i].deviceid);
            }
        }
        XIFreeDeviceInfo(info);
    }
    if (devices.empty()) {
        return false;
    }
    release_type_ = kind == Kind::button ? XI_RawButtonRelease : XI_RawKeyRelease;
    // The masters' releases say delivered; the XTest slaves' own say taken in by the server.
    unsigned char master_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(master_bits, release_type_);
    XISetMask(master_bits, XI_RawKeyPress);
    unsigned char slave_bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(slave_bits, release_type_);
    std::vector<XIEventMask> masks;
    masks.push_back({XIAllMasterDevices, static_cast<int>(sizeof master_bits), master_bits});
    for (const int device : devices) {
        masks.push_back({device, static_cast<int>(sizeof slave_bits), slave_bits});
    }
    XISelectEvents(display, DefaultRootWindow(display), masks.data(),
                   static_cast<int>(masks.size()));
    XFlush(display);
    display_ = display;
    xi_opcode_ = opcode;
    xtest_devices_ = std::move(devices);
    return true;
}

void DeliveryWatch::own_key(int keycode) {
    if (std::find(own_keys_.begin(), own_keys_.end(), keycode) == own_keys_.end()) {
        own_keys_.push_back(keycode);
    }
}

void DeliveryWatch::sent(int detail) {
    if (display_ != nullptr) {
        outstanding_.push_back({detail, false});
    }
}

bool DeliveryWatch::done() {
    if (outstanding_.empty()) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool held = std::any_of(outstanding_.begin(), outstanding_.end(),
                                  [](const Action& action) { return action.taken_in; });
    if (held) {
        // Taken in and not delivered: the device is frozen.
        frozen_at_ = now;
        return false;
    }
    // Not yet taken in: the server has merely not got to it, and would not get to the next
    // one sooner. Waiting for it would tie each action to the server's scheduling, which on a
    // busy machine is late by more than a short delay. So while no freeze has been seen lately
    // one such action may stay outstanding; once the target freezes, none.
    return outstanding_.size() == 1 && (!frozen_at_ || now - *frozen_at_ > kFreezeMemory);
}

bool DeliveryWatch::take(XEvent& event) {
    if (display_ == nullptr || event.type != GenericEvent ||
        event.xcookie.extension != xi_opcode_) {
        return false;
    }
    const int type = event.xcookie.evtype;
    if ((type != release_type_ && type != XI_RawKeyPress) ||
        !XGetEventData(display_, &event.xcookie)) {
        return true;
    }
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    if (type == XI_RawKeyPress) {
        if (std::find(own_keys_.begin(), own_keys_.end(), raw->detail) == own_keys_.end()) {
            key_seen_ = raw->time;
        }
        XFreeEventData(display_, &event.xcookie);
        return true;
    }
    // Only releases that went through XTest and match one of ours count. Another XTest client's
    // release of the same button can pass for one of ours; that only shortens one wait.
    const auto is_xtest = [&](int device) {
        return std::find(xtest_devices_.begin(), xtest_devices_.end(), device) !=
               xtest_devices_.end();
    };
    if (is_xtest(raw->sourceid)) {
        const bool delivered = !is_xtest(raw->deviceid);  // the master's copy
        const auto ours = std::find_if(
            outstanding_.begin(), outstanding_.end(),
            [&](const Action& a) { return a.detail == raw->detail && (delivered || !a.taken_in); });
        if (ours != outstanding_.end()) {
            if (delivered) {
                outstanding_.erase(ours);
            } else {
                ours->taken_in = true;
            }
        }
    }
    XFreeEventData(display_, &event.xcookie);
    return true;
}

bool await_reads(int fd, std::chrono::milliseconds timeout, const std::atomic<bool>& stop,
                 const std::function<bool()>& read) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kSlice = std::chrono::milliseconds(10);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (read()) {
            return true;
        }
        const auto now = Clock::now();
        if (stop.load() || now >= deadline) {
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd readable{fd, POLLIN, 0};
        poll(&readable, 1, static_cast<int>(std::min(left, kSlice).count()));
    }
}

}  // namespace platform::x11
