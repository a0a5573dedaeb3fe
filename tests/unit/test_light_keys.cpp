/*
 * Holds arrow and page keys on a small scene for some frames and checks which light, fluidity and
 * layer settings move, how far, and where they stop. Each table row gives an optional preparation,
 * the held keys, the modifier bits, a frame count and a check. The loop at the end builds a scene
 * per row, prepares it, calls apply_arrow_keys once a frame through hold and runs the check. The
 * expected values are therefore the starting values after that many steps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/frame_state.h"
#include "app/light_keys.h"

namespace {

// Two layers without images (the arrow keys touch only their settings); the top
// one is active.
struct scene {
  light_state light;
  float fluidity = 0.5f;
  layer_stack layers;
  scene() {
    for (int i = 0; i < 2; ++i) {
      layers.layer_list.push_back(std::make_unique<layer>());
      // The raw pointer refers to the heap object that the unique_ptr owns, so it stays valid when
      // the vector grows. The last pass leaves index 1 active; index 0 serves as the inactive
      // layer.
      layers.active_layer = layers.layer_list.back().get();
    }
  }
  layer& active() { return *layers.active_layer; }
  layer& other() { return *layers.layer_list[0]; }
  // No time is passed in, so the number of calls alone sets the distance: 3 frames at 0.05 move
  // fluidity by 0.15.
  void hold(const held_arrows& k, uint8_t mods, int frames) {
    for (int i = 0; i < frames; ++i) apply_arrow_keys(k, mods, light, fluidity, layers);
  }
};

held_arrows keys(bool left, bool right, bool up, bool down, bool pgup = false, bool pgdn = false) {
  held_arrows k;
  k.left = left;
  k.right = right;
  k.up = up;
  k.down = down;
  k.page_up = pgup;
  k.page_down = pgdn;
  return k;
}

constexpr uint8_t none = 0, shift = modifier::shift, ctrl = modifier::ctrl, alt = modifier::alt;

struct row {
  const char* what;
  std::function<void(scene&)> setup;
  held_arrows k;
  uint8_t mods;
  int frames;
  std::function<void(scene&)> check;
};

}  // namespace

TEST(arrow_keys, each_modifier_group_edits_its_own_settings) {
  const row rows[] = {
      {"Shift moves the light and leaves fluidity and bump alone", nullptr,
       keys(true, false, true, false, true), shift, 3,
       [](scene& s) {
         // Three frames of 0.01 in the first two coordinates, but of 0.05 in the third: 1.5 + 3 *
         // 0.05 = 1.65.
         EXPECT_NEAR(s.light.light_pos[0], 0.5f - 0.03f, 1e-5f);
         EXPECT_NEAR(s.light.light_pos[1], 1.1f + 0.03f, 1e-5f);
         EXPECT_NEAR(s.light.light_pos[2], 1.5f + 0.15f, 1e-5f);
         EXPECT_EQ(s.fluidity, 0.5f);
         EXPECT_EQ(s.active().bump, 0.5f);
       }},
      {"Shift Right, Down and PgDn move the other way without limits", nullptr,
       keys(false, true, false, true, false, true), shift, 40,
       [](scene& s) {
         EXPECT_NEAR(s.light.light_pos[0], 0.9f, 1e-4f);
         EXPECT_NEAR(s.light.light_pos[1], 0.7f, 1e-4f);
         // 1.5 - 40 * 0.05 = -0.5: the position passes through zero without being held there.
         EXPECT_NEAR(s.light.light_pos[2], -0.5f, 1e-4f);
       }},
      {"Right lowers fluidity by 0.05 a frame", nullptr, keys(false, true, false, false), none, 3,
       [](scene& s) { EXPECT_NEAR(s.fluidity, 0.35f, 1e-5f); }},
      {"Right stops fluidity at 0", nullptr, keys(false, true, false, false), none, 30,
       [](scene& s) { EXPECT_EQ(s.fluidity, 0.0f); }},
      {"Left stops fluidity at 1", nullptr, keys(true, false, false, false), none, 30,
       [](scene& s) { EXPECT_EQ(s.fluidity, 1.0f); }},
      {"Alt+Shift acts like a plain arrow", nullptr, keys(true, false, true, false), alt | shift, 2,
       [](scene& s) {
         EXPECT_NEAR(s.fluidity, 0.6f, 1e-5f);
         EXPECT_NEAR(s.active().bump, 0.48f, 1e-5f);
         EXPECT_EQ(s.light.light_pos[0], 0.5f);
       }},
      {"Down raises the active bump and stops at 1", nullptr, keys(false, false, false, true), alt,
       80,
       [](scene& s) {
         // From 0.5, 80 steps of 0.01 would reach 1.3. Clamping yields the bound itself, so an
         // exact comparison works.
         EXPECT_EQ(s.active().bump, 1.0f);
         EXPECT_EQ(s.other().bump, 0.5f);
       }},
      {"PgUp alone does nothing", nullptr, keys(false, false, false, false, true), none, 5,
       [](scene& s) {
         EXPECT_EQ(s.fluidity, 0.5f);
         EXPECT_EQ(s.active().metallic, 0.0f);
         EXPECT_EQ(s.light.light_pos[2], 1.5f);
       }},
      {"Ctrl+Left stops diffusion at 0.01", nullptr, keys(true, false, false, false), ctrl, 30,
       [](scene& s) {
         EXPECT_EQ(s.active().diffusion, 0.01f);
         EXPECT_EQ(s.other().diffusion, 0.1f);
       }},
      {"Ctrl+PgUp stops metallic at 1", nullptr, keys(false, false, false, false, true), ctrl, 150,
       [](scene& s) { EXPECT_EQ(s.active().metallic, 1.0f); }},
      {"Ctrl+Up raises glossiness without limit", nullptr, keys(false, false, true, false), ctrl,
       200, [](scene& s) { EXPECT_NEAR(s.active().glossiness, 2.5f, 1e-3f); }},
      {"Ctrl clamps a bump set out of range", [](scene& s) { s.active().bump = 3; },
       keys(false, false, false, false), ctrl, 1,
       [](scene& s) { EXPECT_EQ(s.active().bump, 1.0f); }},
      {"Ctrl+Shift scales every layer", nullptr, keys(false, true, true, false, true), ctrl | shift,
       2,
       [](scene& s) {
         for (layer* l : {&s.active(), &s.other()}) {
           // With Ctrl and Shift the step is a factor of 1.01 a frame instead of a sum, so two
           // frames take 0.1 to 0.10201, on the inactive layer too.
           EXPECT_NEAR(l->diffusion, 0.1f * 1.01f * 1.01f, 1e-6f);
           EXPECT_NEAR(l->glossiness, 0.5f * 1.01f * 1.01f, 1e-6f);
           EXPECT_EQ(l->metallic, 0.0f);  // scaling nothing leaves nothing
         }
         EXPECT_EQ(s.fluidity, 0.5f);
       }},
      {"Ctrl+Shift+Left stops diffusion at 0.01", nullptr, keys(true, false, false, false),
       ctrl | shift, 400, [](scene& s) { EXPECT_EQ(s.other().diffusion, 0.01f); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    scene s;
    // Rows without a preparation hold nullptr, and calling an empty std::function throws.
    if (r.setup) r.setup(s);
    s.hold(r.k, r.mods, r.frames);
    r.check(s);
  }
}
