// SPDX-License-Identifier: GPL-3.0-or-later
// Linux: the desktop's file manager is asked over the session bus to show the
// item selected (org.freedesktop.FileManager1, which Nautilus, Dolphin, Nemo,
// Caja and Thunar implement); without one, the containing folder is opened.
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "core/desktop/reveal.h"

namespace brivanto::desktop {
namespace {

// Long enough for a file manager started on demand, short enough that a
// hung one does not stall the call.
constexpr int kCallTimeoutMs = 3000;

template <typename T>
struct GObjectFree {
  void operator()(T* p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectFree<T>>;

// The session bus address, without starting a bus when there is none.
std::string sessionBusAddress() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
    std::string socket = std::string(dir) + "/bus";
    struct stat st;
    if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      char* escaped = g_dbus_address_escape_value(socket.c_str());
      std::string address = std::string("unix:path=") + escaped;
      g_free(escaped);
      return address;
    }
  }
  return "";
}

// True when a file manager took the request.
bool showItems(const Context& ctx, const std::string& absPath) {
  std::string address = sessionBusAddress();
  if (address.empty()) return false;
  gchar* uri = g_filename_to_uri(absPath.c_str(), nullptr, nullptr);
  if (!uri) return false;
  std::unique_ptr<gchar, decltype(&g_free)> uriOwner(uri, &g_free);

  GPtr<GCancellable> cancel(g_cancellable_new());
  GCancellable* c = cancel.get();
  Context::CallbackId watch = ctx.onDone([c] { g_cancellable_cancel(c); });

  bool shown = false;
  GDBusConnection* raw = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, c, nullptr);
  if (raw) {
    GPtr<GDBusConnection> conn(raw);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri);
    GVariant* reply = g_dbus_connection_call_sync(
        conn.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, c, nullptr);
    if (reply) {
      shown = true;
      g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(conn.get(), nullptr, nullptr);
  }
  ctx.removeOnDone(watch);
  return shown;
}

std::string containingFolder(const std::string& absPath) {
  std::size_t slash = absPath.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return absPath.substr(0, slash);
}

class fileManager : public FileManager {
 public:
  Result<void> Reveal(const Context& ctx, const std::string& path) override {
    auto abs = revealTarget(path);
    if (!abs) return fail(abs.error());
    if (showItems(ctx, *abs)) return {};
    return run(ctx, "xdg-open", {containingFolder(*abs)});
  }
};

}  // namespace

std::unique_ptr<FileManager> newFileManager() {
  return std::make_unique<fileManager>();
}

}  // namespace brivanto::desktop
