// Starting programs on a screen: DISPLAY and startup notification, seen from the child and
// from the X server's root window.

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "tests/vfs/argv-dump.h"
#include "vfs/apps/folvan-vfs-exec-on-screen.h"
#include "vfs/core/folvan-vfs.h"

namespace {

/* Collects the startup-notification messages of this process's sequences broadcast on the
 * root window (other test processes share the X server). */
struct StartupMessages {
  std::vector<std::string> complete;
  std::map<Window, std::string> partial; /* by the sender's window: senders interleave */
  GdkAtom begin = GDK_NONE, more = GDK_NONE;

  // Puts one text together from client messages of 20 bytes each, up to the first NUL. A text of
  // 45 bytes comes as 20, 20 and 5 with the NUL in the third message; one of exactly 20 needs a
  // second message that starts with the NUL.
  static GdkFilterReturn filter(GdkXEvent *xevent, GdkEvent *, gpointer data)
  {
    auto *self = static_cast<StartupMessages *>(data);
    XClientMessageEvent *ev = &reinterpret_cast<XEvent *>(xevent)->xclient;
    std::string &text = self->partial[ev->window];
    if (ev->message_type == gdk_x11_atom_to_xatom(self->begin))
      text.clear();
    for (int i = 0; i < 20; i++) {
      if (ev->data.b[i] == '\0') {
        // The identifier is expected to carry the pid between dashes. Both dashes matter: process
        // 234 looks for "-234-" and so does not take a text of process 1234. Texts of others are
        // dropped, but their partial entry is erased all the same.
        const std::string mine = "-" + std::to_string(getpid()) + "-";
        if (text.find(mine) != std::string::npos)
          self->complete.push_back(text);
        self->partial.erase(ev->window);
        return GDK_FILTER_REMOVE;
      }
      text += ev->data.b[i];
    }
    return GDK_FILTER_REMOVE;
  }

  /* The one collector of the process: the toolkit offers no way to remove a filter. */
  static StartupMessages &listen(GdkDisplay *display)
  {
    // The registered filters keep this raw pointer for the rest of the process, so the object is
    // allocated once and not deleted.
    static StartupMessages *self = nullptr;
    if (self == nullptr) {
      self = new StartupMessages();
      self->install(display);
    }
    self->complete.clear();
    self->partial.clear();
    return *self;
  }

  void install(GdkDisplay *display)
  {
    // The atoms are set before the filters are added, because filter() compares message types with
    // begin.
    begin = gdk_atom_intern_static_string("_NET_STARTUP_INFO_BEGIN");
    more = gdk_atom_intern_static_string("_NET_STARTUP_INFO");
    gdk_display_add_client_message_filter(display, begin, filter, this);
    gdk_display_add_client_message_filter(display, more, filter, this);
    GdkWindow *root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    // Startup messages are sent to the root window under the property-change mask, so they reach
    // this client only if it selects that mask there. Adding to the old mask keeps the events the
    // toolkit already asked for.
    gdk_window_set_events(root, (GdkEventMask)(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  }

  /* Runs the main loop until n messages have come (or a few seconds passed). */
  void wait(size_t n)
  {
    // At most 300 rounds of 10 ms, about three seconds. The inner loop dispatches what is pending
    // without blocking, which is when filter() runs. A timeout is not reported here, so callers
    // check the size of complete before indexing it.
    for (int i = 0; i < 300 && complete.size() < n; i++) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10 * 1000);
    }
  }
};

class ExecOnScreen : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "these tests need the X server of the test run";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void SetUp() override { folvan_vfs_init(); }
  void TearDown() override { folvan_vfs_shutdown(); }

  /* Starts the dumper on the default screen; its run. */
  qtest::DumpedRun start(gboolean notify, const std::vector<std::string> &extra_env)
  {
    const std::string dump = qtest::make_temp_dir("dump");
    folvan::StrvPtr env(g_get_environ());
    // g_environ_setenv consumes the array and returns one that may have moved, so ownership is
    // released to it and the result taken back.
    env.reset(g_environ_setenv(env.release(), "QUINTREL_DUMP_DIR", dump.c_str(), TRUE));
    for (const auto &e : extra_env)
      env.reset(g_environ_setenv(env.release(), e.substr(0, e.find('=')).c_str(),
                                 e.substr(e.find('=') + 1).c_str(), TRUE));
    std::string program = qtest::argv_dump_program();
    gchar *argv[] = {program.data(), const_cast<gchar *>("arg"), nullptr};
    folvan::ErrorPtr err;
    EXPECT_TRUE(folvan_vfs_exec_on_screen(nullptr, nullptr, argv, env.get(), (GSpawnFlags)0, notify,
                                          "my-icon", err.out()))
        << (err ? err->message : "");
    auto runs = qtest::wait_for_runs(dump, 1, 0);
    EXPECT_EQ(runs.size(), 1u);
    // A missing run has already been counted as a failure; the blank one keeps the caller from
    // indexing an empty vector.
    return runs.empty() ? qtest::DumpedRun{} : runs[0];
  }
};

TEST_F(ExecOnScreen, StartupIdOnlyForProgramsThatNotify)
{
  // Listening starts before the first program does, as messages sent while the root window's
  // events are not selected would be lost.
  StartupMessages &messages = StartupMessages::listen(gdk_display_get_default());

  qtest::DumpedRun quiet = start(FALSE, {"DESKTOP_STARTUP_ID=stale-id"});
  EXPECT_FALSE(quiet.has_startup_id) << "an inherited identifier must not reach the child";

  qtest::DumpedRun told = start(TRUE, {"DESKTOP_STARTUP_ID=stale-id"});
  ASSERT_TRUE(told.has_startup_id);
  EXPECT_NE(told.startup_id, "stale-id");
  EXPECT_NE(told.startup_id.find("argv-dump"), std::string::npos) << told.startup_id;
  EXPECT_EQ(told.argv, std::vector<std::string>{"arg"});

  // The desktop was told about the sequence before the child started.
  messages.wait(1);
  // Both starts ran in this process, so an announcement of the quiet one would carry the same pid,
  // come first and fail the checks below.
  ASSERT_EQ(messages.complete.size(), 1u);
  const std::string &m = messages.complete[0];
  EXPECT_EQ(m.rfind("new: ", 0), 0u) << m;
  EXPECT_NE(m.find("ID=\"" + told.startup_id + "\""), std::string::npos) << m;
  EXPECT_NE(m.find("ICON=\"my-icon\""), std::string::npos) << m;
  EXPECT_NE(m.find("SCREEN=\"0\""), std::string::npos) << m;
}

TEST_F(ExecOnScreen, AFailedStartEndsItsSequence)
{
  StartupMessages &messages = StartupMessages::listen(gdk_display_get_default());
  gchar *argv[] = {const_cast<gchar *>("/no/such/program"), nullptr};
  folvan::ErrorPtr err;
  EXPECT_FALSE(folvan_vfs_exec_on_screen(nullptr, nullptr, argv, nullptr, (GSpawnFlags)0, TRUE,
                                         nullptr, err.out()));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->domain, G_SPAWN_ERROR);
  messages.wait(2);
  ASSERT_EQ(messages.complete.size(), 2u);
  EXPECT_EQ(messages.complete[0].rfind("new: ", 0), 0u);
  const std::string &added = messages.complete[0];
  // Cuts out the value with its quotes. In 'new: ID="abc" NAME=...' the key is at 5, the value
  // starts at 8 and the space searched for from 5 on is at 13, so 13 - 5 - 3 = 5 characters are
  // taken. This needs ID to be the first key and its value to be free of spaces.
  const std::string id = added.substr(added.find("ID=") + 3, added.find(' ', 5) - added.find("ID=") - 3);
  EXPECT_EQ(messages.complete[1], "remove: ID=" + id);
}

TEST_F(ExecOnScreen, TheChildGetsExactlyOneDisplayOfItsScreen)
{
  const std::string out = qtest::make_temp_dir("env") + "/environ";
  folvan::StrvPtr env(g_get_environ());
  env.reset(g_environ_setenv(env.release(), "DISPLAY", ":4711", TRUE));
  std::string script = "env > '" + out + "'";
  gchar *argv[] = {const_cast<gchar *>("/bin/sh"), const_cast<gchar *>("-c"), script.data(),
                   nullptr};
  folvan::ErrorPtr err;
  ASSERT_TRUE(folvan_vfs_exec_on_screen(gdk_screen_get_default(), nullptr, argv, env.get(),
                                        (GSpawnFlags)0, FALSE, nullptr, err.out()));
  for (int i = 0; i < 500 && qtest::read_file(out).find("\n") == std::string::npos; i++)
    g_usleep(10 * 1000);
  // The first newline shows only that output has begun; the pause leaves env time to write the
  // rest.
  g_usleep(50 * 1000);
  const std::string environ_text = qtest::read_file(out);
  folvan::CharPtr name(gdk_screen_make_display_name(gdk_screen_get_default()));
  size_t count = 0;
  // A match counts only at the start of a line, so that a variable such as WAYLAND_DISPLAY, which
  // also contains "DISPLAY=", is not taken for a second one.
  for (size_t at = environ_text.find("DISPLAY="); at != std::string::npos;
       at = environ_text.find("DISPLAY=", at + 1))
    if (at == 0 || environ_text[at - 1] == '\n')
      ++count;
  EXPECT_EQ(count, 1u) << environ_text;
  EXPECT_NE(environ_text.find("DISPLAY=" + std::string(name.get()) + "\n"), std::string::npos);
}

TEST_F(ExecOnScreen, DesktopEntriesThatNotifyGetAnIdOthersLoseTheirs)
{
  const std::string dir = qtest::make_temp_dir("entries");
  struct {
    const char *keys;
    bool notify;
  } cases[] = {
      {"StartupNotify=true\n", true},
      {"X-KDE-StartupNotify=true\n", true},
      {"StartupNotify=false\n", false},
      {"", false},
  };
  for (const auto &c : cases) {
    const std::string desktop = dir + "/e.desktop", dump = qtest::make_temp_dir("dump");
    qtest::write_file(desktop, "[Desktop Entry]\nType=Application\nName=E\nExec="
                                   + qtest::argv_dump_program() + " %F\n" + c.keys);
    // The launcher is a separate process here and is given an inherited identifier in each case:
    // with notification it must be replaced, without it removed.
    qtest::Result r = qtest::run({qtest::stage_bin("quintrel-vfs"), "launch", desktop},
                                 {"QUINTREL_DUMP_DIR=" + dump, "DESKTOP_STARTUP_ID=inherited"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto runs = qtest::wait_for_runs(dump, 1, 0);
    ASSERT_EQ(runs.size(), 1u) << c.keys;
    EXPECT_EQ(runs[0].has_startup_id, c.notify) << c.keys;
    if (c.notify) {
      EXPECT_NE(runs[0].startup_id, "inherited");
    }
    // Holds as long as the DISPLAY of the test run names no screen itself: ":99" becomes ":99.0".
    EXPECT_EQ(runs[0].display, std::string(g_getenv("DISPLAY")) + ".0"); /* its screen */
  }
}

} // namespace
