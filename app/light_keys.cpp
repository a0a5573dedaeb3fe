/*
 * Turns the arrow and page keys held in a frame into small steps of the light, surface, bump or
 * fluidity values. arrow_and_page_keys samples the keys into a held_arrows, and apply_arrow_keys
 * picks one group by the modifier mask and applies it. The steps are per frame, so the speed of
 * change follows the frame rate.
 */
#include "app/light_keys.h"

#include <algorithm>

#include "base/frame_state.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace {

void move_light(const held_arrows& k, light_state& light) {
  float* pos = light.light_pos;
  if (k.left) pos[0] -= 0.01f;
  if (k.right) pos[0] += 0.01f;
  if (k.up) pos[1] += 0.01f;
  if (k.down) pos[1] -= 0.01f;
  if (k.page_up) pos[2] += 0.05f;
  if (k.page_down) pos[2] -= 0.05f;
}

void nudge_surface(const held_arrows& k, layer& l) {
  if (k.left) l.diffusion -= 0.01f;
  if (k.right) l.diffusion += 0.01f;
  // The floor keeps diffusion above zero, from where scale_surface could not raise it by
  // multiplying.
  l.diffusion = std::max(l.diffusion, 0.01f);
  if (k.up) l.glossiness += 0.01f;
  if (k.down) l.glossiness -= 0.01f;
  if (k.page_up) l.metallic += 0.01f;
  if (k.page_down) l.metallic -= 0.01f;
  l.metallic = std::clamp(l.metallic, 0.0f, 1.0f);
}

// Steps by ratio, so layers with different values change in proportion: one frame of Up takes a
// glossiness of 0.5 to 0.505 and one of 0.1 to 0.101.
void scale_surface(const held_arrows& k, layer& l) {
  if (k.left) l.diffusion *= 0.99f;
  if (k.right) l.diffusion *= 1.01f;
  l.diffusion = std::max(l.diffusion, 0.01f);
  if (k.up) l.glossiness *= 1.01f;
  if (k.down) l.glossiness *= 0.99f;
  if (k.page_up) l.metallic *= 1.01f;
  if (k.page_down) l.metallic *= 0.99f;
}

}  // namespace

void apply_arrow_keys(const held_arrows& k, uint8_t modifier_keys, light_state& light,
                      float& fluidity, layer_stack& layers) {
  layer* active = layers.active_layer;
  if (modifier_keys == modifier::shift) {
    move_light(k, light);
  } else if (modifier_keys == modifier::ctrl) {
    if (active) nudge_surface(k, *active);
  } else if (modifier_keys == (modifier::ctrl | modifier::shift)) {
    for (auto& l : layers.layer_list) scale_surface(k, *l);
  } else {
    if (k.left) fluidity += 0.05f;
    if (k.right) fluidity -= 0.05f;
    // Fluidity at 0.98 with Left held reaches 1.03 and is cut to 1.
    fluidity = std::clamp(fluidity, 0.0f, 1.0f);
    if (active) {
      if (k.up) active->bump -= 0.01f;
      if (k.down) active->bump += 0.01f;
    }
  }
  if (active) active->bump = std::clamp(active->bump, 0.0f, 1.0f);
}

void arrow_and_page_keys(platform& p, uint8_t modifier_keys, light_state& light, settings& s,
                         layer_stack& layers) {
  held_arrows k;
  k.left = p.key_down(key::left);
  k.right = p.key_down(key::right);
  k.up = p.key_down(key::up);
  k.down = p.key_down(key::down);
  k.page_up = p.key_down(key::page_up);
  k.page_down = p.key_down(key::page_down);
  apply_arrow_keys(k, modifier_keys, light, s.fluidity, layers);
}
