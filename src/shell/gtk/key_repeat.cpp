// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/gtk/key_repeat.h"

#include <memory>
#include <utility>

namespace brivanto::shell::gtk {

void KeyRepeatWatch::pressed(unsigned keycode) {
  // A second press of the key already down, with no release between, is an auto-repeat: press A
  // (down_ = A), press A again, and repeating_ becomes true.
  if (keycode == down_) {
    repeating_ = true;
    return;
  }
  // A different key starts afresh: pressing B while A repeats makes B the key down and clears the
  // flag, because X now repeats only B.
  down_ = keycode;
  repeating_ = false;
}

bool KeyRepeatWatch::released(unsigned keycode) {
  // A release of any other key, such as A after B was pressed, leaves the state alone and reports
  // nothing.
  if (keycode != down_) return false;
  bool ended = repeating_;
  down_ = 0;
  repeating_ = false;
  return ended;
}

namespace {

struct Watching {
  KeyRepeatWatch watch;
  std::function<void()> repeatEnded;
};

}  // namespace

void watchKeyRepeats(GtkWidget* widget, std::function<void()> repeatEnded) {
  // Shared by both handlers and freed by the weak reference below when the widget is finalized, so
  // it lives exactly as long as the connections can fire.
  auto* state = new Watching{{}, std::move(repeatEnded)};
  // Connected before the web view's own handlers run; both return FALSE so
  // the key goes on to the page unchanged.
  g_signal_connect(widget, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     static_cast<Watching*>(data)->watch.pressed(event->hardware_keycode);
                     return FALSE;
                   }),
                   state);
  g_signal_connect(widget, "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                     auto* s = static_cast<Watching*>(data);
                     if (s->watch.released(event->hardware_keycode)) s->repeatEnded();
                     return FALSE;
                   }),
                   state);
  g_object_weak_ref(
      G_OBJECT(widget), +[](gpointer data, GObject*) { delete static_cast<Watching*>(data); }, state);
}

}  // namespace brivanto::shell::gtk
