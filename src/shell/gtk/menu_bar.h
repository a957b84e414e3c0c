// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar drawn from the menu record: the application menu (About,
// Quit), text submenus whose items have real accelerators, and an Edit menu
// that acts on the web view.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/menu.h"

namespace brivanto::shell::gtk {

struct MenuActions {
  std::function<void()> about;
  std::function<void()> quit;
  std::function<void(const char* command)> edit;  // a WebKit editing command
};

struct MenuBar {
  GtkWidget* widget = nullptr;
  // The record's text items and the widgets drawn for them.
  std::vector<std::pair<app::MenuItem*, GtkWidget*>> items;
};

// `accels` must belong to the window that shows the bar. Main thread only.
MenuBar buildMenuBar(app::Menu& menu, GtkAccelGroup* accels, const std::string& appName,
                     const MenuActions& actions);

// Makes each drawn text item's sensitivity agree with its disabled flag.
void syncMenuItems(const MenuBar& bar);

}  // namespace brivanto::shell::gtk
