// The window presenter, from the module kemitrax-sdl.so beside the
// program, loaded on first use: a headless run never maps SDL2.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/serial.h"

namespace kx {

// Whether a window can be shown (see SdlPresenter::DisplayAvailable).
// False with a French message in error when the module cannot be loaded.
bool WindowAvailable(std::string& error);

// The window presenter; null with a French message in error when the
// module cannot be loaded.
std::unique_ptr<Presenter> OpenWindow(std::string& error);

// The mouse over the window as a digitising tablet (--comN mouse); null
// with a French message in error when the module cannot be loaded.
std::unique_ptr<SerialLine> OpenMouseTablet(std::string& error);

}  // namespace kx
