// SPDX-License-Identifier: GPL-3.0-or-later
// brivanto-decoder: a decoder helper. The program starts it with a socket
// on descriptor 3; it confines itself, then decodes each photograph it is
// handed (core/thumbs/decode_jobs) and answers with the JPEG, until the
// program closes the socket. Not meant to be run by hand.
#include <stdlib.h>
#include <time.h>

#include "core/jpeg/exif_tags.h"
#include "core/sandbox/serve.h"
#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/jpeg_decode.h"
#include "support/memory.h"

int main() {
  using namespace brivanto;
  auto run = [](const sandbox::JobRequest& request, int photo) {
    return thumbs::runDecodeJob(Context::background(), request, photo);
  };
  // The allocator and the JPEG decoder's memory bound set as in the
  // program; what opens files done while it still may: the time zone a
  // capture time is read in, Exiv2's set-up.
  auto prepare = [] {
    tuneAllocator();
    thumbs::limitJPEGDecoderMemory();
    // With TZ set, glibc reads the zone once; unset, it looks at
    // /etc/localtime again on every mktime, which the filter refuses.
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    jpeg::detail::initExiv2();
  };
  return sandbox::helperMain(run, prepare);
}
