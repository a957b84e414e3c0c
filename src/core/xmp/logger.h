// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/log.h"

namespace brivanto::xmp {

// The package's structured logger (threshold info).
const log::Structured& logger();

}  // namespace brivanto::xmp
