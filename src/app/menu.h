// SPDX-License-Identifier: GPL-3.0-or-later
// The application menu as plain data. The entry point builds it once; the
// window shell renders it; App flips the Export item's disabled flag and asks
// the shell to render it again.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brivanto::app {

enum class MenuRole {
  None,     // a submenu of text items
  AppMenu,  // the platform's application menu (About, Quit)
  EditMenu  // the platform's Edit menu (Undo ... Select All)
};

struct MenuItem {
  std::string label;
  // Key with the command-or-control modifier ("o" -> Ctrl+O / Cmd+O), or "".
  std::string accelerator;
  // Read by the shell on its main thread while App may change it elsewhere.
  std::atomic<bool> disabled{false};
  std::function<void()> onClick;
};

struct Submenu {
  std::string label;
  MenuRole role = MenuRole::None;
  std::vector<std::unique_ptr<MenuItem>> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

}  // namespace brivanto::app
