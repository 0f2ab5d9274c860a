// Cut, copy and paste of files through the real X clipboard: what other programs read from
// us (xclip as the other program), what we read from them, cut files moved once and the
// clipboard emptied, and the forms of clipboard data we accept.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "gui/views/folvan-application.h"
#include "gui/views/folvan-clipboard-manager.h"
#include "tests/gui/model/model-test-util.h"

using folvan::PathListPtr;

namespace
{

// Runs argv as another X client while our main loop serves the clipboard; returns its output.
std::string run_client(const std::vector<std::string> &argv, const std::string &input = {})
{
  // Holds pointers into argv's strings, which outlive the spawn call, and ends with the null that
  // the spawn function expects.
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  GPid pid;
  gint in_fd, out_fd;
  // A child watch needs the child left unreaped. GLib would otherwise reap it itself and the exit
  // could not be observed.
  EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, args.data(), nullptr,
                                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                       nullptr, nullptr, &pid, &in_fd, &out_fd, nullptr, nullptr));
  if (!input.empty()) {
    EXPECT_EQ(write(in_fd, input.data(), input.size()), ssize_t(input.size()));
  }
  // Gives the child end of file on its input; a program that reads its input to the end would
  // otherwise never finish.
  close(in_fd);
  bool exited = false;
  g_child_watch_add(pid, [](GPid, gint, gpointer flag) { *static_cast<bool *>(flag) = true; },
                    &exited);
  // Spins the main loop where waitpid would block: the child asks this process for the clipboard
  // data, and only the running loop can answer.
  EXPECT_TRUE(mtest::spin_until([&] { return exited; })) << argv[0];
  std::string out;
  char buffer[4096];
  ssize_t n;
  // Reads after the child has exited, so read returns 0 at the end of the data. The output must
  // fit in the pipe's buffer, or the child would block on writing and not exit.
  while ((n = read(out_fd, buffer, sizeof buffer)) > 0)
    out.append(buffer, size_t(n));
  close(out_fd);
  g_spawn_close_pid(pid);
  return out;
}

// Asks for the clipboard in one given form, as another program would when it pastes.
std::string read_target(const char *target)
{
  return run_client({"xclip", "-o", "-selection", "clipboard", "-t", target});
}

class ClipboardTest : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    manager_ = folvan_clipboard_manager_get_for_display(gdk_display_get_default());
    app_ = folvan_application_get();
    // Each file contains its own name. The space in "a b.txt" makes the forms differ: a%20b.txt in
    // a URI, unescaped in plain text.
    for (const char *name : {"a b.txt", "c.txt"})
      qtest::write_file(dir_ + "/" + name, name);
    g_mkdir((dir_ + "/one").c_str(), 0755);
    g_mkdir((dir_ + "/two").c_str(), 0755);
  }
  void TearDown() override
  {
    // Pastes run as jobs of the application, so they have to end before the clipboard, the manager
    // and the files go.
    EXPECT_TRUE(mtest::spin_until([&] { return !folvan_application_has_windows(app_); }));
    // The clipboard belongs to the display and outlives the test; clearing it keeps this test's
    // files out of the next one.
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    g_object_unref(manager_);
    g_object_unref(app_);
    mtest::VfsTest::TearDown();
  }

  // The caller owns the list and its file references, and frees both with folvan_file_list_free.
  GList *files(std::initializer_list<const char *> names)
  {
    GList *list = nullptr;
    for (const char *n : names)
      list = g_list_append(list, mtest::file_of(dir_ + "/" + n).release());
    return list;
  }
  std::string uri(const std::string &name)
  {
    folvan::CharPtr u(g_filename_to_uri((dir_ + "/" + name).c_str(), nullptr, nullptr));
    return u.get();
  }
  // The files arrive later through a job, so callers spin until they exist.
  void paste_into(const char *folder)
  {
    folvan_clipboard_manager_paste_files(manager_, mtest::path_of(dir_ + "/" + folder).get(),
                                         nullptr, nullptr, FALSE);
  }
  // Closes the next message dialog and returns its primary text. The dialog runs its own
  // loop inside the paste's callback, so the answer comes from a timer, which that loop runs.
  std::string close_next_dialog()
  {
    struct Seen {
      std::string text;
    } seen;
    guint id = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto *s = static_cast<Seen *>(data);
          GList *toplevels = gtk_window_list_toplevels();
          // The test for an empty text lets only the first dialog through; once its text is
          // stored, later dialogs and ticks are left alone.
          for (GList *l = toplevels; l != nullptr; l = l->next)
            if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
                s->text.empty()) {
              folvan::CharPtr t;
              g_object_get(l->data, "text", t.out(), nullptr);
              s->text = t.get();
              gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CLOSE);
            }
          g_list_free(toplevels);
          return G_SOURCE_CONTINUE;
        },
        &seen);
    // The result is not checked: if no dialog comes, the returned text is empty and the caller's
    // comparison fails.
    mtest::spin_until([&] { return !seen.text.empty(); });
    // The timer points at seen on this stack frame, so it must be removed before the return.
    g_source_remove(id);
    return seen.text;
  }

  FolvanClipboardManager *manager_ = nullptr;
  FolvanApplication *app_ = nullptr;
};

TEST_F(ClipboardTest, OtherProgramsReadCopiedFilesInEachForm)
{
  GList *list = files({"a b.txt", "c.txt"});
  folvan_clipboard_manager_copy_files(manager_, list);
  // Freed before any client reads, so the clipboard data must not depend on the caller's list.
  folvan_file_list_free(list);

  // This form separates its lines with a newline and has none after the last, while text/uri-list
  // ends every line with CRLF.
  EXPECT_EQ(read_target("x-special/gnome-copied-files"),
            "copy\n" + uri("a b.txt") + "\n" + uri("c.txt"));
  EXPECT_EQ(read_target("text/uri-list"), uri("a b.txt") + "\r\n" + uri("c.txt") + "\r\n");
  EXPECT_EQ(read_target("application/x-kde-cutselection"), "0");
  EXPECT_EQ(read_target("UTF8_STRING"), dir_ + "/a b.txt\n" + dir_ + "/c.txt");
  // Spins because the answer may change only once the main loop has dealt with the clipboard's
  // change of owner.
  EXPECT_TRUE(mtest::spin_until([&] { return folvan_clipboard_manager_get_can_paste(manager_); }));
}

TEST_F(ClipboardTest, CutFilesMoveOnceAndTheSecondPasteFindsNothing)
{
  GList *list = files({"a b.txt", "c.txt"});
  folvan_clipboard_manager_cut_files(manager_, list);
  EXPECT_TRUE(folvan_clipboard_manager_has_cutted_file(manager_, FOLVAN_FILE(list->data)));
  EXPECT_EQ(read_target("application/x-kde-cutselection"), "1");
  EXPECT_EQ(read_target("x-special/gnome-copied-files").rfind("cut\n", 0), 0u);

  paste_into("one");
  // Both files have to arrive before the checks below, which expect the source gone and the cut
  // mark cleared.
  EXPECT_TRUE(mtest::spin_until([&] {
    return qtest::exists(dir_ + "/one/a b.txt") && qtest::exists(dir_ + "/one/c.txt");
  }));
  EXPECT_FALSE(qtest::exists(dir_ + "/a b.txt"));
  EXPECT_FALSE(folvan_clipboard_manager_has_cutted_file(manager_, FOLVAN_FILE(list->data)));
  // Kept until here because the checks above still look at its first file.
  folvan_file_list_free(list);

  paste_into("two");
  EXPECT_EQ(close_next_dialog(), "There is nothing on the clipboard to paste.");
  EXPECT_FALSE(qtest::exists(dir_ + "/two/a b.txt"));
}

TEST_F(ClipboardTest, CopiedFilesPasteTwiceAndStayOnTheClipboard)
{
  GList *list = files({"c.txt"});
  folvan_clipboard_manager_copy_files(manager_, list);
  folvan_file_list_free(list);
  paste_into("one");
  EXPECT_TRUE(mtest::spin_until([&] { return qtest::exists(dir_ + "/one/c.txt"); }));
  paste_into("two");
  EXPECT_TRUE(mtest::spin_until([&] { return qtest::exists(dir_ + "/two/c.txt"); }));
  EXPECT_TRUE(qtest::exists(dir_ + "/c.txt"));
  // After two pastes the data is still served and still says "copy"; a cut would have emptied the
  // clipboard.
  EXPECT_EQ(read_target("x-special/gnome-copied-files"), "copy\n" + uri("c.txt"));
}

TEST_F(ClipboardTest, FilesAnotherProgramPutOnTheClipboardPasteFromAUriList)
{
  // xclip owns the clipboard with nothing but text/uri-list until we are done
  GPid pid;
  std::vector<const char *> argv = {"xclip", "-i", "-selection", "clipboard", "-t",
                                    "text/uri-list", nullptr};
  gint in_fd;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself, so no child watch is needed
  // here.
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv.data()), nullptr,
                                       G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid, &in_fd,
                                       nullptr, nullptr, nullptr));
  // Mixes two kinds of line on purpose: an escaped URI ending in CRLF and a plain path ending in a
  // bare newline.
  std::string list = uri("a b.txt") + "\r\n" + dir_ + "/c.txt\n";
  ASSERT_EQ(write(in_fd, list.data(), list.size()), ssize_t(list.size()));
  // xclip reads its input to the end before it offers the selection, so the wait below would fail
  // without this close.
  close(in_fd);
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_clipboard_manager_get_can_paste(manager_); }));
  paste_into("one");
  EXPECT_TRUE(mtest::spin_until([&] {
    return qtest::exists(dir_ + "/one/a b.txt") && qtest::exists(dir_ + "/one/c.txt");
  }));
  EXPECT_TRUE(qtest::exists(dir_ + "/a b.txt")); /* a copy: no cut marker */
  kill(pid, SIGTERM);
}

TEST_F(ClipboardTest, AFileThatGoesAwayLeavesTheClipboard)
{
  GList *list = files({"a b.txt", "c.txt"});
  folvan_clipboard_manager_copy_files(manager_, list);
  // Destroys the first file, "a b.txt", after the copy, so the clipboard data has to be produced
  // without it.
  folvan_file_destroy(FOLVAN_FILE(list->data));
  folvan_file_list_free(list);
  EXPECT_EQ(read_target("x-special/gnome-copied-files"), "copy\n" + uri("c.txt"));
}

TEST_F(ClipboardTest, TheDesktopsFormsOfClipboardDataAreRead)
{
  const struct {
    const char *data;
    gsize length; /* 0: the whole text */
    bool cut;
    std::vector<std::string> paths;
  } cases[] = {
      {"copy\nfile:///tmp/a\nfile:///tmp/b", 0, false, {"/tmp/a", "/tmp/b"}},
      {"CUT\nfile:///tmp/a", 0, true, {"/tmp/a"}},                      /* header in any case */
      {"cut\r\nfile:///tmp/a\r\n", 0, true, {"/tmp/a"}},                /* CRLF lines */
      {"file:///tmp/a%20b\r\n/tmp/c\r\n", 0, false, {"/tmp/a b", "/tmp/c"}}, /* no header: copy */
      {"copy\n/tmp/a\n\0", 13, false, {"/tmp/a"}},                      /* a final NUL counted */
      {"# comment\n/tmp/a", 0, false, {"/tmp/a"}},
      {"copy\n", 0, false, {}},
      {"copy\nhttp://example.com/x", 0, false, {}}, /* nothing we can read: nothing to paste */
  };
  for (const auto &c : cases) {
    // Starts as the opposite of the expected value, so the check below passes only if the parser
    // really sets it.
    gboolean cut = !c.cut;
    // An explicit length is needed where the data includes its final NUL: "copy\n" is 5 bytes,
    // "/tmp/a\n" is 7 and the NUL makes 13, while strlen would stop at 12.
    gsize length = c.length != 0 ? c.length : strlen(c.data);
    PathListPtr paths(folvan_clipboard_manager_parse(c.data, length, &cut));
    std::vector<std::string> got;
    // An empty result is a null list: the loop does not run and got stays empty, as the cases
    // without paths expect.
    for (GList *l = paths.get(); l != nullptr; l = l->next) {
      folvan::CharPtr s(folvan_vfs_path_dup_string(static_cast<FolvanVfsPath *>(l->data)));
      got.push_back(s.get());
    }
    EXPECT_EQ(got, c.paths) << c.data;
    // With no paths there is nothing to move or copy, so the flag is left unchecked.
    if (!c.paths.empty()) {
      EXPECT_EQ(bool(cut), c.cut) << c.data;
    }
  }
}

} // namespace
