// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/gtk/folder_chooser.h"

#include <sys/stat.h>

#include <utility>

namespace brivanto::shell::gtk {

namespace {

// The Select button answers with this id first, so its choice can be checked
// before GTK's own handling of an accepting answer: for a typed name that
// does not exist, GTK creates the folder, allowed or not.
constexpr gint kSelect = 1;

// GTK's own translations of its button labels.
const char* gtkText(const char* text) {
  return g_dgettext("gtk30", text);
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string chosenPath(GtkDialog* dialog) {
  std::string path;
  if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
    path = name;
    g_free(name);
  }
  return path;
}

struct Pending {
  bool canCreateFolders;
  std::function<void(std::string)> done;
};

void showMissing(GtkDialog* dialog, const std::string& path) {
  GtkWidget* msg = gtk_message_dialog_new(GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_CLOSE, "The folder “%s” does not exist.", path.c_str());
  gtk_window_set_destroy_with_parent(GTK_WINDOW(msg), TRUE);
  g_signal_connect(msg, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(msg);
}

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (response == kSelect) {
    std::string path = chosenPath(dialog);
    // Where folders may be created, GTK creates a typed one on accepting.
    if (isFolder(path) || (pending->canCreateFolders && !path.empty())) {
      gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
    } else {
      showMissing(dialog, path);
    }
    return;
  }
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    path = chosenPath(dialog);
    if (!isFolder(path)) return;  // GTK reported why; the chooser stays open
  }
  auto done = std::move(pending->done);
  gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `pending`
  done(std::move(path));
}

}  // namespace

GtkWidget* showFolderChooser(GtkWindow* parent, const app::FolderDialogOptions& options,
                             std::function<void(std::string)> done) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.c_str(), parent,
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, gtkText("_Cancel"),
                                                  GTK_RESPONSE_CANCEL, gtkText("_Select"), kSelect, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kSelect);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, options.canCreateFolders);
  gtk_file_chooser_set_show_hidden(chooser, options.showHiddenFiles);
  // Without a current folder GTK opens "Recent", where a typed path cannot
  // be accepted.
  if (!options.defaultDirectory.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.defaultDirectory.c_str());
  }

  auto* pending = new Pending{options.canCreateFolders, std::move(done)};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(onResponse), pending,
      [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
  return dialog;
}

}  // namespace brivanto::shell::gtk
