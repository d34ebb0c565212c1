/*
 * Sizes floating messages from the window width: 400 gives 368, 1000 gives 480, 20 gives 0.
 */
#include "ui/shared_views.h"

#include <algorithm>

int SharedViews::snackBarWidth(int windowWidth) { return std::max(0, std::min(480, windowWidth - 32)); }
