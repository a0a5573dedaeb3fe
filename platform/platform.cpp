/*
 * Connects the frame loop to the desktop: SDL gives the window, the input and the message box,
 * GLEW and OpenGL the drawing and reading back. load_script() has to run before open_window(),
 * since it settles whether the window is hidden and whether the session is scripted. Input queries
 * go through pump(), which feeds script events or live SDL events into the same input_state and
 * queues, and passes them to record() stamped with the current frame. present() and skip_present()
 * end a frame by advancing frame_, the clock that decides when script events fall due and when a
 * scripted session is over.
 */
#include "platform/platform.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "files/png8.h"
#include "platform/dialogs.h"

// The members start out null or false, so the destructor can tell how far open_window() got and
// release just that much.
struct platform::impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool sdl_ready = false;
};

platform::platform() : impl_(std::make_unique<impl>()) {}

// The order matters: the context belongs to the window's drawable and both belong to SDL, so the
// context goes first, then the window, and SDL_Quit() last.
platform::~platform() {
  if (impl_->context) SDL_GL_DeleteContext(impl_->context);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  if (impl_->sdl_ready) SDL_Quit();
}

// Recording is set up before the replay file is read, so one session can replay a script and
// record it again. Without a replay path the session stays live and the function succeeds early;
// options.frames then has no effect here.
bool platform::load_script(const platform_options& options, std::string& error) {
  screenshot_path_ = options.screenshot_path;
  // A screenshot path given as an option means the picture of each presented frame has to be read
  // back; a screenshot event in the script turns this on further down.
  keep_frames_ = !screenshot_path_.empty();
  hidden_ = options.hidden;
  if (!options.record_path.empty()) {
    record_.open(options.record_path);
    if (!record_) {
      error = "cannot write " + options.record_path;
      return false;
    }
    record_ << "# recorded session\n";
  }
  if (options.replay_path.empty()) return true;
  std::ifstream in(options.replay_path);
  if (!in) {
    error = "cannot read " + options.replay_path;
    return false;
  }
  script_error e;
  if (!parse_script(in, script_, e)) {
    // The message has the form path:line: reason, the line being the one the parser stopped at.
    error = options.replay_path + ":" + std::to_string(e.line) + ": " + e.message;
    return false;
  }
  scripted_ = true;
  for (const script_event& ev : script_) keep_frames_ |= ev.kind == script_event::screenshot;
  // Frames count from 0, so the last one is one less than the number asked for: options.frames =
  // 10 gives last_frame_ = 9, and the present() made at frame 9 returns false. Without a count the
  // session ends at the frame of the script's last event, or at frame 0 for an empty script.
  if (options.frames > 0) last_frame_ = options.frames - 1;
  else last_frame_ = script_.empty() ? 0 : script_.back().frame;
  return true;
}

// On failure the error is filled in and whatever was already created stays in impl_ for the
// destructor to release.
bool platform::open_window(const std::string& title, int width, int height, std::string& error) {
  // The extension loader speaks GLX, so prefer X11 unless the user chose a driver.
  if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // A display server under load may refuse a connection for a moment; try a few
  // times before giving up.
  int attempts = 0;
  while (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    // The twentieth failure gives up, so there are at most 19 pauses of 100 ms, just under two
    // seconds of waiting plus the attempts themselves.
    if (++attempts == 20) {
      error = std::string("cannot initialise the display: ") + SDL_GetError();
      return false;
    }
    SDL_Delay(100);
  }
  // Set as soon as SDL is up, not at the end: it makes the destructor call SDL_Quit() even if a
  // later step fails, and it lets pump() work.
  impl_->sdl_ready = true;
  // SDL reads these attributes when the window and the context are created, so they all have to be
  // set before SDL_CreateWindow(). The compatibility profile keeps the fixed-function calls
  // available.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);  // limits a redraw to chosen pixels
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
  title_ = title;
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                 (hidden_ ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, flags);
  if (!impl_->window) {
    // A display without a stencil to offer still gets a window; the program
    // then draws the panels again without choosing pixels.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, width, height, flags);
  }
  if (!impl_->window) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  impl_->context = SDL_GL_CreateContext(impl_->window);
  if (!impl_->context) {
    error = std::string("cannot create the OpenGL context: ") + SDL_GetError();
    return false;
  }
  SDL_GL_GetDrawableSize(impl_->window, &client_w_, &client_h_);
  SDL_GL_MakeCurrent(impl_->window, impl_->context);
  // Asks for each swap to wait for one vertical refresh. The result is not checked, so a driver
  // that refuses simply swaps without waiting.
  SDL_GL_SetSwapInterval(1);
  glewExperimental = GL_TRUE;
  // GLEW looks the entry points up through the current context, which is why this follows
  // SDL_GL_MakeCurrent().
  GLenum glew = glewInit();
  if (glew != GLEW_OK) {
    error = std::string("cannot load the OpenGL entry points: ") +
            reinterpret_cast<const char*>(glewGetErrorString(glew));
    return false;
  }
  glGetError();  // the loader may leave an error behind
  // Takes in the size and expose events the new window caused, and in a scripted session the
  // events of the first frame, before the caller asks for anything.
  pump();
  return true;
}

// --- window ------------------------------------------------------------------

SDL_Window* platform::sdl_window() const { return impl_->window; }

void platform::set_title(const std::string& title) {
  title_ = title;
  if (impl_->window) SDL_SetWindowTitle(impl_->window, title.c_str());
}

// The position and size of the drawing area without the frame. A missing or minimised window gives
// a default rectangle, so callers have to be ready for one that holds no usable size.
int_rect platform::client_rect() {
  int_rect r;
  if (!impl_->window) return r;
  if (minimised()) return r;
  // Pumped before reading, because client_w_ and client_h_ change when a size event is handled.
  pump();
  SDL_GetWindowPosition(impl_->window, &r.x, &r.y);
  r.w = client_w_;
  r.h = client_h_;
  return r;
}

void platform::frame_borders(int& left, int& top, int& right, int& bottom) {
  left = top = right = bottom = 0;
  // SDL's argument order is top, left, bottom, right, unlike this function's own. When the window
  // system can't tell the borders, all four are 0 and the outer rectangle equals the client area.
  if (impl_->window && SDL_GetWindowBordersSize(impl_->window, &top, &left, &bottom, &right) != 0)
    left = top = right = bottom = 0;
}

// SDL reports the client area, so the borders are added around it. A client area at (100, 130) of
// 800 x 600 with borders of 4 left, 30 top, 4 right and 4 bottom gives (96, 100) and 808 x 634.
int_rect platform::window_rect() {
  int_rect r;
  if (!impl_->window) return r;
  int l, t, rt, b;
  frame_borders(l, t, rt, b);
  SDL_GetWindowPosition(impl_->window, &r.x, &r.y);
  SDL_GetWindowSize(impl_->window, &r.w, &r.h);
  r.x -= l;
  r.y -= t;
  r.w += l + rt;
  r.h += t + b;
  return r;
}

void platform::set_bordered(bool caption) {
  SDL_SetWindowBordered(impl_->window, caption ? SDL_TRUE : SDL_FALSE);
}

void platform::set_resizable(bool resizable) {
  SDL_SetWindowResizable(impl_->window, resizable ? SDL_TRUE : SDL_FALSE);
}

void platform::set_maximised(bool maximised) {
  if (maximised) SDL_MaximizeWindow(impl_->window);
  else SDL_RestoreWindow(impl_->window);
}

// The reverse of window_rect(): takes an outer rectangle and gives SDL the client area inside it.
// With the same borders, (96, 100) and 808 x 634 become position (100, 130) and size 800 x 600.
// Sizes are held to at least 1, since a small outer size minus the borders could reach zero or
// less.
void platform::place_window(int x, int y, int w, int h) {
  int l, t, r, b;
  frame_borders(l, t, r, b);
  SDL_SetWindowPosition(impl_->window, x + l, y + t);
  SDL_SetWindowSize(impl_->window, std::max(1, w - l - r), std::max(1, h - t - b));
  pump();
}

// Takes the rectangle as it is, with no border correction, so it suits a window whose frame has
// been switched off.
void platform::place_borderless(int x, int y, int w, int h) {
  SDL_SetWindowPosition(impl_->window, x, y);
  SDL_SetWindowSize(impl_->window, std::max(1, w), std::max(1, h));
  pump();
}

void platform::set_client_size(int w, int h) {
  SDL_SetWindowSize(impl_->window, std::max(1, w), std::max(1, h));
  pump();
}

// Measures the first display, whichever one the window is on, and falls back to 1280 x 720 so the
// caller gets a usable size either way.
void platform::desktop_size(int& w, int& h) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    w = mode.w;
    h = mode.h;
  } else {
    w = 1280;
    h = 720;
  }
}

// The first display's area less what the desktop reserves for panels and docks. Unlike
// desktop_size() it has no made-up fallback: 0 x 0 means the area is unknown.
void platform::usable_size(int& w, int& h) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) == 0) {
    w = r.w;
    h = r.h;
  } else {
    w = h = 0;
  }
}

// The settings apply to the whole process. With a C library other than glibc the function does
// nothing.
void return_large_blocks_when_freed() {
#ifdef __GLIBC__
  // Blocks of 1 MiB and more get pages of their own, returned when freed. A
  // fixed threshold also keeps the library from raising it after the first
  // such block is freed, which is what let later ones stay in the heap; the
  // heap's own top is kept (up to 64 MiB) rather than handed back and faulted
  // in again frame after frame.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// Uses a short-lived display connection of its own, so it works without the window. An empty
// result means either that no X server was reached or that it holds no resource text.
std::string x_resource_text() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return "";
  const char* text = XResourceManagerString(d);
  // Copied before the connection is closed, because the text belongs to the Display and is freed
  // with it.
  std::string out = text ? text : "";
  XCloseDisplay(d);
  return out;
}

bool platform::minimised() {
  return impl_->window && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED);
}

// Pixels are read as bytes in the order R, G, B, A, whatever the machine's byte order, with rows
// of w * 4 bytes and no padding. The surface borrows the caller's memory rather than copying it,
// and SDL_FreeSurface() leaves that memory alone.
void platform::set_icon_from_rgba(const uint32_t* pixels, int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), w, h, 32,
                                                      w * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  SDL_SetWindowIcon(impl_->window, s);
  SDL_FreeSurface(s);
}

void platform::hide_cursor() { SDL_ShowCursor(SDL_DISABLE); }

// --- input -------------------------------------------------------------------

void platform::record(const script_event& e) {
  if (record_) record_ << format_event(e) << '\n';
}

void platform::record_pen(const pen_sample& s) {
  // A scripted session's pen events are recorded by deliver_script_events() already; recording the
  // samples here as well would write them twice.
  if (scripted_ || !record_ || !s.valid) return;
  script_event e;
  e.frame = frame_;
  e.kind = script_event::pen;
  e.pressure = s.pressure;
  // A pen event has no fields for tilt, so x and y carry it and value carries the eraser flag.
  // deliver_script_events() unpacks them in the same way.
  e.x = s.tilt_x;
  e.y = s.tilt_y;
  e.value = s.eraser ? 1 : 0;
  record(e);
}

void platform::deliver_script_events() {
  // pump() runs many times in a frame, once per input query. This guard hands out a frame's events
  // at the first of those calls, so the input doesn't change halfway through a scripted frame.
  if (delivered_frame_ >= frame_) return;
  delivered_frame_ = frame_;
  // Events have to be in frame order, because the loop stops at the first one that is not due yet.
  // The comparison is <=, so an event whose frame has already passed is still delivered, late,
  // rather than lost.
  for (; next_event_ < script_.size() && script_[next_event_].frame <= frame_; ++next_event_) {
    const script_event& e = script_[next_event_];
    if (e.kind == script_event::screenshot) {
      // Not input: it changes nothing the frame draws, and is not recorded.
      shots_due_.push_back(e.path);
      continue;
    }
    if (e.kind == script_event::move) activity_.pointer = true;
    else activity_.input = true;
    switch (e.kind) {
      case script_event::move: input_.move(e.x, e.y); break;
      case script_event::down: input_.button_down(e.value); break;
      case script_event::up: input_.button_up(e.value); break;
      case script_event::wheel: input_.scroll(e.value); break;
      case script_event::keydown: input_.press(e.value); break;
      case script_event::keyup: input_.release(e.value); break;
      case script_event::answer: answers_.push_back(e.value != 0); break;
      case script_event::file: files_.push_back(e.path); break;
      case script_event::drop: drops_.push_back(e.path); break;
      case script_event::pen: pen_ = {true, e.pressure, e.x, e.y, e.value != 0}; break;
      case script_event::screenshot: break;
    }
    script_event now = e;
    // Recorded under the frame in which it took effect, which may be later than the one the script
    // named: an event for frame 5 delivered in frame 7 is written as 7.
    now.frame = frame_;
    record(now);
  }
}

static int button_index(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return input_state::left;
    case SDL_BUTTON_RIGHT: return input_state::right;
    case SDL_BUTTON_MIDDLE: return input_state::middle;
    default: return -1;
  }
}

// Empties SDL's queue. A scripted session still needs this: window events keep the size and the
// redraw flag up to date, while keys, pointer, drops and close requests from the desktop are
// thrown away.
void platform::handle_system_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // SDL can send both events for one click on the close button. They set the same flag, so the
    // program sees one request.
    if (ev.type == SDL_QUIT ||
        (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE)) {
      if (!scripted_) {
        input_.close_requested = true;
        activity_.input = true;
      }
      continue;
    }
    if (ev.type == SDL_WINDOWEVENT) {
      // The window system may have lost the picture (exposed, shown, restored)
      // or changed the size: the window is drawn again.
      activity_.window = true;
      if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        client_w_ = ev.window.data1;
        client_h_ = ev.window.data2;
      }
      continue;
    }
    if ((ev.type == SDL_DROPFILE && scripted_) || ev.type == SDL_DROPTEXT) {
      SDL_free(ev.drop.file);  // dropped text is not taken; SDL gives it to us to free
      continue;
    }
    if (scripted_) continue;  // a scripted session owns the input
    script_event e;
    e.frame = frame_;
    switch (ev.type) {
      case SDL_KEYDOWN:
        // SDL's scancodes have the same numbering as the key constants, so no translation is
        // needed. SDL also sends SDL_KEYDOWN for auto-repeat, so a key held long enough keeps
        // adding hits.
        input_.press(ev.key.keysym.scancode);
        e.kind = script_event::keydown;
        e.value = ev.key.keysym.scancode;
        break;
      case SDL_KEYUP:
        input_.release(ev.key.keysym.scancode);
        e.kind = script_event::keyup;
        e.value = ev.key.keysym.scancode;
        break;
      case SDL_MOUSEMOTION:
        input_.move(float(ev.motion.x), float(ev.motion.y));
        e.kind = script_event::move;
        e.x = float(ev.motion.x);
        e.y = float(ev.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int b = button_index(ev.button.button);
        // Side buttons and other extras have no place in input_state and are dropped without being
        // recorded.
        if (b < 0) continue;
        // Moves the pointer to where the click happened before the button changes, so a reader of
        // the new button state sees the matching position.
        input_.move(float(ev.button.x), float(ev.button.y));
        if (ev.type == SDL_MOUSEBUTTONDOWN) input_.button_down(b);
        else input_.button_up(b);
        e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? script_event::down : script_event::up;
        e.value = b;
        break;
      }
      case SDL_DROPFILE: {
        if (!ev.drop.file) continue;
        e.kind = script_event::drop;
        // The path is copied first, because the string SDL hands over has to be released with
        // SDL_free().
        e.path = ev.drop.file;
        SDL_free(ev.drop.file);
        drops_.push_back(e.path);
        break;
      }
      case SDL_MOUSEWHEEL: {
        // With a flipped ("natural") wheel SDL reports the opposite sign, so it is turned back: y
        // = -1 flipped counts as 1. A purely horizontal scroll has y = 0 and is skipped below.
        int n = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
        if (!n) continue;
        input_.scroll(n);
        e.kind = script_event::wheel;
        e.value = n;
        break;
      }
      default:
        continue;
    }
    // Pointer motion is flagged apart from other input, so the caller can treat a frame in which
    // the pointer merely moved differently.
    if (e.kind == script_event::move) activity_.pointer = true;
    else activity_.input = true;
    record(e);
  }
}

// Hands out one path per call, oldest first; a drop of several files takes several calls. When it
// returns false, path is left as it was.
bool platform::take_dropped_file(std::string& path) {
  if (drops_.empty()) return false;
  path = drops_.front();
  drops_.pop_front();
  return true;
}

// Reading clears the flags, so the result covers what happened since the previous call. A second
// reader would miss what the first one took.
input_activity platform::take_activity() {
  const input_activity a = activity_;
  activity_ = input_activity{};
  return a;
}

void platform::wait_for_events(int timeout_ms) {
  // A scripted session gets its input from the script and must not stall waiting for the desktop.
  if (scripted_ || !impl_->sdl_ready) return;
  // The event stays queued for the next frame's polling.
  SDL_WaitEventTimeout(nullptr, timeout_ms);
}

void platform::pump() {
  if (!impl_->sdl_ready) return;
  // Script events go in first; the desktop's queue is then emptied in both kinds of session, which
  // also keeps the window responsive.
  if (scripted_) deliver_script_events();
  handle_system_events();
}

// The query uses up the hits: asked twice in a frame, the second call returns just what arrived in
// between. key_down() can be asked repeatedly without such an effect.
int platform::key_hit(int k) {
  pump();
  return input_.take_hits(k);
}

bool platform::key_down(int k) {
  pump();
  return input_.is_down(k);
}

float platform::mouse_x() {
  pump();
  return input_.mouse_x;
}

float platform::mouse_y() {
  pump();
  return input_.mouse_y;
}

// b has to be 0, 1 or 2, since it indexes the three buttons directly.
bool platform::button(int b) {
  pump();
  return input_.buttons[b];
}

// A running position, not the movement since the last call: notches add up until discard_mouse()
// resets it, so two reads have to be compared to find the movement.
int platform::wheel() {
  pump();
  return input_.wheel;
}

bool platform::take_close_request() {
  pump();
  return input_.take_close_request();
}

void platform::discard_keys() {
  // Pumped first so that events still waiting in the queue are discarded too, instead of turning
  // up as fresh input at the next query.
  pump();
  input_.discard_keys();
  // Live input: the modifiers are what the keyboard holds now, whatever events
  // were lost while a dialog had the focus. A scripted session keeps the
  // modifiers its script holds.
  if (scripted_ || !impl_->sdl_ready) return;
  const SDL_Keymod m = SDL_GetModState();
  const struct {
    int k;
    int mod;
  } mods[] = {{key::left_shift, KMOD_LSHIFT}, {key::right_shift, KMOD_RSHIFT},
              {key::left_ctrl, KMOD_LCTRL},   {key::right_ctrl, KMOD_RCTRL},
              {key::left_alt, KMOD_LALT},     {key::right_alt, KMOD_RALT}};
  for (const auto& e : mods) input_.down[e.k] = (m & e.mod) != 0;
}

void platform::discard_mouse() {
  pump();
  input_.discard_mouse();
}

// --- prompts, dialogs, browser ---------------------------------------------------

bool platform::confirm(const std::string& caption, const std::string& question,
                       question_kind kind) {
  bool ok = false;
  if (scripted_) {
    pump();
    // The answer has to be queued by the time the question is asked. With none left the script
    // gets Cancel and a message, rather than a box nobody would answer.
    if (answers_.empty()) {
      std::cerr << "tempa: no answer queued for \"" << question << "\": Cancel\n";
      return false;
    }
    ok = answers_.front();
    answers_.pop_front();
    return ok;
  }
  unsigned long parent = 0;
  SDL_SysWMinfo wm;
  // SDL_GetWindowWMInfo() requires the version to be filled in beforehand and fails otherwise.
  // Under a window system other than X11 parent stays 0 and the box has no owner window.
  SDL_VERSION(&wm.version);
  if (impl_->window && SDL_GetWindowWMInfo(impl_->window, &wm) && wm.subsystem == SDL_SYSWM_X11)
    parent = static_cast<unsigned long>(wm.info.x11.window);
  const prompt_way gtk_box = [parent](const std::string& caption, const std::string& q) {
    return native_confirm(caption, q, parent);
  };
  const prompt_way sdl_box = [this](const std::string& caption, const std::string& q) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
    };
    SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, impl_->window, caption.c_str(),
                              q.c_str(), 2, buttons, nullptr};
    int pressed = -1;
    // -1 means the box could not be shown, the same meaning as in native_confirm(). A box closed
    // without a button leaves pressed at -1 but returns 0, which counts as Cancel.
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
    return pressed == 1 ? 1 : 0;
  };
  ok = ask_ok_cancel(caption, question, kind, {gtk_box, sdl_box}, std::cerr);
  // The keyboard belongs to the painting again.
  if (impl_->window) {
    SDL_RaiseWindow(impl_->window);
    SDL_SetWindowInputFocus(impl_->window);
  }
  // Records the live answer so that a replay can queue it for the same question. Scripted answers
  // return earlier and were recorded when they were delivered.
  script_event e;
  e.frame = frame_;
  e.kind = script_event::answer;
  e.value = ok;
  record(e);
  return ok;
}

std::string platform::file_dialog(const std::string& title, const std::string& filters, bool save,
                                  const std::string& initial_path) {
  std::string path;
  if (scripted_) {
    pump();
    if (files_.empty()) {
      std::cerr << "tempa: no file queued for the dialog \"" << title << "\": Cancel\n";
      return "";
    }
    path = files_.front();
    files_.pop_front();
    return path;
  }
  path = native_file_dialog(title, filters, save, initial_path);
  script_event e;
  e.frame = frame_;
  // A cancelled dialog is recorded as well, with an empty path. Answers are taken in order, so
  // each dialog has to have its own entry.
  e.kind = script_event::file;
  e.path = path;
  record(e);
  return path;
}

void platform::open_url(const std::string& url) {
  if (scripted_) {
    std::cerr << "tempa: not opening " << url << " in a scripted session\n";
    return;
  }
  SDL_OpenURL(url.c_str());  // starts the desktop's opener directly, no shell
}

// --- presentation ----------------------------------------------------------------

std::vector<uint8_t> platform::read_window_rgb(int& w, int& h) {
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  std::vector<uint8_t> rows(size_t(w) * h * 3);
  std::vector<uint8_t> flipped(rows.size());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glReadBuffer(GL_BACK);
  // Rows are stored without padding. At the default alignment of 4, a row of 5 pixels would take
  // 16 bytes instead of 15 and the picture would no longer fit the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL returns the bottom row first and image files want the top row first. With h = 3, output
  // row 0 comes from row 2, row 1 stays and row 2 comes from row 0.
  for (int y = 0; y < h; ++y)
    std::copy_n(&rows[size_t(h - 1 - y) * w * 3], size_t(w) * 3, &flipped[size_t(y) * w * 3]);
  return flipped;
}

// Swaps without ending the frame: frame_ stays, so no further script events fall due and no
// screenshot is written.
void platform::present_extra() { SDL_GL_SwapWindow(impl_->window); }

// Writes the picture kept last under each path due. A failure is reported and the path dropped
// with the rest, so it isn't tried again.
void platform::write_due_screenshots() {
  for (const std::string& path : shots_due_)
    if (last_frame_rgb_.empty() || !write_png_rgb8(path, last_w_, last_h_, last_frame_rgb_))
      std::fprintf(stderr, "tempa: cannot write %s\n", path.c_str());
  shots_due_.clear();
}

// Ends a frame that drew nothing: the same bookkeeping as present() but no read-back and no swap.
// A screenshot due now shows the last presented picture, which is still the one on screen.
bool platform::skip_present() {
  const bool last = scripted_ && frame_ >= last_frame_;
  write_due_screenshots();
  keep_next_frame_ = false;
  ++frame_;
  if (record_) record_.flush();
  return !last;
}

bool platform::present() {
  // Decided before frame_ is advanced; tested afterwards, the session would end one frame early.
  bool last = scripted_ && frame_ >= last_frame_;
  // Every presented frame is kept: a frame that draws nothing leaves the
  // picture of the last one on screen, and that is what the screenshot shows.
  if (keep_frames_) last_frame_rgb_ = read_window_rgb(last_w_, last_h_);
  write_due_screenshots();
  keep_next_frame_ = false;
  SDL_GL_SwapWindow(impl_->window);
  ++frame_;
  // Flushed once per frame, so that if the program dies later the recording holds the session up
  // to the last finished frame.
  if (record_) record_.flush();
  return !last;
}
