// The value types live with the titration library, at the bottom of the
// house; the screens reach them by their old name.
#pragma once

#include "titration/types.h"
