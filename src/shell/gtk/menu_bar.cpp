// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/gtk/menu_bar.h"

#include <webkit2/webkit2.h>

#include "shell/gtk/signal.h"

namespace brivanto::shell::gtk {

namespace {

// The item owns its callable through onSignal for as long as the "activate" connection lasts.
GtkWidget* addItem(GtkWidget* menu, const std::string& label, std::function<void()> onActivate) {
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  onSignal(item, "activate", std::move(onActivate));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void addSeparator(GtkWidget* menu) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

// Shows the shortcut beside the item without registering it: the page owns
// these keys (Ctrl+A selects frames, not text) and WebKit handles the
// clipboard keys in editable fields by itself.
void showShortcut(GtkWidget* item, guint key, GdkModifierType mods) {
  // The child of an item made by gtk_menu_item_new_with_label is a GtkAccelLabel in GTK 3, so the
  // cast holds for every item built by addItem.
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
}

GtkWidget* appMenu(const std::string& appName, GtkAccelGroup* accels, const MenuActions& actions) {
  GtkWidget* menu = gtk_menu_new();
  addItem(menu, "About " + appName, actions.about);
  addSeparator(menu);
  GtkWidget* quit = addItem(menu, "Quit " + appName, actions.quit);
  // Unlike the Edit shortcuts, Ctrl+Q is a real accelerator on the window's group, so the key
  // itself activates Quit.
  gtk_widget_add_accelerator(quit, "activate", accels, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
  return menu;
}

GtkWidget* editMenu(const MenuActions& actions) {
  struct Entry {
    const char* label;
    const char* command;  // nullptr: a separator
    guint key;
    GdkModifierType mods;
  };
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  // Built once; a nullptr command marks a separator and a key of 0 means no shortcut is shown
  // (Delete has none).
  static const Entry entries[] = {
      {"Undo", WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, ctrl},
      {"Redo", WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_z, ctrlShift},
      {nullptr, nullptr, 0, GdkModifierType(0)},
      {"Cut", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, ctrl},
      {"Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, ctrl},
      {"Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, ctrl},
      {"Paste and Match Style", WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT, GDK_KEY_v, ctrlShift},
      {"Delete", "Delete", 0, GdkModifierType(0)},
      {"Select All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, ctrl},
  };
  GtkWidget* menu = gtk_menu_new();
  for (const Entry& e : entries) {
    if (e.command == nullptr) {
      addSeparator(menu);
      continue;
    }
    // The lambda copies the edit function and the command pointer, which points at a string
    // constant, so the item keeps working after `actions` and this frame are gone.
    GtkWidget* item = addItem(menu, e.label, [edit = actions.edit, command = e.command] { edit(command); });
    if (e.key != 0) showShortcut(item, e.key, e.mods);
  }
  return menu;
}

GtkWidget* textMenu(app::Submenu& submenu, GtkAccelGroup* accels, MenuBar& bar) {
  GtkWidget* menu = gtk_menu_new();
  for (auto& entry : submenu.items) {
    // The raw pointer goes into the item's lambda and into bar.items, so the menu record must
    // outlive the drawn widgets.
    app::MenuItem* record = entry.get();
    // The flag is checked again on activation: a click that races a disable
    // emits nothing.
    GtkWidget* item = addItem(menu, record->label, [record] {
      // A null onClick makes the item do nothing when clicked.
      if (!record->disabled.load() && record->onClick) record->onClick();
    });
    if (!record->accelerator.empty()) {
      // The accelerator is a keyval name: "S" gives GDK_KEY_S, lowered to GDK_KEY_s and bound as
      // Ctrl+s. An unknown name gives GDK_KEY_VoidSymbol and the item gets no shortcut; Ctrl is
      // the only modifier ever added.
      guint key = gdk_keyval_from_name(record->accelerator.c_str());
      if (key != GDK_KEY_VoidSymbol) {
        gtk_widget_add_accelerator(item, "activate", accels, gdk_keyval_to_lower(key), GDK_CONTROL_MASK,
                                   GTK_ACCEL_VISIBLE);
      }
    }
    // This sets only the starting state; later changes of the flag reach the widget through
    // syncMenuItems, which walks the pairs recorded next.
    gtk_widget_set_sensitive(item, !record->disabled.load());
    bar.items.emplace_back(record, item);
  }
  return menu;
}

}  // namespace

MenuBar buildMenuBar(app::Menu& menu, GtkAccelGroup* accels, const std::string& appName,
                     const MenuActions& actions) {
  MenuBar bar;
  bar.widget = gtk_menu_bar_new();
  // One top-level item per submenu, in the record's order. The role picks the builder; the AppMenu
  // and EditMenu builders ignore the submenu's own items and draw fixed ones.
  for (app::Submenu& submenu : menu.submenus) {
    GtkWidget* body = nullptr;
    switch (submenu.role) {
      case app::MenuRole::AppMenu:
        body = appMenu(appName, accels, actions);
        break;
      case app::MenuRole::EditMenu:
        body = editMenu(actions);
        break;
      case app::MenuRole::None:
        body = textMenu(submenu, accels, bar);
        break;
    }
    // Plain labels, no mnemonics: Alt+letter stays with the page.
    GtkWidget* top = gtk_menu_item_new_with_label(submenu.label.c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), body);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar.widget), top);
  }
  return bar;
}

void syncMenuItems(const MenuBar& bar) {
  // Each atomic flag is read afresh, so a flag set from another thread shows up here; the widget
  // calls themselves belong on the main thread.
  for (const auto& [record, widget] : bar.items) gtk_widget_set_sensitive(widget, !record->disabled.load());
}

}  // namespace brivanto::shell::gtk
