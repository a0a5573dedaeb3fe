/*
 * Turns the command line into either one windowless render or an interactive session, and the
 * outcome into the exit status. A render returns its own status before any platform object exists.
 * A session loads its script, seeds the random numbers, configures the application, starts it and
 * runs frames until one returns false. A bad command line or script exits with 2, a failed start
 * or screenshot with 1.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/headless.h"
#include "app/ui_scale.h"
#include "files/png8.h"
#include "paint/random.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  return_large_blocks_when_freed();
  std::vector<std::string> args(argv, argv + argc);
  command_line cl;
  std::string error;
  if (!parse_command_line(args, cl, error)) {
    std::fprintf(stderr, "tempa: %s\n", error.c_str());
    return 2;
  }
  if (cl.render) {
    const int status = render_project(cl.project_path, cl.render_output, cl.render_size, error);
    if (status != render_status::ok) std::fprintf(stderr, "tempa: %s\n", error.c_str());
    return status;
  }
  platform plat;
  if (!plat.load_script(cl.options, error)) {
    std::fprintf(stderr, "tempa: %s\n", error.c_str());
    return 2;
  }
  // A fixed seed gives scripted runs the same random sequence each time.
  if (plat.scripted()) seed_random(1);
  else seed_random_from_clock();

  // Declared after `plat`, so destroyed before it.
  application app(plat);
  app.full_frames_ = cl.full_frames;
  ui_scale_sources scale_from;
  scale_from.option = cl.ui_scale;
  scale_from.gdk_scale = std::getenv("GDK_SCALE");
  // An empty GDK_SCALE counts as unset.
  if (cl.ui_scale <= 0 && !(scale_from.gdk_scale && *scale_from.gdk_scale))
    scale_from.x_resources = x_resource_text();
  app.ui_scale_ = choose_ui_scale(scale_from);
  app.set_autosave_interval(cl.autosave_seconds);
  // Megabytes to bytes: 256 gives 268435456; zero or less keeps the existing budget.
  if (cl.history_memory_mb > 0)
    app.history_.set_budget(uint64_t(cl.history_memory_mb * 1024.0 * 1024.0));
  if (!app.start(cl.project_path, error)) {
    std::fprintf(stderr, "tempa: %s\n", error.c_str());
    return 1;
  }
  while (app.frame()) {
  }
  if (!plat.screenshot_path().empty()) {
    int w = 0, h = 0;
    const std::vector<uint8_t>& rgb = plat.last_frame_rgb(w, h);
    if (!write_png_rgb8(plat.screenshot_path(), w, h, rgb)) {
      std::fprintf(stderr, "tempa: cannot write %s\n", plat.screenshot_path().c_str());
      return 1;
    }
  }
  return 0;
}
