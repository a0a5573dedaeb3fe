/*
 * Reads the server's slave pointers through X Input 2 on a display connection of its own and turns
 * what it learns into plain structs. Opening finds the toolkit's X11 window, connects to the same
 * display, checks the extension and asks for device-set changes before the link is handed out. The
 * caller then lists the devices, names the ids to listen to and drains the event queue from time
 * to time. Requests the server may refuse go through one helper that waits for the outcome, so
 * that a protocol error becomes a return value.
 */
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <map>

#include "platform/pen_link.h"
#include "platform/platform.h"

namespace {

// Xlib reports protocol errors to one process-wide handler. While the link
// checks a request of its own it installs this one, which only counts, so that
// a device that vanished between two requests does not end the program.
int checked_errors = 0;
int count_error(Display*, XErrorEvent*) {
  ++checked_errors;
  return 0;
}

// Sends what `request` queues and waits for the server; true without an error.
template <class F>
bool checked(Display* d, F&& request) {
  // This first sync brings in errors of earlier requests while the previous handler is still in
  // place, so they are not counted against this one.
  XSync(d, False);
  checked_errors = 0;
  XErrorHandler previous = XSetErrorHandler(count_error);
  request();
  // Xlib only queues requests and errors come back later. Without this sync the previous handler
  // would be back in place before an error of the request arrived.
  XSync(d, False);
  XSetErrorHandler(previous);
  return checked_errors == 0;
}

// Owns the connection and closes it on destruction. The window belongs to the toolkit and is only
// named in requests here.
class x11_pen_link : public pen_link {
 public:
  x11_pen_link(Display* d, Window w, int opcode) : d_(d), window_(w), opcode_(opcode) {}
  ~x11_pen_link() override { XCloseDisplay(d_); }

  // This selection is kept under XIAllDevices, apart from the per-device ones made by listen, so a
  // new choice of pens leaves it in place.
  bool select_device_changes() {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_HierarchyChanged);
    XISetMask(bits, XI_DeviceChanged);
    XIEventMask m{XIAllDevices, int(sizeof bits), bits};
    return checked(d_, [&] { XISelectEvents(d_, window_, &m, 1); });
  }

  bool devices(std::vector<xi_device>& out) override {
    out.clear();
    int n = 0;
    XIDeviceInfo* info = nullptr;
    bool ok = checked(d_, [&] { info = XIQueryDevice(d_, XIAllDevices, &n); });
    if (!ok || !info) {
      if (info) XIFreeDeviceInfo(info);
      return false;
    }
    for (int i = 0; i < n; ++i) {
      const XIDeviceInfo& di = info[i];
      if (di.use != XISlavePointer) continue;
      xi_device dev;
      dev.id = di.deviceid;
      dev.name = di.name ? di.name : "";
      dev.slave_pointer = true;
      dev.enabled = di.enabled;
      for (int c = 0; c < di.num_classes; ++c) {
        // The classes are different structs that share a leading type field, so the type must be
        // tested before the cast.
        if (di.classes[c]->type != XIValuatorClass) continue;
        const auto* v = reinterpret_cast<const XIValuatorClassInfo*>(di.classes[c]);
        xi_valuator val;
        val.number = v->number;
        val.label = atom_name(v->label);
        val.min = v->min;
        val.max = v->max;
        val.resolution = v->resolution;
        val.absolute = v->mode == XIModeAbsolute;
        dev.valuators.push_back(val);
      }
      out.push_back(dev);
    }
    // Names and axes have been copied into out by now, so nothing there points into the reply.
    XIFreeDeviceInfo(info);
    return true;
  }

  bool listen(const std::vector<int>& ids) override {
    // Devices no longer listened to are cleared one by one: one that is gone
    // makes its request fail, which is no matter.
    for (int old : listening_) {
      // With 7 and 9 listened to and 9 and 11 asked for, 7 is cleared here, 9 keeps its selection
      // until the request below replaces it, and 11 is new.
      bool kept = false;
      for (int id : ids) kept |= id == old;
      if (kept) continue;
      // An empty mask takes back this connection's selection for the device on the window.
      XIEventMask m{old, 0, nullptr};
      checked(d_, [&] { XISelectEvents(d_, window_, &m, 1); });
    }
    listening_.clear();
    bool all_ok = true;
    for (int id : ids) {
      unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
      XISetMask(bits, XI_Motion);
      XISetMask(bits, XI_ButtonPress);
      XISetMask(bits, XI_ButtonRelease);
      XIEventMask m{id, int(sizeof bits), bits};
      bool ok = checked(d_, [&] { XISelectEvents(d_, window_, &m, 1); });
      if (!ok) {
        // Only one client may take a device's button presses on a window; when
        // another has them, motion alone still carries the button state.
        unsigned char motion[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(motion, XI_Motion);
        XIEventMask mm{id, int(sizeof motion), motion};
        ok = checked(d_, [&] { XISelectEvents(d_, window_, &mm, 1); });
      }
      // A device that got motion alone counts as listened to as well. A refused one is left out
      // but does not stop the rest.
      if (ok) listening_.push_back(id);
      all_ok &= ok;
    }
    XFlush(d_);
    return all_ok;
  }

  void drain(std::vector<xi_event>& out) override {
    // XPending reads what has arrived without waiting, so XNextEvent is called only when it has an
    // event to return and cannot block the frame.
    while (XPending(d_)) {
      XEvent ev;
      XNextEvent(d_, &ev);
      XGenericEventCookie* cookie = &ev.xcookie;
      // Extensions share the generic event type, and the opcode found at opening tells those of X
      // Input from others.
      if (cookie->type != GenericEvent || cookie->extension != opcode_) continue;
      // The body of the event is fetched separately and must be given back. The cases below
      // therefore leave the switch with break, so that they reach XFreeEventData.
      if (!XGetEventData(d_, cookie)) continue;
      switch (cookie->evtype) {
        case XI_Motion:
        case XI_ButtonPress:
        case XI_ButtonRelease:
          out.push_back(device_event(cookie->evtype, *static_cast<XIDeviceEvent*>(cookie->data)));
          break;
        case XI_HierarchyChanged: {
          const auto* h = static_cast<XIHierarchyEvent*>(cookie->data);
          const int changes = XISlaveAdded | XISlaveRemoved | XIDeviceEnabled | XIDeviceDisabled |
                              XISlaveAttached | XISlaveDetached;
          // The flags sum up what happened to all devices in the event. One that only adds or
          // removes a master is passed over.
          if (h->flags & changes) devices_changed(out);
          break;
        }
        case XI_DeviceChanged: {
          // A master switching between its slaves changes nothing of the pens.
          const auto* c = static_cast<XIDeviceChangedEvent*>(cookie->data);
          if (c->reason == XIDeviceChange) devices_changed(out);
          break;
        }
        default: break;
      }
      XFreeEventData(d_, cookie);
    }
  }

 private:
  // Looks at the last element only: a run of changes becomes one event, while changes with a
  // motion between them stay two, in their order.
  static void devices_changed(std::vector<xi_event>& out) {
    if (!out.empty() && out.back().kind == xi_event::devices_changed) return;
    xi_event e;
    e.kind = xi_event::devices_changed;
    out.push_back(e);
  }

  static xi_event device_event(int evtype, const XIDeviceEvent& de) {
    xi_event e;
    e.kind = evtype == XI_ButtonPress     ? xi_event::button_press
             : evtype == XI_ButtonRelease ? xi_event::button_release
                                          : xi_event::motion;
    e.device = de.deviceid;
    e.button = evtype == XI_Motion ? 0 : de.detail;
    // The mask length is in bytes, hence the 8. X buttons count from 1 and those above 31 do not
    // fit the word. Buttons 1 and 3 held give 2 + 8 = 10.
    for (int b = 1; b < 32 && b < de.buttons.mask_len * 8; ++b)
      if (XIMaskIsSet(de.buttons.mask, b)) e.buttons |= uint32_t(1) << b;
    e.x = de.event_x;
    e.y = de.event_y;
    // The values are packed, one for each set bit in rising order, so the pointer moves on only at
    // a set bit. With bits 0 and 2 set and the values 512 and 0.5, the pairs are (0, 512) and (2,
    // 0.5).
    const double* value = de.valuators.values;
    for (int i = 0; i < de.valuators.mask_len * 8; ++i)
      if (XIMaskIsSet(de.valuators.mask, i)) e.values.emplace_back(i, *value++);
    return e;
  }

  // Each lookup costs a round trip to the server, so names are cached by atom. A failed lookup is
  // cached too, as an empty name.
  std::string atom_name(Atom a) {
    if (a == None) return "";
    auto it = atoms_.find(a);
    if (it != atoms_.end()) return it->second;
    std::string name;
    char* s = nullptr;
    checked(d_, [&] { s = XGetAtomName(d_, a); });
    if (s) {
      name = s;
      XFree(s);
    }
    atoms_[a] = name;
    return name;
  }

  Display* d_;
  Window window_;
  int opcode_;
  std::vector<int> listening_;
  std::map<Atom, std::string> atoms_;
};

}  // namespace

std::unique_ptr<pen_link> pen_link::open(platform& p, status& result) {
  SDL_Window* w = p.sdl_window();
  if (!w) {
    result = no_window;
    return nullptr;
  }
  SDL_SysWMinfo info;
  // SDL compares this version with its own before it fills the struct, so it must be set before
  // the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) {
    result = no_display;
    return nullptr;
  }
  // A connection of our own: its event selections and its event queue are apart
  // from the toolkit's, which keeps reading the window's input as before.
  Display* d = XOpenDisplay(DisplayString(info.info.x11.display));
  if (!d) {
    result = no_display;
    return nullptr;
  }
  int opcode = 0, first_event = 0, first_error = 0;
  int major = 2, minor = 0;
  // The version goes in as the one wanted and comes back as the one the server supports.
  if (!XQueryExtension(d, "XInputExtension", &opcode, &first_event, &first_error) ||
      XIQueryVersion(d, &major, &minor) != Success) {
    XCloseDisplay(d);
    result = no_xinput;
    return nullptr;
  }
  // From here the link owns the connection, so the failure return below closes it through the
  // destructor.
  auto link = std::make_unique<x11_pen_link>(d, info.info.x11.window, opcode);
  if (!link->select_device_changes()) {
    result = select_failed;
    return nullptr;
  }
  result = ok;
  return link;
}
