#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/keys.h"
#include "platform/pen_link.h"
#include "platform/platform.h"
#include "tablet/pen_decode.h"

// Last: the X headers define macros (None, Bool, Status) that clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The pen link on a real X server (Xvfb): it finds the devices, and while it
// listens to a pointer device the window still gets its mouse and keyboard
// through the toolkit. A test display has no pen, so the link is made to listen
// to the test pointer that XTEST drives, the way it listens to a pen.

namespace {

// Pumps the platform and drains the link until `done` holds or 15 seconds pass
// (a loaded machine can take seconds to hand events over).
bool wait_for(platform& p, pen_link& link, std::vector<xi_event>& events,
              const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    p.pump();
    link.drain(events);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(pen_link_x11, listening_to_a_device_leaves_the_window_its_mouse_and_keyboard) {
  platform p;
  std::string error;
  ASSERT_TRUE(p.open_window("pen link", 200, 150, error)) << error;
  // Away from the program windows that other tests open in the middle of the screen.
  p.place_window(0, 0, 200, 150);
  p.pump();

  pen_link::status s = pen_link::no_display;
  std::unique_ptr<pen_link> link = pen_link::open(p, s);
  ASSERT_EQ(s, pen_link::ok);
  ASSERT_TRUE(link);

  std::vector<xi_device> devices;
  ASSERT_TRUE(link->devices(devices));
  int xtest = 0;
  for (const xi_device& d : devices) {
    EXPECT_TRUE(d.slave_pointer);
    pen_description pen;
    EXPECT_FALSE(describe_pen(d, pen)) << d.name << ": the test display has no pen";
    if (d.name == "Virtual core XTEST pointer") xtest = d.id;
  }
  ASSERT_NE(xtest, 0) << "no XTEST pointer among " << devices.size() << " devices";
  ASSERT_TRUE(link->listen({xtest}));

  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  int_rect r;
  std::vector<xi_event> events;
  // Wait until the window is shown where it was placed.
  ASSERT_TRUE(wait_for(p, *link, events, [&] {
    r = p.client_rect();
    return r.w > 0 && r.x < 100 && r.y < 100;
  }));

  // Into the window first: the server may hand a device's motion that crosses
  // into a window to the window it left.
  XTestFakeMotionEvent(d, -1, r.x + 50, r.y + 30, 0);
  XFlush(d);
  ASSERT_TRUE(wait_for(p, *link, events, [&] { return p.mouse_x() == 50; }));
  events.clear();
  XTestFakeMotionEvent(d, -1, r.x + 60, r.y + 40, 0);
  XFlush(d);
  auto link_saw = [&](xi_event::kind_t kind, int button) {
    for (const xi_event& e : events)
      if (e.kind == kind && e.device == xtest && (kind == xi_event::motion || e.button == button))
        return true;
    return false;
  };
  EXPECT_TRUE(wait_for(p, *link, events, [&] {
    return p.mouse_x() == 60 && p.mouse_y() == 40 && link_saw(xi_event::motion, 0);
  })) << "window pointer " << p.mouse_x() << ", " << p.mouse_y() << "; link events "
      << events.size();
  // The link's motions are the pointer's path in window pixels, with the
  // device's axes. (The server hands the XTEST device's own motion over one
  // event late, so the newest may still be the one before.)
  for (const xi_event& e : events) {
    if (e.kind != xi_event::motion || e.device != xtest) continue;
    EXPECT_TRUE((e.x == 50 && e.y == 30) || (e.x == 60 && e.y == 40)) << e.x << ", " << e.y;
    EXPECT_FALSE(e.values.empty());
  }

  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  EXPECT_TRUE(wait_for(p, *link, events, [&] {
    return p.button(input_state::left) && link_saw(xi_event::button_press, 1);
  })) << "window button " << p.button(input_state::left) << ", link saw the press "
      << link_saw(xi_event::button_press, 1);
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  EXPECT_TRUE(wait_for(p, *link, events, [&] {
    return !p.button(input_state::left) && link_saw(xi_event::button_release, 1);
  }));

  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), False, 0);
  XFlush(d);
  int hits = 0;
  EXPECT_TRUE(wait_for(p, *link, events, [&] {
    hits += p.key_hit(key::A);
    return hits == 1;
  }));

  // A device plugged in and out while the link runs: a master device added
  // through the input extension brings its own XTEST slave pointer with it.
  int major = 2, minor = 0;
  ASSERT_EQ(XIQueryVersion(d, &major, &minor), Success);
  auto has_device = [&](const std::string& name) {
    EXPECT_TRUE(link->devices(devices));
    for (const xi_device& dev : devices)
      if (dev.name == name) return dev.id;
    return 0;
  };
  auto changed = [&] {
    for (const xi_event& e : events)
      if (e.kind == xi_event::devices_changed) return true;
    return false;
  };
  events.clear();
  XIAnyHierarchyChangeInfo add{};
  add.add.type = XIAddMaster;
  add.add.name = const_cast<char*>("pen link test");
  add.add.send_core = True;
  add.add.enable = True;
  XIChangeHierarchy(d, &add, 1);
  XFlush(d);
  EXPECT_TRUE(wait_for(p, *link, events, changed));
  EXPECT_NE(has_device("pen link test XTEST pointer"), 0);

  int n = 0, master = 0;
  XIDeviceInfo* all = XIQueryDevice(d, XIAllMasterDevices, &n);
  for (int i = 0; i < n; ++i)
    if (std::string(all[i].name) == "pen link test pointer") master = all[i].deviceid;
  XIFreeDeviceInfo(all);
  ASSERT_NE(master, 0);
  events.clear();
  XIAnyHierarchyChangeInfo remove{};
  remove.remove.type = XIRemoveMaster;
  remove.remove.deviceid = master;
  remove.remove.return_mode = XIFloating;
  XIChangeHierarchy(d, &remove, 1);
  XFlush(d);
  EXPECT_TRUE(wait_for(p, *link, events, changed));
  EXPECT_EQ(has_device("pen link test XTEST pointer"), 0);

  link.reset();
  XCloseDisplay(d);
}
