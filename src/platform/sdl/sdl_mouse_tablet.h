// The mouse over the SDL window as a digitising tablet (--comN mouse).
#pragma once

#include <memory>

#include "platform/serial.h"

struct SDL_Window;

namespace kx {

// A serial line whose records follow the mouse over the screen picture.
std::unique_ptr<SerialLine> MakeMouseTabletLine();

// Where the presenter last put the screen picture: the window, its output
// size in pixels, the picture's rectangle there and the picture's own size
// (a null window: nothing to point at).
void NoteMousePicture(SDL_Window* window, int out_w, int out_h, int x, int y, int w, int h, int image_w,
                      int image_h);

}  // namespace kx
