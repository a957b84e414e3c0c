// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

#include "shell/gtk/folder_chooser.h"
#include "shell/gtk/folder_drop.h"
#include "shell/gtk/icon.h"
#include "shell/gtk/key_repeat.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/signal.h"
#include "shell/quit_signals.h"
#include "support/log.h"

namespace brivanto::shell {

namespace {

// "http://127.0.0.1:PORT" of "http://127.0.0.1:PORT/?token=T".
std::string originOf(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  auto path = url.find('/', scheme + 3);
  return path == std::string::npos ? url : url.substr(0, path);
}

// A GPU the web view can render with: a DRM render node it may open.
bool hasGpuRenderNode() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD") && access(("/dev/dri/" + std::string(name)).c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

}  // namespace

struct GtkShell::Impl {
  Impl(server::EventHub& e, app::Menu& m, WindowConfig c, gtk::SingleInstance* i)
      : events(e), menu(m), config(std::move(c)), instance(i) {}
  ~Impl() {
    std::lock_guard lock(mu);
    if (menuRefresh != 0) g_source_remove(menuRefresh);
  }

  server::EventHub& events;
  app::Menu& menu;
  WindowConfig config;
  gtk::SingleInstance* instance;

  // Main thread only.
  GtkWidget* window = nullptr;
  WebKitWebView* webView = nullptr;
  GdkPixbuf* icon = nullptr;
  gtk::MenuBar menuBar;
  std::string origin;  // the only origin the web view may show

  enum class State { NotStarted, Running, Done };

  struct DialogRequest {
    app::FolderDialogOptions options;
    std::promise<std::string> answer;
    bool answered = false;        // guarded by mu
    guint source = 0;             // guarded by mu: the idle that will show it
    GtkWidget* dialog = nullptr;  // main thread only
  };

  // Held by a caller of chooseFolder for the whole of its dialog, so a second
  // caller waits for the first dialog to close.
  std::mutex dialogTurn;

  std::mutex mu;
  State state = State::NotStarted;         // guarded by mu
  std::shared_ptr<DialogRequest> pending;  // guarded by mu
  guint menuRefresh = 0;                   // guarded by mu

  // Caller holds mu.
  static void answer(DialogRequest& r, std::string path) {
    if (r.answered) return;
    r.answered = true;
    r.answer.set_value(std::move(path));
  }

  // Main thread only: when the page was last reloaded after a crash, and
  // how many crashes came soon after a reload.
  std::string pageUrl;
  std::chrono::steady_clock::time_point lastReload{};
  int quickCrashes = 0;

  void buildWindow(const std::string& pageUrl, app::App& app);
  void reloadAfterCrash();
  void showAbout();
  void closeAfterQuit();

  static gboolean showPendingDialog(gpointer data);
  static gboolean applyMenu(gpointer data);
};

void GtkShell::Impl::buildWindow(const std::string& pageUrl, app::App& app) {
  // F10 would open the menu bar; the page may need it. The dark variant of
  // the theme matches the page, the menu bar sits on the same dark background.
  g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", "gtk-application-prefer-dark-theme",
               TRUE, nullptr);

  icon = gtk::loadAppIcon();
  if (icon != nullptr) gtk_window_set_default_icon(icon);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, config.title.c_str());
  gtk_window_set_default_size(win, config.width, config.height);
  gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(win, TRUE);

  // The background shows before the page paints and wherever it does not.
  // The configured alpha asks for a nearly transparent window, but this
  // window is not translucent: without a compositor a transparent web view
  // shows garbage, so the colour is used opaque.
  const auto* bg = config.background;
  GdkRGBA colour{bg[0] / 255.0, bg[1] / 255.0, bg[2] / 255.0, 1.0};
  GtkCssProvider* css = gtk_css_provider_new();
  gchar* colourText = gdk_rgba_to_string(&colour);
  std::string rule = std::string("window { background-color: ") + colourText + "; }";
  g_free(colourText);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  webView = WEBKIT_WEB_VIEW(webkit_web_view_new());
  webkit_web_view_set_background_color(webView, &colour);
  // Without a GPU, WebKit composites the page with Mesa's software GL, which
  // on a small machine paints a few frames a second, and the web view hands
  // the page one key event per painted frame: a held arrow crawls and runs
  // on. Painted without compositing, the page keeps to the display's rate.
  if (!hasGpuRenderNode()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(webView),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    log::linef("no GPU render node: the page is painted without compositing");
  }
  origin = originOf(pageUrl);
  this->pageUrl = pageUrl;
  // The page is the whole application: a link, a dropped file or a script
  // must not replace it with another document.
  g_signal_connect(webView, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                     auto* self = static_cast<Impl*>(data);
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     std::string uri =
                         webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (uri == self->origin || uri.starts_with(self->origin + "/")) return FALSE;
                     log::linef("blocked navigation away from the page");
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);
  // A folder (or a photograph) dropped from a file manager opens that folder.
  gtk::takeFileDrops(GTK_WIDGET(webView),
                     [&app](const std::string& path) { app.openFolderFromDesktop(path); });
  // A held key's release reaches the page through the event stream, ahead
  // of the repeats the web view still has queued for it.
  gtk::watchKeyRepeats(GTK_WIDGET(webView), [this] { events.publish("key:repeat-ended", "[]"); });
  // A crashed page would leave a blank window: load it again, unless it
  // keeps crashing at once.
  g_signal_connect(webView, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* self = static_cast<Impl*>(data);
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // we never ask for it
                     log::linef("web view process ended ({})",
                                reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
                     self->reloadAfterCrash();
                   }),
                   this);

  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(win, accels);
  gtk::MenuActions actions{
      .about = [this] { showAbout(); },
      .quit = [] { gtk_main_quit(); },
      .edit = [this](const char* command) { webkit_web_view_execute_editing_command(webView, command); },
  };
  const char* appName = g_get_application_name();
  menuBar = gtk::buildMenuBar(menu, accels, appName ? appName : config.programName, actions);
  g_object_unref(accels);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), menuBar.widget, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(webView), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  // Closing the window quits; the widgets stay until run() tears them down.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     gtk_main_quit();
                     return TRUE;
                   }),
                   nullptr);

  webkit_web_view_load_uri(webView, pageUrl.c_str());
  gtk_widget_show_all(window);
  gtk_window_maximize(win);
  gtk_widget_grab_focus(GTK_WIDGET(webView));
}

void GtkShell::Impl::reloadAfterCrash() {
  constexpr auto kSoon = std::chrono::seconds(10);
  constexpr int kGiveUpAfter = 3;
  auto now = std::chrono::steady_clock::now();
  quickCrashes = now - lastReload < kSoon ? quickCrashes + 1 : 0;
  if (quickCrashes >= kGiveUpAfter) {
    log::linef("web view keeps crashing; not reloading the page again");
    return;
  }
  lastReload = now;
  webkit_web_view_load_uri(webView, pageUrl.c_str());
}

void GtkShell::Impl::showAbout() {
  // The logo goes last: a missing icon (NULL) ends the property list.
  gtk_show_about_dialog(GTK_WINDOW(window), "title", ("About " + config.aboutTitle).c_str(), "program-name",
                        config.aboutTitle.c_str(), "version", config.aboutVersion.c_str(), "copyright",
                        config.aboutNotice.c_str(), "license-type", GTK_LICENSE_GPL_3_0, "logo", icon,
                        nullptr);
}

gboolean GtkShell::Impl::showPendingDialog(gpointer data) {
  auto* self = static_cast<Impl*>(data);
  std::shared_ptr<DialogRequest> req;
  {
    std::lock_guard lock(self->mu);
    req = self->pending;
    if (!req) return G_SOURCE_REMOVE;
    req->source = 0;
    if (req->answered) return G_SOURCE_REMOVE;
  }
  req->dialog = gtk::showFolderChooser(GTK_WINDOW(self->window), req->options, [self, req](std::string path) {
    req->dialog = nullptr;
    std::lock_guard lock(self->mu);
    answer(*req, std::move(path));
  });
  return G_SOURCE_REMOVE;
}

gboolean GtkShell::Impl::applyMenu(gpointer data) {
  auto* self = static_cast<Impl*>(data);
  {
    std::lock_guard lock(self->mu);
    self->menuRefresh = 0;
  }
  gtk::syncMenuItems(self->menuBar);
  return G_SOURCE_REMOVE;
}

// After the main loop ended: nothing more is shown, a waiting dialog caller
// gets "" at once.
void GtkShell::Impl::closeAfterQuit() {
  GtkWidget* openDialog = nullptr;
  {
    std::lock_guard lock(mu);
    state = State::Done;
    if (menuRefresh != 0) {
      g_source_remove(menuRefresh);
      menuRefresh = 0;
    }
    if (pending) {
      if (pending->source != 0) {
        g_source_remove(pending->source);
        pending->source = 0;
      }
      openDialog = std::exchange(pending->dialog, nullptr);
      answer(*pending, "");
    }
  }
  if (openDialog != nullptr) gtk_widget_destroy(openDialog);
}

GtkShell::GtkShell(server::EventHub& events, app::Menu& menu, WindowConfig config,
                   gtk::SingleInstance* instance)
    : impl_(std::make_unique<Impl>(events, menu, std::move(config), instance)) {}

GtkShell::~GtkShell() = default;

Result<void> GtkShell::run(app::App& app, const std::string& pageUrl, Context ctx,
                           Context::CancelFunc cancel) {
  Impl& d = *impl_;
  g_set_prgname(d.config.programName.c_str());
  g_set_application_name(d.config.programName.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return fail(std::string("cannot open the display") +
                (display && *display ? std::string(" ") + display : "") +
                " (no desktop session? try --browser)");
  }

  d.buildWindow(pageUrl, app);
  // A later launch: to the front, and its folder goes the way of a drop;
  // a page still loading takes it as its start folder instead, since the
  // event would find nobody to tell.
  if (d.instance != nullptr) {
    d.instance->onLaunch([&d, &app](const std::string& folder) {
      gtk_window_present(GTK_WINDOW(d.window));
      if (folder.empty()) return;
      if (d.events.subscriberCount() == 0) app.setStartFolder(folder);
      else app.openFolderFromDesktop(folder);
    });
  }

  auto quit = +[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
  };
  guint sigint = g_unix_signal_add(SIGINT, quit, nullptr);
  guint sigterm = g_unix_signal_add(SIGTERM, quit, nullptr);
  // main blocked them until now; one that came meanwhile quits the loop as
  // soon as it runs.
  unblockQuitSignals();

  {
    std::lock_guard lock(d.mu);
    d.state = Impl::State::Running;
  }
  std::thread startup([&app, this, ctx] { app.startup(*this, ctx); });

  gtk_main();

  if (d.instance != nullptr) d.instance->onLaunch(nullptr);
  d.closeAfterQuit();
  if (cancel) cancel();
  startup.join();
  g_source_remove(sigint);
  g_source_remove(sigterm);
  gtk_widget_destroy(d.window);
  d.window = nullptr;
  d.webView = nullptr;
  d.menuBar = {};
  if (d.icon != nullptr) g_object_unref(d.icon);
  d.icon = nullptr;
  return {};
}

void GtkShell::emit(std::string_view name, std::string dataJson) {
  impl_->events.publish(name, dataJson);
}

Result<std::string> GtkShell::chooseFolder(const app::FolderDialogOptions& options) {
  Impl& d = *impl_;
  std::lock_guard turn(d.dialogTurn);
  auto req = std::make_shared<Impl::DialogRequest>();
  req->options = options;
  auto answer = req->answer.get_future();
  {
    std::lock_guard lock(d.mu);
    if (d.state == Impl::State::NotStarted) return fail("the window is not open");
    if (d.state == Impl::State::Done) return std::string();
    d.pending = req;
    req->source = g_idle_add(Impl::showPendingDialog, &d);
  }
  std::string path = answer.get();
  {
    std::lock_guard lock(d.mu);
    d.pending.reset();
  }
  return path;
}

void GtkShell::refreshMenu() {
  Impl& d = *impl_;
  std::lock_guard lock(d.mu);
  // One queued refresh is enough: it reads the flags when it runs.
  if (d.state == Impl::State::Done || d.menuRefresh != 0) return;
  d.menuRefresh = g_idle_add(Impl::applyMenu, &d);
}

}  // namespace brivanto::shell
