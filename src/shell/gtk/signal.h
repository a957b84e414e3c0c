// SPDX-License-Identifier: GPL-3.0-or-later
// Connects a C++ callable to a GObject signal; the callable lives as long as
// the connection.
#pragma once

#include <glib-object.h>

#include <functional>
#include <utility>

namespace brivanto::shell::gtk {

// For signals whose handler returns nothing and whose arguments are not needed.
inline void onSignal(gpointer instance, const char* signal, std::function<void()> fn) {
  using Fn = std::function<void()>;
  g_signal_connect_data(
      instance, signal, G_CALLBACK(+[](gpointer, gpointer data) { (*static_cast<Fn*>(data))(); }),
      new Fn(std::move(fn)), [](gpointer data, GClosure*) { delete static_cast<Fn*>(data); },
      GConnectFlags(0));
}

}  // namespace brivanto::shell::gtk
