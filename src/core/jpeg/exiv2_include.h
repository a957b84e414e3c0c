// SPDX-License-Identifier: GPL-3.0-or-later
// Exiv2 0.27's headers still name std::auto_ptr; keep that warning out of
// our strict builds.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
