// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: writes the application icon at the sizes of the hicolor icon
// theme from the one 256-pixel original compiled into the program, so the
// installed icons cannot drift from it.
//
//   brivanto_icon_sizes <icon.png> <output folder> <name> <size>...
//
// Writes <output folder>/<size>x<size>/apps/<name>.png for every size.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool writeSize(const char* originalPath, GdkPixbuf* original, const std::string& outDir,
               const std::string& name, int size) {
  std::string dir = outDir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
  if (g_mkdir_with_parents(dir.c_str(), 0755) != 0) {
    std::fprintf(stderr, "icon sizes: cannot create %s\n", dir.c_str());
    return false;
  }
  std::string path = dir + "/" + name + ".png";
  GError* error = nullptr;
  if (size == gdk_pixbuf_get_width(original)) {
    // The original size is the original file, byte for byte.
    gchar* bytes = nullptr;
    gsize length = 0;
    bool ok = g_file_get_contents(originalPath, &bytes, &length, &error) &&
              g_file_set_contents(path.c_str(), bytes, static_cast<gssize>(length), &error);
    if (!ok)
      std::fprintf(stderr, "icon sizes: cannot write %s: %s\n", path.c_str(), error ? error->message : "");
    g_free(bytes);
    if (error != nullptr) g_error_free(error);
    return ok;
  }
  // HYPER: the best downscaling filter GdkPixbuf has, worth it for small icons.
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(original, size, size, GDK_INTERP_HYPER);
  bool ok =
      scaled != nullptr && gdk_pixbuf_save(scaled, path.c_str(), "png", &error, "compression", "9", nullptr);
  if (!ok)
    std::fprintf(stderr, "icon sizes: cannot write %s: %s\n", path.c_str(), error ? error->message : "");
  if (error != nullptr) g_error_free(error);
  if (scaled != nullptr) g_object_unref(scaled);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <icon.png> <output folder> <name> <size>...\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* original = gdk_pixbuf_new_from_file(argv[1], &error);
  if (original == nullptr) {
    std::fprintf(stderr, "icon sizes: cannot read %s: %s\n", argv[1], error ? error->message : "");
    if (error != nullptr) g_error_free(error);
    return 1;
  }
  int w = gdk_pixbuf_get_width(original), h = gdk_pixbuf_get_height(original);
  if (w != h || !gdk_pixbuf_get_has_alpha(original)) {
    std::fprintf(stderr, "icon sizes: %s must be square with an alpha channel (is %dx%d)\n", argv[1], w, h);
    g_object_unref(original);
    return 1;
  }
  bool ok = true;
  for (int i = 4; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    if (size <= 0 || size > w) {
      std::fprintf(stderr, "icon sizes: bad size %s (the original is %d)\n", argv[i], w);
      ok = false;
      continue;
    }
    ok = writeSize(argv[1], original, argv[2], argv[3], size) && ok;
  }
  g_object_unref(original);
  return ok ? 0 : 1;
}
