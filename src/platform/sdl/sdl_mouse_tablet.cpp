/*
 * Ties the presenter to a serial line through one shared record: the presenter stores where the
 * picture lies, and the line's sampling callback uses it to turn the current mouse position into
 * picture coordinates.
 */
#include "platform/sdl/sdl_mouse_tablet.h"

#include <SDL.h>

#include "platform/mouse_tablet.h"

namespace kx {
namespace {

// The window is kept by its number: a window that has gone is then found
// missing instead of being used.
struct Picture {
  Uint32 window_id = 0;
  PicturePlace place;
};

Picture& Shown() {
  static Picture picture;
  return picture;
}

bool Sample(MouseSample& s) {
  Picture& p = Shown();
  SDL_Window* window = p.window_id ? SDL_GetWindowFromID(p.window_id) : nullptr;
  if (!window) return false;
  int mx = 0, my = 0;
  const Uint32 buttons = SDL_GetMouseState(&mx, &my);
  // The size is read afresh because mouse positions come in window units while the stored
  // rectangle is in output pixels, and the two can differ.
  SDL_GetWindowSize(window, &p.place.window_w, &p.place.window_h);
  if (!WindowToPicture(p.place, mx, my, s.x, s.y)) return false;
  s.height = p.place.image_h;
  s.left = (buttons & SDL_BUTTON_LMASK) != 0;
  return true;
}

}  // namespace

std::unique_ptr<SerialLine> MakeMouseTabletLine() { return std::make_unique<MouseTabletLine>(Sample); }

void NoteMousePicture(SDL_Window* window, int out_w, int out_h, int x, int y, int w, int h, int image_w,
                      int image_h) {
  Picture& p = Shown();
  p.window_id = window ? SDL_GetWindowID(window) : 0;
  p.place.out_w = out_w;
  p.place.out_h = out_h;
  p.place.x = x;
  p.place.y = y;
  p.place.w = w;
  p.place.h = h;
  p.place.image_w = image_w;
  p.place.image_h = image_h;
}

}  // namespace kx
