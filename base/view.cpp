/*
 * Maps between window pixels and canvas pixels. Zoom and pan are turned into an upright canvas
 * rectangle, which pointer lookups read, so the rectangle must be current before a lookup.
 * Rotation is kept apart from it: the GL matrix applies it when drawing, and a pointer is turned
 * back before being compared with the rectangle.
 */
#include "base/view.h"

#include <GL/glew.h>

#include <cmath>

void view_update(view_state& v, const canvas_size& c) {
  v.view_pan = vec2d::Create(v.view_pan_x, v.view_pan_y);
  // The canvas height is unscaled here, so changing zoom alone keeps the top-left corner fixed. A
  // larger view_pan_y moves the canvas up.
  v.view_tl = vec2d::Create(v.view_pan_x, v.screen_height - float(c.canvas_height) - v.view_pan_y);
  v.view_br = vec2d::Create(v.view_tl.x + float(c.canvas_width) * v.view_zoom,
                            v.view_tl.y + float(c.canvas_height) * v.view_zoom);
}

// Leaves view_zoom and view_br alone; a later view_update rebuilds view_br from the zoom.
void view_pan_from_rect(view_state& v, const canvas_size& c) {
  v.view_pan_x = v.view_tl.x;
  v.view_pan_y = v.screen_height - float(c.canvas_height) - v.view_tl.y;
  v.view_pan = vec2d::Create(v.view_pan_x, v.view_pan_y);
}

void center_view(view_state& v, const canvas_size& c) {
  v.view_pan_x = v.screen_width * 0.5f - float(c.canvas_width) * 0.5f * v.view_zoom;
  // Window height 800, canvas height 720, zoom 2: pan 80 - 400 + 720 = 400, so the top is -320,
  // the bottom 1120 and the middle 400.
  v.view_pan_y = (v.screen_height - float(c.canvas_height)) - v.screen_height * 0.5f +
                 float(c.canvas_height) * 0.5f * v.view_zoom;
  view_update(v, c);
}

void center_view_zoom1(view_state& v, const canvas_size& c) {
  v.view_zoom = 1.0f;
  v.view_pan_x = (v.screen_width - float(c.canvas_width)) * 0.5f;
  v.view_pan_y = (v.screen_height - float(c.canvas_height)) * 0.5f;
  view_update(v, c);
}

vec2d unrotated_pointer(float mx, float my, const view_state& v) {
  float dx = mx - v.screen_width / 2, dy = my - v.screen_height / 2;
  // The added 90 makes s the cosine of view_angle and c its negated sine, which gives the inverse
  // rotation.
  float s = sin_deg(v.view_angle + 90), c = cos_deg(v.view_angle + 90);
  return vec2d::Create(v.screen_width / 2 + s * dx - c * dy, v.screen_height / 2 + c * dx + s * dy);
}

vec2d displayed_point(const vec2d& p, const view_state& v) {
  // y points down, so turning by +angle in the usual maths sense is clockwise.
  float s = sin_deg(v.view_angle), c = cos_deg(v.view_angle);
  float dx = p.x - v.view_center.x, dy = p.y - v.view_center.y;
  return vec2d::Create(v.view_center.x + c * dx - s * dy, v.view_center.y + s * dx + c * dy);
}

vec2d canvas_point_under(float pointer_x, float pointer_y, const view_state& v,
                         const canvas_size& c) {
  // Not clamped: a pointer outside the rectangle gives coordinates outside the canvas. The
  // rectangle must not have zero width or height.
  return vec2d::Create((pointer_x - v.view_tl.x) / (v.view_br.x - v.view_tl.x) * float(c.canvas_width),
                       (pointer_y - v.view_tl.y) / (v.view_br.y - v.view_tl.y) * float(c.canvas_height));
}

void set_display_transform(const view_state& v) {
  glLoadIdentity();
  glViewport(0, 0, GLsizei(v.screen_width), GLsizei(v.screen_height));
  glOrtho(0, v.screen_width, v.screen_height, 0, -100, 100);
  // GL applies the last call to vertices first: pivot to origin, rotate, move back.
  glTranslatef(v.view_center.x, v.view_center.y, 0);
  glRotatef(v.view_angle, 0, 0, 1);
  glTranslatef(-v.view_center.x, -v.view_center.y, 0);
}

// Cancels the rotation only while view_angle and view_center are unchanged since
// set_display_transform.
void undo_display_rotation(const view_state& v) {
  glTranslatef(v.view_center.x, v.view_center.y, 0);
  glRotatef(-v.view_angle, 0, 0, 1);
  glTranslatef(-v.view_center.x, -v.view_center.y, 0);
}

void release_view_gestures(view_state& v, frame_state& f) {
  v.drag_anchor[0] = 0;
  v.view_gesture = false;
  // A zoom or rotation drag is over once no button is down, whether or not Alt
  // is still held: a stale zoom drag would skip its start on the next press and
  // throw the canvas off screen.
  v.zoom_gesture = false;
  v.rotate_state = 0;
  f.pointer_state &= ~0x01;
}
