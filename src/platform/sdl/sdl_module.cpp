// Entry points of the window module (kemitrax-sdl.so), looked up by name
// by platform/window.cpp: the program maps SDL2 and its libraries only when
// it opens a window. The module's own references to the rest of the
// program resolve against the executable, which exports its symbols.
#include "platform/sdl/sdl_mouse_tablet.h"
#include "platform/sdl/sdl_presenter.h"

extern "C" {

__attribute__((visibility("default"))) bool kx_window_available() { return kx::SdlPresenter::DisplayAvailable(); }

__attribute__((visibility("default"))) kx::Presenter* kx_window_presenter_new() { return new kx::SdlPresenter(); }

__attribute__((visibility("default"))) kx::SerialLine* kx_mouse_tablet_line_new() {
  return kx::MakeMouseTabletLine().release();
}

}
