/*
 * Translates between key numbers and SDL's scancode names; unknown names give 0 and numbers out of
 * range give "".
 */
#include <SDL.h>

#include "platform/keys.h"
#include "platform/script.h"

int key_from_name(const std::string& name) {
  if (name.empty()) return 0;
  SDL_Scancode s = SDL_GetScancodeFromName(name.c_str());
  return s > SDL_SCANCODE_UNKNOWN && s < key::count ? int(s) : 0;
}

std::string key_name(int k) {
  if (k <= 0 || k >= key::count) return "";
  return SDL_GetScancodeName(SDL_Scancode(k));
}
