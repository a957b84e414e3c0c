// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point: builds App, the menu and the window configuration, starts the
// loopback server and hands control to the desktop window or, with
// --browser, to a page in any browser.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.h"
#include "app/menu.h"
#include "core/desktop/reveal.h"
#include "core/sandbox/decoder_pool.h"
#include "core/thumbs/decode_jobs.h"
#include "core/thumbs/generate.h"
#include "core/thumbs/jpeg_decode.h"
#include "server/image_server.h"
#include "server/auth.h"
#include "server/server.h"
#include "shell/browser/browser_shell.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/single_instance.h"
#include "shell/quit_signals.h"
#include "support/error.h"
#include "support/fs.h"
#include "support/log.h"
#include "support/memory.h"

namespace {

using namespace brivanto;

constexpr std::string_view usage =
    "Usage: brivanto [--browser [--port N] [--token-file PATH] [--no-open]] [FOLDER]\n"
    "Cull photographs: rate, reject, label and export the frames of a folder.\n"
    "FOLDER (or the folder of a photograph given instead) opens at start.\n"
    "\n"
    "  --browser          serve the page to a web browser instead of opening a window\n"
    "  --port N           with --browser: listen on 127.0.0.1:N (default: a free port)\n"
    "  --token-file PATH  the access token is the first line of PATH\n"
    "  --token T          the access token T; every local user can read it in the\n"
    "                     process list, so prefer --token-file or $BRIVANTO_TOKEN\n"
    "  --no-open          with --browser: print the address without opening a browser\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Without --token or --token-file the token comes from $BRIVANTO_TOKEN, else it\n"
    "is random. It may hold only letters, digits and -._~\n";

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string folder;
  bool browser = false;
  bool openBrowser = true;
  int port = 0;
  std::string token;
  std::string tokenFile;
};

Result<CommandLine> parseCommandLine(int argc, char** argv) {
  CommandLine cl;
  bool options = true;
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!options || a.empty() || a[0] != '-' || a == "-") {
      // A file manager hands over one path; more are a mistake worth saying.
      if (haveFolder) return fail("more than one folder given (" + cl.folder + ", " + std::string(a) + ")");
      cl.folder = a;
      haveFolder = true;
      continue;
    }
    auto value = [&](std::string_view flag) -> Result<std::string> {
      if (i + 1 >= argc) return fail(std::string(flag) + " needs a value");
      return std::string(argv[++i]);
    };
    if (a == "--") {
      options = false;
    } else if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--browser") {
      cl.browser = true;
    } else if (a == "--no-open") {
      cl.openBrowser = false;
    } else if (a == "--port") {
      auto v = value(a);
      if (!v) return fail(v.error());
      char* end = nullptr;
      long p = std::strtol(v->c_str(), &end, 10);
      if (v->empty() || *end != '\0' || p < 0 || p > 65535) return fail("--port: not a port number: " + *v);
      cl.port = static_cast<int>(p);
    } else if (a == "--token") {
      auto v = value(a);
      if (!v) return fail(v.error());
      if (v->empty()) return fail("--token: empty token");
      cl.token = *v;
    } else if (a == "--token-file") {
      auto v = value(a);
      if (!v) return fail(v.error());
      if (v->empty()) return fail("--token-file: empty path");
      cl.tokenFile = *v;
    } else {
      return fail("unknown option " + std::string(a) + " (see brivanto --help)");
    }
  }
  if (!cl.token.empty() && !cl.tokenFile.empty()) return fail("give --token or --token-file, not both");
  return cl;
}

// `count` random bytes from the OS, hex.
Result<std::string> randomHex(std::size_t count) {
  unsigned char bytes[64];
  if (count > sizeof bytes) count = sizeof bytes;
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(Error::pathError("open", "/dev/urandom", errno));
  ssize_t n = ::read(fd, bytes, count);
  ::close(fd);
  if (n != static_cast<ssize_t>(count)) return fail("read /dev/urandom: short read");
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

// File > Открыть / Экспорт, between the platform's application and Edit menus.
app::MenuItem* buildMenu(app::Menu& menu, app::App& app) {
  app::Submenu appMenu{"Brivanto", app::MenuRole::AppMenu, {}};
  app::Submenu file{"File", app::MenuRole::None, {}};
  auto open = std::make_unique<app::MenuItem>();
  open->label = "Открыть";
  open->accelerator = "o";
  open->onClick = [&app] { app.openFolderFromMenu(); };
  auto exp = std::make_unique<app::MenuItem>();
  exp->label = "Экспорт";
  exp->accelerator = "e";
  exp->disabled = true;
  exp->onClick = [&app] { app.exportFromMenu(); };
  app::MenuItem* exportItem = exp.get();
  file.items.push_back(std::move(open));
  file.items.push_back(std::move(exp));
  app::Submenu edit{"Edit", app::MenuRole::EditMenu, {}};
  menu.submenus.push_back(std::move(appMenu));
  menu.submenus.push_back(std::move(file));
  menu.submenus.push_back(std::move(edit));
  return exportItem;
}

// Best effort: without a desktop the user opens the printed address. The
// opener may wait for the browser it started, so nobody waits for it, and
// it is not tied to the application's context: quitting must not kill a
// browser (it runs in a process group of its own, see desktop::run). Its
// output is left out of the message: it echoes the address, token and all.
void openBrowser(std::string url) {
  std::thread([url = std::move(url)] {
    auto r = desktop::run(Context::background(), "xdg-open", {url});
    if (!r) {
      const Error* failure = r.error().cause();
      log::linef("open browser: xdg-open: {}", failure ? failure->message() : std::string("failed"));
    }
  }).detach();
}

// The first line of `path`, without its line end.
Result<std::string> readTokenFile(const std::string& path) {
  auto text = fs::readFile(path);
  if (!text) return fail(Error::wrap("--token-file", text.error()));
  std::string_view t = *text;
  t = t.substr(0, t.find('\n'));
  if (t.ends_with('\r')) t.remove_suffix(1);
  if (t.empty()) return fail("--token-file " + path + ": no token on the first line");
  return std::string(t);
}

// The command line's token, else the file's, else the environment's, else
// a random one.
Result<std::string> chooseToken(const CommandLine& cl) {
  if (!cl.token.empty()) return cl.token;
  if (!cl.tokenFile.empty()) return readTokenFile(cl.tokenFile);
  if (const char* env = std::getenv("BRIVANTO_TOKEN"); env && *env) return std::string(env);
  return randomHex(32);
}

// Photographs a decoder could crash on (RAW, PNG, TIFF, HEIF) are decoded
// in helper processes from now on. The pool is never destroyed: background
// generations may still use it at exit; its helpers end by themselves when
// the program's ends of their sockets close with it.
void startDecoderHelpers() {
  auto* pool = new sandbox::DecoderPool(sandbox::decoderHelperPath(), thumbs::kGenerationSlots);
  if (auto r = pool->warmUp(1); !r) log::linef("decoder helper: {}", r.error().message());
  thumbs::runDecodesIn(pool);
}

Result<void> runProgram(const CommandLine& cl) {
  // A window is open already: it takes the folder and this launch ends.
  std::optional<shell::gtk::SingleInstance> instance;
  if (!cl.browser) {
    instance.emplace(BRIVANTO_APP_ID);
    if (instance->runsElsewhere()) return instance->handOver(cl.folder);
  }

  auto chosen = chooseToken(cl);
  if (!chosen) return fail(chosen.error());
  const std::string token = *chosen;
  if (!server::auth::validToken(token)) return fail("the token may hold only letters, digits and -._~");
  // In a browser the page gets a host name of its own (see server::Options).
  std::string label;
  if (cl.browser) {
    auto l = randomHex(16);
    if (!l) return fail(l.error());
    label = *l;
  }

  startDecoderHelpers();
  auto appPtr = app::NewApp();
  app::App& app = *appPtr;
  app::Menu menu;
  app.setExportMenuItem(buildMenu(menu, app));
  app.setStartFolder(cl.folder);

  server::Server server(app, server::Options(cl.port, token, label));
  server.setImageHandler(server::LocalFileMiddleware());
  if (auto port = server.start(); !port) return fail(port.error());
  auto [ctx, cancel] = Context::withCancel(Context::background());

  Result<void> result;
  if (cl.browser) {
    shell::BrowserShell shell(server.events());
    std::cout << "Brivanto: " << server.pageUrl() << std::endl;
    if (cl.openBrowser) openBrowser(server.pageUrl());
    shell.run(app, ctx, cancel);
    server.stop();
  } else {
    shell::WindowConfig config;
    config.aboutNotice = "© 2026 Brivanto developers";
    config.aboutVersion = BRIVANTO_VERSION;
    shell::GtkShell shell(server.events(), menu, config, &instance.value());
    result = shell.run(app, server.pageUrl(), ctx, cancel);
    server.stop();
  }
  // (Stopped inside each branch: bound calls still running reach the shell
  // through App, so serving ends while the shell exists.)
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: the umask can only be read by setting it, and
  // every thread inherits the signal mask. SIGINT and SIGTERM wait, blocked,
  // until the shell's handlers are in place, so one that comes right after
  // the start line still ends the run cleanly.
  brivanto::fs::rememberUmask();
  brivanto::shell::blockQuitSignals();
  brivanto::tuneAllocator();
  brivanto::thumbs::limitJPEGDecoderMemory();
  auto cl = parseCommandLine(argc, argv);
  if (!cl) {
    std::cerr << "Error: " << cl.error().message() << "\n";
    return 2;
  }
  if (cl->help) {
    std::cout << usage;
    return 0;
  }
  if (cl->version) {
    std::cout << "brivanto " << BRIVANTO_VERSION << "\n";
    return 0;
  }
  if (auto r = runProgram(*cl); !r) std::cerr << "Error: " << r.error().message() << "\n";
  return 0;
}
