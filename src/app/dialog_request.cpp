// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialog_request.h"

#include "app/json_codec.h"

namespace brivanto::app {

std::string folderDialogRequest(const std::string& id, const FolderDialogOptions& options) {
  codec::Json request = codec::Json::object();
  // codec::encode sends each text in the lossless escaped form, so an Id, title or folder whose
  // bytes are not UTF-8 comes back byte for byte.
  request["Id"] = codec::encode(id);
  request["Title"] = codec::encode(options.title);
  request["DefaultDirectory"] = codec::encode(options.defaultDirectory);
  request["CanCreateFolders"] = options.canCreateFolders;
  return codec::Json::array({request}).dump();
}

}  // namespace brivanto::app
