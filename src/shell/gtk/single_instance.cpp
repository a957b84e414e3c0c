// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/gtk/single_instance.h"

#include <gio/gio.h>

#include "support/log.h"

namespace brivanto::shell::gtk {

SingleInstance::SingleInstance(const std::string& appId) {
  app_ = g_application_new(appId.c_str(), G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(app_, "open",
                   G_CALLBACK(+[](GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
                     auto* self = static_cast<SingleInstance*>(data);
                     if (!self->handler_ || count < 1) return;
                     // A file manager hands over local folders; a remote location has no path.
                     char* path = g_file_get_path(files[0]);
                     if (path == nullptr) {
                       log::linef("single instance: a later launch gave a location that is not a local path");
                       self->handler_("");
                       return;
                     }
                     std::string folder = path;
                     g_free(path);
                     self->handler_(folder);
                   }),
                   this);
  g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     auto* self = static_cast<SingleInstance*>(data);
                     if (self->handler_) self->handler_("");
                   }),
                   this);
  // With no session bus GLib registers the application locally, so this
  // launch runs alone; any other failure is said and the launch runs alone.
  GError* error = nullptr;
  if (!g_application_register(app_, nullptr, &error)) {
    log::linef("single instance: {}", error ? error->message : "registration failed");
    g_clear_error(&error);
    return;
  }
  remote_ = g_application_get_is_remote(app_);
}

SingleInstance::~SingleInstance() { g_object_unref(app_); }

Result<void> SingleInstance::handOver(const std::string& folder) {
  if (folder.empty()) {
    g_application_activate(app_);
  } else {
    GFile* file = g_file_new_for_commandline_arg(folder.c_str());
    g_application_open(app_, &file, 1, "");
    g_object_unref(file);
  }
  // The request is queued on the bus connection: send it before this launch ends.
  GDBusConnection* bus = g_application_get_dbus_connection(app_);
  GError* error = nullptr;
  if (bus != nullptr && !g_dbus_connection_flush_sync(bus, nullptr, &error)) {
    std::string message = error ? error->message : "flush failed";
    g_clear_error(&error);
    return fail("hand the folder to the running window: " + message);
  }
  return {};
}

void SingleInstance::onLaunch(std::function<void(const std::string& folder)> handler) {
  handler_ = std::move(handler);
}

}  // namespace brivanto::shell::gtk
