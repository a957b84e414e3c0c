// SPDX-License-Identifier: GPL-3.0-or-later
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/desktop/reveal.h"
#include "fake_command.h"

namespace brivanto::desktop {
namespace {

using testing::FakePath;
using testsupport::TempFolder;
using testsupport::writeFile;

// Sets an environment variable (or removes it) for the life of the object.
class EnvVar {
 public:
  // Saves the current value before touching it, so the destructor can restore it; a variable that
  // was absent at construction is unset again afterwards rather than left set to an empty string.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* v = getenv(name)) old_ = v;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Holds the pointer it was given, not a copy of the text, so the name must outlive the object;
  // the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// A private session bus (dbus-daemon) for the test.
class PrivateBus {
 public:
  PrivateBus() {
    // Starts a forked daemon with both the address and the pid printed to descriptor 1; the first
    // line read is taken as the address and the second as the pid.
    FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    // When the daemon cannot be started, address_ stays empty, and the bus test checks for that
    // before going on.
    if (!p) return;
    char line[1024];
    // strcspn cuts the line at its newline, so the address has no trailing line break.
    if (fgets(line, sizeof line, p)) address_ = std::string(line, strcspn(line, "\n"));
    if (fgets(line, sizeof line, p)) pid_ = std::atoi(line);
    pclose(p);
  }
  ~PrivateBus() {
    // The guard matters: with pid_ left at 0, kill would signal the whole process group.
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

// A file manager on the bus that records what it was asked to show.
class FakeFileManager {
 public:
  // Runs the service on its own thread and its own main context, and blocks until that thread has
  // finished connecting (or failed), so registered() is settled as soon as the constructor
  // returns.
  explicit FakeFileManager(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return ready_; });
  }
  // Quitting the loop lets serve() close the connection and pop the context; the join must come
  // before the unrefs, because the thread still uses loop_ and context_ until it returns.
  ~FakeFileManager() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  // registered_ is written before ready_ is set under mu_, and the constructor waits on that
  // mutex, so reading it here without the lock sees the final value.
  bool registered() const { return registered_; }
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  // Runs on the service thread for each incoming method call. ShowItems adds one entry per URI
  // with its startup id appended, other methods are ignored, and every call is answered with an
  // empty reply.
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (std::string_view(method) == "ShowItems") {
      GVariantIter* items;
      const gchar* startup;
      // The &s forms borrow strings out of params, so uri and startup are used only while params
      // is alive; the array iterator is freed once the URIs are copied.
      g_variant_get(params, "(as&s)", &items, &startup);
      const gchar* uri;
      std::lock_guard lock(self->mu_);
      while (g_variant_iter_next(items, "&s", &uri))
        self->calls_.push_back(std::string(uri) + " startup=" + startup);
      g_variant_iter_free(items);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve(const std::string& address) {
    // Making context_ the thread default means the connection's method calls are dispatched by the
    // loop that runs on this thread.
    g_main_context_push_thread_default(context_);
    // These flags connect as an ordinary client of a message bus, so the connection gets a unique
    // name and can ask for a well-known one.
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    // The table is static so it outlives the registration; only the method-call handler is set.
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::onCall, nullptr, nullptr, {}};
    if (conn && info) {
      guint id = g_dbus_connection_register_object(conn, "/org/freedesktop/FileManager1", info->interfaces[0],
                                                   &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "RequestName",
                                                    g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                                    nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      // Both a nonzero registration id and a reply to the name request are needed for the fake to
      // count as registered.
      registered_ = id != 0 && reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    {
      // ready_ is set even when the connection or the interface XML failed, so the constructor
      // never waits forever; the test then sees registered() as false.
      std::lock_guard lock(mu_);
      ready_ = true;
    }
    cv_.notify_all();
    // Serves calls until the destructor quits the loop; the cleanup below then runs on this same
    // thread.
    g_main_loop_run(loop_);
    if (info) g_dbus_node_info_unref(info);
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool registered_ = false;
  std::vector<std::string> calls_;
};

// Each test starts with no reachable session bus: XDG_RUNTIME_DIR points at an empty temp folder
// and DBUS_SESSION_BUS_ADDRESS is removed. Members are built in declaration order, so runtime_
// exists before its path is used, and fm_ is created last, after PATH and the environment are set.
class Reveal : public ::testing::Test {
 protected:
  Reveal()
      : noRuntimeBus_("XDG_RUNTIME_DIR", runtime_.path().c_str()),
        noBus_("DBUS_SESSION_BUS_ADDRESS", nullptr) {
    // The fake xdg-open exits 0 and overwrites its args file on each run, so the file holds only
    // the latest call.
    path_.add("xdg-open");
    std::filesystem::create_directories(photos_.file("my photos/sub folder"));
    writeFile(photos_.file("my photos/IMG 1.jpg"), "x");
  }
  TempFolder runtime_;
  EnvVar noRuntimeBus_;
  EnvVar noBus_;
  FakePath path_;
  TempFolder photos_;
  std::unique_ptr<FileManager> fm_ = newFileManager();
};

TEST_F(Reveal, WithoutAFileManagerOpensTheContainingFolder) {
  ASSERT_TRUE(fm_->Reveal(Context::background(), photos_.file("my photos/IMG 1.jpg")));
  // The folder that contains the file is opened, not the file itself.
  EXPECT_EQ(path_.args("xdg-open"), photos_.file("my photos") + "\n");
  // A folder is shown in its parent.
  ASSERT_TRUE(fm_->Reveal(Context::background(), photos_.file("my photos/sub folder/")));
  // With a trailing slash, the folder is still treated as an item inside "my photos".
  EXPECT_EQ(path_.args("xdg-open"), photos_.file("my photos") + "\n");
}

TEST_F(Reveal, RelativePathIsResolvedAgainstTheWorkingFolder) {
  std::string old = std::filesystem::current_path();
  // The working directory is process-wide, so it is restored before any assertion can end the
  // test.
  std::filesystem::current_path(photos_.path());
  // The "." and "sub folder/.." parts resolve to the same file as the plain path.
  auto r = fm_->Reveal(Context::background(), "my photos/./sub folder/../IMG 1.jpg");
  std::filesystem::current_path(old);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(path_.args("xdg-open"), photos_.file("my photos") + "\n");
}

TEST_F(Reveal, RefusesBeforeRunningAnything) {
  auto empty = fm_->Reveal(Context::background(), "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "path is empty");

  std::string missing = photos_.file("my photos/gone.jpg");
  auto gone = fm_->Reveal(Context::background(), missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "stat \"" + missing + "\": no such file or directory");
  EXPECT_TRUE(gone.error().isNotExist());

  // The name contains a tab and does not exist; the message must quote the path with the tab shown
  // escaped as \t.
  std::string odd = photos_.file("tab\there");
  auto quoted = fm_->Reveal(Context::background(), odd);
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().message(),
            "stat \"" + photos_.file("tab\\there") + "\": no such file or directory");
  // None of the three refusals ran the command.
  EXPECT_FALSE(path_.ran("xdg-open"));
}

TEST_F(Reveal, CommandFailureCarriesItsOutput) {
  path_.add("xdg-open", "echo 'xdg-open: no method available for opening' >&2; exit 3");
  auto r = fm_->Reveal(Context::background(), photos_.file("my photos/IMG 1.jpg"));
  ASSERT_FALSE(r);
  // The command's stderr follows the exit status in the message.
  EXPECT_EQ(r.error().message(), "xdg-open: exit status 3: xdg-open: no method available for opening\n");
}

TEST_F(Reveal, AsksTheFileManagerOverTheSessionBus) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is needed";
  EnvVar address("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());

  // A bus without a file manager: the folder is opened instead.
  ASSERT_TRUE(fm_->Reveal(Context::background(), photos_.file("my photos/IMG 1.jpg")));
  EXPECT_TRUE(path_.ran("xdg-open"));
  // Removing the args file lets ran() show whether the next reveal used xdg-open.
  std::filesystem::remove(path_.argsFile("xdg-open"));

  // Once a fake file manager owns the name, the reveal goes over the bus with a file URI whose
  // spaces are percent-encoded and with an empty startup id.
  FakeFileManager fake(bus.address());
  ASSERT_TRUE(fake.registered());
  ASSERT_TRUE(fm_->Reveal(Context::background(), photos_.file("my photos/IMG 1.jpg")));
  EXPECT_EQ(fake.calls(),
            std::vector<std::string>{"file://" + photos_.path() + "/my%20photos/IMG%201.jpg startup="});
  EXPECT_FALSE(path_.ran("xdg-open"));
}

}  // namespace
}  // namespace brivanto::desktop
