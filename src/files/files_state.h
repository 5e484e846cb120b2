// Shared variables of the file menu; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct FilesState {
  // Set when a saved graph is placed: the curves held are then what the files
  // held, with no titration behind them (STRES and ACPT belong to the last
  // sweep), so the printed table takes its rows from the curves themselves.
  bool CHARGE = false;
};

}  // namespace kx
