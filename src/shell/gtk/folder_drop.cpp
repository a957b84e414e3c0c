// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/gtk/folder_drop.h"

namespace brivanto::shell::gtk {

namespace {

struct DropHandler {
  std::function<void(const std::string&)> open;
};

GdkAtom uriListTarget() {
  return gdk_atom_intern_static_string("text/uri-list");
}

// A drag from another program (a file manager) that offers a URI list. A drag
// started in the page has the web view as its source and stays with it.
bool isFileDrag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uriListTarget()) return true;
  }
  return false;
}

// Returning TRUE from these handlers keeps the signal from the web view's own.
gboolean onMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!isFileDrag(context)) return FALSE;
  // Nothing is copied or moved: offer the least surprising action the source allows.
  GdkDragAction offered = gdk_drag_context_get_actions(context);
  GdkDragAction action = (offered & GDK_ACTION_COPY)   ? GDK_ACTION_COPY
                         : (offered & GDK_ACTION_LINK) ? GDK_ACTION_LINK
                                                       : gdk_drag_context_get_suggested_action(context);
  gdk_drag_status(context, action, time);
  return TRUE;
}

void onLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (isFileDrag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean onDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!isFileDrag(context)) return FALSE;
  gtk_drag_get_data(widget, context, uriListTarget(), time);
  return TRUE;
}

void onData(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
            gpointer user) {
  if (!isFileDrag(context) || gtk_selection_data_get_target(data) != uriListTarget()) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(data)) {
    for (gchar** u = list; *u != nullptr; ++u) uris.emplace_back(*u);
    g_strfreev(list);
  }
  auto path = firstLocalPath(uris);
  gtk_drag_finish(context, path.has_value(), FALSE, time);
  if (path) static_cast<DropHandler*>(user)->open(*path);
}

}  // namespace

std::optional<std::string> firstLocalPath(const std::vector<std::string>& uris) {
  for (const auto& uri : uris) {
    // Only file URIs naming this machine; g_filename_from_uri also refuses
    // an escaped NUL or slash inside a name.
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    bool local = path != nullptr && (host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0 ||
                                     g_ascii_strcasecmp(host, g_get_host_name()) == 0);
    std::string result = local ? path : "";
    g_free(path);
    g_free(host);
    if (local) return result;
  }
  return std::nullopt;
}

void takeFileDrops(GtkWidget* widget, std::function<void(const std::string& path)> open) {
  auto* handler = new DropHandler{std::move(open)};
  g_signal_connect(widget, "drag-motion", G_CALLBACK(onMotion), nullptr);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(onLeave), nullptr);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(onDrop), nullptr);
  g_signal_connect_data(
      widget, "drag-data-received", G_CALLBACK(onData), handler,
      +[](gpointer data, GClosure*) { delete static_cast<DropHandler*>(data); }, GConnectFlags(0));
}

}  // namespace brivanto::shell::gtk
