// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/gtk/icon.h"

#include <gio/gio.h>

#include <mutex>

extern "C" GResource* brivanto_icon_get_resource(void);
extern "C" void brivanto_icon_register_resource(void);

namespace brivanto::shell::gtk {

GdkPixbuf* loadAppIcon() {
  static std::once_flag registered;
  // The resource bundle is registered once per process, by whichever thread asks first; every
  // later call goes straight to the lookup.
  std::call_once(registered, brivanto_icon_register_resource);
  GBytes* bytes = g_resource_lookup_data(brivanto_icon_get_resource(), "/org/brivanto/icon.png",
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return nullptr;
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // A decoding failure gives nullptr, which is returned as is; the stream and the bytes are
  // released either way, since decoding has finished with them.
  GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return icon;
}

}  // namespace brivanto::shell::gtk
