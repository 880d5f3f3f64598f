// unity: alone (X11's headers declare Screen and macros such as None and Status,
// which the shell's sources use as names)
#include "SettleMarker.h"

#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

std::optional<long long> settleMarker(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != PropertyNotify || x.xproperty.state != PropertyNewValue)
        return std::nullopt;
    // The atom exists once a test has set the property; until then no
    // change can be the marker's.
    static Atom marker = None;
    if (marker == None)
        marker = XInternAtom(x.xproperty.display, "_ORVANTA_SETTLE", True);
    if (marker == None || x.xproperty.atom != marker)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long long> value;
    if (XGetWindowProperty(x.xproperty.display, x.xproperty.window, marker, 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1 && data)
        value = *reinterpret_cast<const long*>(data);  // 32-bit items come as longs
    if (data)
        XFree(data);
    return value;
#else
    (void)event;
    return std::nullopt;
#endif
}
