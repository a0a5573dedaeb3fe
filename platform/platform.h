#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/prompt.h"
#include "platform/script.h"

// The program's one window with its OpenGL context, its polled input, and the
// native prompts and dialogs. This is the only part of the program that speaks to
// SDL, GTK and X11. Input comes either from the desktop or, in a scripted
// session, from a script; the rest of the program cannot tell the two apart.

struct int_rect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct platform_options {
  std::string replay_path;      // scripted session to play instead of live input
  std::string record_path;      // write the session's input here
  std::string screenshot_path;  // 8-bit RGB PNG of the last presented frame
  int frames = -1;              // with a replay: run exactly this many frames
  bool hidden = false;          // no visible window (GPU tests)
};

// Pen state delivered by scripted sessions: pressure 0..1 and the tilt along x and
// y in degrees (0 0 upright).
struct pen_sample {
  bool valid = false;
  float pressure = 0, tilt_x = 0, tilt_y = 0;
  bool eraser = false;  // the pen's eraser end
};

// What arrived since the frame loop last asked (take_activity).
struct input_activity {
  bool input = false;    // keys, buttons, wheel, pen, prompt answers, file names, close
  bool pointer = false;  // pointer motion
  bool window = false;   // the window was exposed, resized, shown, restored, ...
};

struct SDL_Window;

// The X server's resource database (what xrdb loaded) as text; empty without an
// X display or resources. Needs no window.
std::string x_resource_text();

// Makes the C library give every large block (an image the software renderer
// keeps in the process, say) back to the system when it is freed, rather than
// keep it in its heap for reuse: without it the resident memory of a long
// session wandered by tens of megabytes as layers and undo images came and
// went. Call first thing in main.
void return_large_blocks_when_freed();

class platform {
 public:
  platform();
  ~platform();
  platform(const platform&) = delete;
  platform& operator=(const platform&) = delete;

  // Takes the options and loads and checks a scripted session before any window exists. Returns false
  // with a message naming the line when the script is malformed or unreadable.
  bool load_script(const platform_options& options, std::string& error);

  // Initialises SDL and opens the window with a compatibility OpenGL context
  // (double-buffered, depth buffer, no alpha, stencil or accumulation buffer,
  // swap interval 1) and loads the extension entry points once.
  bool open_window(const std::string& title, int width, int height, std::string& error);

  // --- window -----------------------------------------------------------
  void set_title(const std::string& title);
  const std::string& title() const { return title_; }
  // Position on the desktop and client size; 0 x 0 when minimised. The size is
  // the one the window system last reported (size events), so it is right only
  // after the window manager has acted on a change.
  int_rect client_rect();
  int_rect window_rect();              // outer rectangle including the frame
  void frame_borders(int& left, int& top, int& right, int& bottom);
  void set_bordered(bool caption);
  void set_resizable(bool resizable);
  void set_maximised(bool maximised);
  void place_window(int x, int y, int w, int h);  // outer rectangle
  // A window without a frame: its client area at (x, y) with size (w, h).
  void place_borderless(int x, int y, int w, int h);
  void set_client_size(int w, int h);
  void desktop_size(int& w, int& h);
  // The part of the desktop a window may take (without panels and docks);
  // 0 x 0 when unknown.
  void usable_size(int& w, int& h);
  bool minimised();
  void set_icon_from_rgba(const uint32_t* pixels, int w, int h);
  void hide_cursor();
  SDL_Window* sdl_window() const;  // null before open_window; for the pen link

  // --- input ------------------------------------------------------------
  // Delivers pending system events (and, in a scripted session, the events of
  // the current frame). Every query below calls it first.
  void pump();
  int key_hit(int k);
  bool key_down(int k);
  float mouse_x();
  float mouse_y();
  bool button(int b);
  int wheel();
  bool take_close_request();
  void discard_keys();
  void discard_mouse();
  pen_sample pen() const { return pen_; }
  // A live pen's new values: written to the recorded session (if any) as a
  // `pen` event of this frame, so that the session replays with the pen.
  // Scripted sessions record their own pen events as they deliver them.
  void record_pen(const pen_sample& s);
  // What arrived since the last call; cleared by the call.
  input_activity take_activity();
  // A button or a non-modifier key is held.
  bool input_held() const { return input_.held(); }

  // --- prompts, dialogs, browser ---------------------------------------------
  // OK/Cancel question in a GTK message box (SDL's as a fall-back) whose caption
  // is `caption`; the main window keeps its own title. True only for OK. When no
  // box can be shown, the question goes to standard error and `kind` answers it:
  // the exit question with OK, a destructive one with Cancel. In a scripted
  // session the next queued answer answers without showing anything (none
  // queued: Cancel).
  bool confirm(const std::string& caption, const std::string& question,
               question_kind kind = question_kind::destructive);
  // Open or save dialog; filters as "Tempa Projects:tpj;All Files:*". Returns the
  // chosen path or an empty string.
  std::string file_dialog(const std::string& title, const std::string& filters, bool save,
                          const std::string& initial_path);
  void open_url(const std::string& url);
  // A file dropped on the window since the last call, oldest first; false
  // when there is none.
  bool take_dropped_file(std::string& path);

  // --- presentation -----------------------------------------------------------
  // Presents the back buffer (vertical sync). Returns false when a scripted
  // session has played its last frame: the program should then end with status 0.
  bool present();
  // The next presented frame is kept for the screenshot even when it is not
  // the last one the script plays (the session may end right after it).
  void keep_next_frame() { keep_next_frame_ = true; }
  // Shows the back buffer at once without ending a frame: for the status plate
  // that must be seen before a blocking file operation.
  void present_extra();
  // Ends a frame that drew nothing: the window keeps the picture it shows. Like
  // present, false when a scripted session has played its last frame.
  bool skip_present();
  // Live input only: sleeps until an event arrives or `timeout_ms` pass. A
  // scripted session never waits, so that it plays one frame per script frame.
  void wait_for_events(int timeout_ms);
  int frame_index() const { return frame_; }
  bool scripted() const { return scripted_; }
  // Reads the window's back buffer as 8-bit RGB rows, top row first.
  std::vector<uint8_t> read_window_rgb(int& w, int& h);
  // The last presented frame as 8-bit RGB rows, top row first; kept only when
  // a screenshot was asked for (on the command line or in the script). Empty until a frame was presented.
  const std::vector<uint8_t>& last_frame_rgb(int& w, int& h) const {
    w = last_w_;
    h = last_h_;
    return last_frame_rgb_;
  }
  const std::string& screenshot_path() const { return screenshot_path_; }

  input_state& input() { return input_; }

 private:
  void deliver_script_events();
  void handle_system_events();
  void record(const script_event& e);
  // Writes the screenshots the script asks for at the end of this frame.
  void write_due_screenshots();

  struct impl;
  std::unique_ptr<impl> impl_;
  std::string title_;
  input_state input_;
  pen_sample pen_;
  bool scripted_ = false;
  bool hidden_ = false;
  int client_w_ = 0, client_h_ = 0;  // from the window's size events
  bool keep_next_frame_ = false;
  input_activity activity_;
  int frame_ = 0;
  int last_frame_ = -1;             // scripted: last frame to run
  size_t next_event_ = 0;
  int delivered_frame_ = -1;
  std::vector<script_event> script_;
  std::deque<bool> answers_;
  std::deque<std::string> files_;
  std::deque<std::string> drops_;
  std::ofstream record_;
  std::string screenshot_path_;
  bool keep_frames_ = false;            // every presented frame is read back
  std::vector<std::string> shots_due_;  // screenshot events of this frame
  std::vector<uint8_t> last_frame_rgb_;
  int last_w_ = 0, last_h_ = 0;
};
