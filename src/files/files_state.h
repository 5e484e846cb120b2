// Shared variables of the file menu; part of the one state object.
#pragma once

#include "frame/types.h"

namespace kx {

struct FilesState {
};

}  // namespace kx
