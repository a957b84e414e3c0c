// SPDX-License-Identifier: GPL-3.0-or-later
// One window per user session: the first launch claims the application id
// on the session bus (GApplication); a later launch hands its folder to that
// window and ends. Without a session bus every launch runs alone.
#pragma once

#include <functional>
#include <string>

#include "support/error.h"

typedef struct _GApplication GApplication;

namespace brivanto::shell::gtk {

class SingleInstance {
 public:
  // Registers `appId` (the desktop entry's id) on the session bus.
  explicit SingleInstance(const std::string& appId);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another launch holds the id: this one hands over and ends.
  bool runsElsewhere() const { return remote_; }

  // In a later launch: asks the running one to come to the front and open
  // `folder` (relative to this launch's working folder; "" only brings it to
  // the front). Returns once the request has been sent.
  Result<void> handOver(const std::string& folder);

  // In the running launch: called on the main loop for each later launch,
  // with its folder as an absolute path, or "" when it gave none.
  void onLaunch(std::function<void(const std::string& folder)> handler);

 private:
  GApplication* app_ = nullptr;
  bool remote_ = false;
  std::function<void(const std::string&)> handler_;
};

}  // namespace brivanto::shell::gtk
