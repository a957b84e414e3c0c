// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/xmp/logger.h"

namespace brivanto::xmp {

const log::Structured& logger() {
  // Built once, on the first call; C++ makes that initialization thread-safe.
  static const log::Structured instance(log::Level::Info);
  return instance;
}

}  // namespace brivanto::xmp
