#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// How much of the picture a frame must make again. The composite and the
// presentation image depend only on the layers, the light, the settings and the
// simulation; the window picture adds the view, the pointer and the panels. A
// frame in which none of these changed draws nothing and presents nothing.
enum class frame_work : uint8_t {
  full,    // stroke, simulation, composite, presentation image and window
  window,  // the window picture again from the presentation image
  none,    // nothing drawn, nothing presented
};

// What the frame loop knows of this frame when it decides.
struct frame_facts {
  bool force_full = false;      // every frame does all the work (--full-frames)
  bool input_events = false;    // keys, buttons, wheel, pen or prompt answers arrived
  bool held = false;            // a key or button is held (commands repeat every frame)
  bool pointer_moved = false;   // pointer motion arrived
  bool window_events = false;   // the window was exposed, resized, shown ...
  bool sim_settled = false;     // the simulation would change nothing this frame
  bool canvas_changed = false;  // the canvas was made or resized
};

// The bytes of plain values the picture is drawn from, compared frame to frame.
// Comparing more than needed only costs a redraw; missing a value would show a
// stale picture, so each list errs on the side of more.
class state_bytes {
 public:
  template <class T>
  void add(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }
  void clear() { bytes_.clear(); }
  bool operator==(const state_bytes& o) const { return bytes_ == o.bytes_; }
  bool operator!=(const state_bytes& o) const { return !(*this == o); }

 private:
  std::vector<uint8_t> bytes_;
};

// Decides each frame's work. A change makes the next few frames do the same
// work too (`settle_frames`), so that what a command starts in one frame and
// finishes in the next, or a hover that follows the pointer a frame late, is
// drawn before the loop rests.
class frame_change_tracker {
 public:
  static constexpr int settle_frames = 3;

  // `picture` holds what the composite reads, `window` what the window picture
  // reads besides the presentation image.
  frame_work decide(const frame_facts& f, const state_bytes& picture, const state_bytes& window);
  // The window must be drawn again whatever the next frames bring: the window
  // system lost its picture, or something drew over it.
  void window_lost() { window_left_ = settle_frames; }

 private:
  bool started_ = false;
  int full_left_ = 0;
  int window_left_ = 0;
  state_bytes picture_, window_;
};
