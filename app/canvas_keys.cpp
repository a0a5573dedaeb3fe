/*
 * Turns keys, the crop setting and the pointer into canvas changes: a crop, a double or half size,
 * or a new canvas. Each change goes through a call that can refuse the size; a refusal is passed
 * to the report callback, and the layer gadgets are synced either way. Crop mode is described by
 * both crop_state and menu_crop, so the two are handed to start_crop and end_crop together.
 */
#include "app/canvas_keys.h"

#include "app/window.h"
#include "canvas/crop_edit.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace {

void rebind_layer_gadgets(canvas_command_context& ctx) {
  sync_layer_settings(ctx.gadgets, *ctx.parts.layers.active_layer);
}

void refused(canvas_command_context& ctx, const canvas_refusal& error) {
  if (ctx.report) ctx.report(error);
}

void apply_crop(canvas_command_context& ctx) {
  // Taken before end_crop, which is given the same crop state to change. Crop mode is over even
  // when the new size is then refused.
  const crop_resize r = crop_geometry(ctx.crop, ctx.parts.view);
  end_crop(ctx.crop, ctx.set.menu_crop);
  canvas_refusal error;
  if (!resize_canvas(ctx.parts, float(r.w), float(r.h), r.off_x, r.off_y, r.sim_downscale, error))
    refused(ctx, error);
  rebind_layer_gadgets(ctx);
}

// Double (factor 2) or half (factor 0.5) size, every layer scaled.
void scale_by(canvas_command_context& ctx, bool twice) {
  if (ctx.set.menu_crop != 0) end_crop(ctx.crop, ctx.set.menu_crop);
  const canvas_size& c = ctx.parts.canvas;
  // The factor 2.0 makes the product a double, so a huge side reaches the size check without
  // overflowing.
  const double w = twice ? 2.0 * c.canvas_width : c.canvas_width / 2;
  const double h = twice ? 2.0 * c.canvas_height : c.canvas_height / 2;
  // A doubled side beyond the range of int is refused by the size check.
  const int downscale = w < 1e9 ? downscale_for_width(int(w)) : 1;
  canvas_refusal error;
  if (scale_canvas(ctx.parts, float(w), float(h), downscale, error))
    show_new_canvas(ctx.plat, ctx.parts.view, ctx.parts.canvas);
  else
    refused(ctx, error);
  rebind_layer_gadgets(ctx);
}

}  // namespace

// The order matters: the client size is read once the window has been fitted, and the centring
// then works from the view that holds it.
void show_new_canvas(platform& p, view_state& v, const canvas_size& c) {
  fit_window(p, c);
  read_client_size(p, v);
  center_view_zoom1(v, c);
}

void canvas_size_keys(canvas_command_context& ctx, uint8_t modifier_keys) {
  const bool f2 = ctx.plat.key_hit(key::f2) > 0;
  crop_state& crop = ctx.crop;
  if (!f2 && crop.crop_request == 0) return;
  if (crop.crop_request == 1) end_crop(crop, ctx.set.menu_crop);  // cancel
  const bool ctrl = (modifier_keys & modifier::ctrl) != 0;
  const bool shift = (modifier_keys & modifier::shift) != 0;
  // Shift must be the only modifier here: Ctrl+Shift+F2 fails the comparison and reaches the next
  // branch, where !shift is false and the canvas is halved. A request of 2 comes this way whatever
  // keys are held.
  if ((f2 && modifier_keys == modifier::shift) || crop.crop_request == 2) {
    if (ctx.set.menu_crop != 0)
      apply_crop(ctx);
    else
      start_crop(crop, ctx.set.menu_crop, ctx.parts.view);
  } else if (f2 && ctrl) {
    // A crop request arrives with a click, never with F2: only the key resizes.
    scale_by(ctx, !shift);
  } else if (ctx.set.menu_crop != 0) {
    end_crop(crop, ctx.set.menu_crop);
  }
  // Cleared on every path past the early return, so that one click acts once.
  crop.crop_request = 0;
}

void follow_crop_setting(canvas_command_context& ctx) {
  crop_state& crop = ctx.crop;
  const uint8_t m = ctx.set.menu_crop;
  if (!crop.active && m != 0) {
    start_crop(crop, ctx.set.menu_crop, ctx.parts.view);
  } else if (crop.active && (m == 0 || m > 2)) {
    // The button flips the setting's lowest bit: 1 -> 0, and 2 (pointer outside
    // the rectangle) -> 3. Both mean the button ended crop mode.
    ctx.set.menu_crop = 1;
    // The setting is 1 by now whether the button left 0 or 3, so end_crop is handed the same value
    // in both cases.
    apply_crop(ctx);
  }
}

void cancel_crop(canvas_command_context& ctx) {
  // Either sign is enough, because the setting and crop.active can disagree until
  // follow_crop_setting has run.
  if (ctx.set.menu_crop != 0 || ctx.crop.active) end_crop(ctx.crop, ctx.set.menu_crop);
}

void crop_pointer(canvas_command_context& ctx, frame_state& f) {
  // Comes first so that a button press starts or applies the crop before the pointer is mapped
  // through the view and edits the rectangle.
  follow_crop_setting(ctx);
  const view_state& v = ctx.parts.view;
  crop_frame(ctx.crop, ctx.set.menu_crop, f, unrotated_pointer(f.mouse_x, f.mouse_y, v), v);
}

void new_project_and_defaults(canvas_command_context& ctx, defaults_targets& defaults) {
  platform& p = ctx.plat;
  if (p.confirm("New Project...", "Clear project?")) {
    if (ctx.set.menu_crop != 0) end_crop(ctx.crop, ctx.set.menu_crop);
    const canvas_size& c = ctx.parts.canvas;
    canvas_refusal error;
    if (create_canvas(ctx.parts, float(c.canvas_width), float(c.canvas_height), 0, error))
      show_new_canvas(p, ctx.parts.view, ctx.parts.canvas);
    else
      refused(ctx, error);
    rebind_layer_gadgets(ctx);
  }
  if (p.confirm("Defaults", "Reset Default Settings?")) reset_defaults(defaults);
  // Runs after both questions, so that keys left over from them do not reach later commands.
  p.discard_keys();
}
