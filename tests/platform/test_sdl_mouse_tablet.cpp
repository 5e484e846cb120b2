// The mouse over the SDL window as a tablet, on SDL's "dummy" video driver:
// the pointer is moved with SDL's own warp, the records read from the line.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "platform/mouse_tablet.h"
#include "platform/render.h"
#include "platform/sdl/sdl_mouse_tablet.h"
#include "platform/sdl/sdl_presenter.h"

namespace kx {
namespace {

std::string Drain(SerialLine& line) {
  std::string got;
  while (line.DataReady() && got.size() < 200) got += static_cast<char>(line.Receive());
  return got;
}

TEST(SdlMouseTablet, ThePointerOverThePictureGivesTabletUnits) {
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  ResetMachine();
  SdlPresenter presenter;
  ASSERT_TRUE(presenter.window_open());
  M().SetPresenter(&presenter);
  NoteMousePicture(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);  // an earlier window's picture forgotten
  auto line = MakeMouseTabletLine();
  EXPECT_EQ(Drain(*line), "");  // nothing shown yet: nothing to point at
  presenter.ScreenChanged(M());
  const RgbImage picture = RenderScreen(M());
  SDL_Window* window = SDL_GetWindowFromID(presenter.window_id());
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  // The text screen is shown at the 4:3 aspect of the graphics screens.
  const int shown_h = M().fb.active ? picture.height : picture.width * 3 / 4;
  const SdlPresenter::Placement at = SdlPresenter::Fit(ww, wh, picture.width, shown_h);

  SDL_WarpMouseInWindow(window, at.x, at.y);  // the picture's top-left pixel
  SDL_PumpEvents();
  MouseSample s{0, 0, picture.height, false};
  EXPECT_EQ(Drain(*line), MouseTabletLine::Record(s));
  presenter.Delay(kMouseRecordMs);
  SDL_WarpMouseInWindow(window, ww - 1, wh - 1);  // past the picture: its last pixel
  SDL_PumpEvents();
  s = MouseSample{picture.width - 1, picture.height - 1, picture.height, false};
  EXPECT_EQ(Drain(*line), MouseTabletLine::Record(s));
  M().SetPresenter(nullptr);
}

}  // namespace
}  // namespace kx
