// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a held key's repeats, told to the page ahead of the key events.
// The web view hands the page one key event at a time and waits for the page
// to take it before sending the next, so while the page renders, repeats queue
// up in the window and the page hears of the release only after all of them:
// a held arrow runs on for as long as the queue is. The window sees the
// release as it happens; the page, told at once, drops the queued repeats.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace brivanto::shell::gtk {

// Which key is repeating, from the presses and releases the window sees. X
// repeats only the last key pressed, and with detectable auto-repeat (GDK's
// default) a repeat is a second press without a release in between.
class KeyRepeatWatch {
 public:
  void pressed(unsigned keycode);
  // True when this release ends that key's repeats.
  bool released(unsigned keycode);

 private:
  unsigned down_ = 0;  // the last key pressed and not yet released; 0 = none
  bool repeating_ = false;
};

// Calls `repeatEnded` on the main thread whenever a key that was repeating
// in `widget` is released; the key events themselves go on as before.
void watchKeyRepeats(GtkWidget* widget, std::function<void()> repeatEnded);

}  // namespace brivanto::shell::gtk
