// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/log.h"

namespace brivanto::xmp::testing {

// Collects log lines while alive.
class CapturedLog {
 public:
  // The sink lambda captures this and appends each line under mu_, so the object must stay alive
  // while logging can reach it.
  CapturedLog() {
    log::setSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  // Clearing the sink here stops later log calls from using the destroyed object's captured
  // pointer.
  ~CapturedLog() { log::setSink(nullptr); }
  // Returns a copy taken under the lock, so callers never read lines_ while another thread
  // appends.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  // Mutable so the const lines() can lock it.
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// A sidecar as other software writes one: `attrs` go on the Description,
// `body` inside it.
inline std::string foreignSidecar(std::string_view attrs, std::string_view body) {
  // attrs is spliced directly after the dc namespace declaration with no separator, so callers
  // must begin it with a space. body goes just before the closing Description tag and should end
  // with a newline.
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Other\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\"\n"
         "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
         "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" +
         std::string(attrs) + ">\n" + std::string(body) +
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

}  // namespace brivanto::xmp::testing
