/*
 * Checks how the interface scale is chosen and what it does to the first window. The tests cover
 * three separate steps: picking a scale from the option, the environment and the X resources,
 * parsing the option from the command line, and sizing the window for a given scale and usable
 * area. The steps share no state, so each table row stands by itself.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/ui_scale.h"

TEST(ui_scale, chosen_from_option_then_gdk_scale_then_xft_dpi_then_one) {
  struct row {
    const char* what;
    float option;
    const char* gdk_scale;
    const char* resources;
    float scale;
  };
  // An option of 0 counts as not given, and a null or unusable GDK_SCALE passes the choice on to
  // Xft.dpi. A dpi is divided by 96 and rounded to the nearest quarter: 130 / 96 is about 1.35,
  // which gives 1.25. Results are held between 1 and 4, so 600 dpi gives 4, not 6.25.
  const row rows[] = {
      {"option beats everything", 1.5f, "3", "Xft.dpi:\t192\n", 1.5f},
      {"option of one is kept", 1, "2", "Xft.dpi:\t192\n", 1},
      {"GDK_SCALE beats Xft.dpi", 0, "2", "Xft.dpi:\t144\n", 2},
      {"GDK_SCALE above the range", 0, "6", "", 4},
      {"GDK_SCALE not whole: ignored", 0, "1.5", "Xft.dpi:\t120\n", 1.25f},
      {"GDK_SCALE empty: ignored", 0, "", "Xft.dpi:\t192\n", 2},
      {"GDK_SCALE zero: ignored", 0, "0", "", 1},
      {"Xft.dpi 144", 0, nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5f},
      {"Xft.dpi rounded to a quarter", 0, nullptr, "Xft.dpi: 130\n", 1.25f},
      {"Xft.dpi 168 is 1.75", 0, nullptr, "Xft.dpi:\t168\n", 1.75f},
      {"Xft.dpi below 96", 0, nullptr, "Xft.dpi:\t72\n", 1},
      {"Xft.dpi above the range", 0, nullptr, "Xft.dpi:\t600\n", 4},
      {"other resources only", 0, nullptr, "Xcursor.size:\t48\n*.dpi: 192\n", 1},
      {"Xft.dpi not a number", 0, nullptr, "Xft.dpi:\thigh\n", 1},
      {"nothing", 0, nullptr, "", 1},
  };
  for (const row& r : rows) {
    ui_scale_sources s;
    s.option = r.option;
    s.gdk_scale = r.gdk_scale;
    s.x_resources = r.resources;
    // Exact comparison works because quarter steps have exact float values.
    EXPECT_EQ(choose_ui_scale(s), r.scale) << r.what;
  }
}

TEST(ui_scale, option_takes_quarter_steps_from_one_to_four) {
  const std::pair<const char*, float> good[] = {{"1", 1}, {"1.25", 1.25f}, {"2", 2}, {"3.75", 3.75f},
                                                {"4", 4}, {"1.50", 1.5f}};
  for (const auto& [text, want] : good) {
    command_line cl;
    std::string error;
    EXPECT_TRUE(parse_command_line({"tempa", "--ui-scale", text}, cl, error)) << text << error;
    EXPECT_EQ(cl.ui_scale, want) << text;
  }
  // Out of range, off the quarter grid or not wholly a number: each is refused with an error that
  // names the option.
  for (const char* text : {"0.75", "4.25", "1.3", "two", "", "2x", "nan", "-2"}) {
    command_line cl;
    std::string error;
    EXPECT_FALSE(parse_command_line({"tempa", "--ui-scale", text}, cl, error)) << text;
    EXPECT_NE(error.find("--ui-scale"), std::string::npos) << text;
  }
  command_line cl;
  std::string error;
  // The option needs a value, and it is refused together with --render.
  EXPECT_FALSE(parse_command_line({"tempa", "--ui-scale"}, cl, error));
  EXPECT_FALSE(parse_command_line({"tempa", "--render", "a.tpj", "b.png", "--ui-scale", "2"}, cl,
                                  error));
}

TEST(ui_scale, first_window_is_scaled_canvas_fitted_to_the_usable_area) {
  struct row {
    float scale;
    int usable_w, usable_h;
    int w, h;
  };
  // When the scaled canvas does not fit, the tighter side sets the size and the other follows,
  // rounded down: height 1051 gives 1051 * 1280 / 720 = 1868.4, so 1868.
  const row rows[] = {
      {1, 1912, 1051, 1280, 720},   // fits as it is
      {1.5f, 3832, 2131, 1920, 1080},
      {2, 3832, 2131, 2560, 1440},
      {2, 1912, 1051, 1868, 1051},  // too tall: height-limited, aspect kept
      {2, 1500, 2000, 1500, 843},   // too wide: width-limited
      {1, 1000, 1000, 1000, 562},   // a small screen shrinks even the unscaled window
      {3, 0, 0, 3840, 2160},        // usable area unknown
  };
  for (const row& r : rows) {
    int w = 0, h = 0;
    first_window_size(1280, 720, r.scale, r.usable_w, r.usable_h, w, h);
    EXPECT_EQ(w, r.w) << r.scale << " " << r.usable_w;
    EXPECT_EQ(h, r.h) << r.scale << " " << r.usable_w;
  }
}
