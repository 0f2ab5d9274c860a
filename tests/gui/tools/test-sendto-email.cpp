// The mail tool run in this process on real files, with the real zip and a recording mail
// reader named in helpers.rc; its dialogs are answered from a timer, which also counts them.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "app/folvan-sendto-email.h"
#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "tests/vfs/argv-dump.h"

using folvan::CharPtr;

namespace {

// The globs matter: the test files hold filler text, so a ".zip" among them can be taken for an
// archive only by its name.
const char kPackage[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/plain"><comment>plain text</comment><glob pattern="*.txt"/></mime-type>
  <mime-type type="application/zip"><comment>Zip archive</comment><glob pattern="*.zip"/></mime-type>
</mime-info>
)";

/* A dialog the tool showed: its primary text and the labels of its buttons. */
struct Shown {
  std::string text;
  std::vector<std::string> buttons;
};

/* Answers every dialog the tool shows with answer(dialog), from a timer. */
class Dialogs
{
public:
  /* GTK_RESPONSE_NONE leaves the dialog running (asked again later); by default the
   * compression runs its course and every question is cancelled */
  std::function<gint(const Shown &)> answer = [](const Shown &s) -> gint {
    return s.text == "Compressing files..." ? GTK_RESPONSE_NONE : GTK_RESPONSE_CANCEL;
  };
  // Holds the dialogs that got an answer, in that order. One that answer() leaves running is not
  // listed, so with the default answer the compression dialog does not count as a question.
  std::vector<Shown> shown;

  // The timer fires only while the default main loop runs, so the answers come while the tool
  // waits in a loop of its own. It holds this pointer, so the object must stay in place until the
  // destructor removes the timer.
  Dialogs() { source_ = g_timeout_add(20, poll, this); }
  ~Dialogs() { g_source_remove(source_); }

private:
  static gboolean poll(gpointer data)
  {
    auto *self = static_cast<Dialogs *>(data);
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next) {
      GtkWidget *w = GTK_WIDGET(l->data);
      // An answered dialog can stay visible until the tool gets control back; without the mark a
      // later tick would answer and count it a second time.
      if (!GTK_IS_DIALOG(w) || !gtk_widget_get_visible(w)
          || g_object_get_data(G_OBJECT(w), "answered") != nullptr)
        continue;
      Shown s;
      if (GTK_IS_MESSAGE_DIALOG(w)) {
        gchar *text = nullptr;
        g_object_get(w, "text", &text, NULL);
        s.text = text != nullptr ? text : "";
        g_free(text);
      } else {
        s.text = gtk_window_get_title(GTK_WINDOW(w));
      }
      GList *buttons = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(w)->action_area));
      for (GList *b = buttons; b != nullptr; b = b->next)
        if (GTK_IS_BUTTON(b->data))
          s.buttons.push_back(gtk_button_get_label(GTK_BUTTON(b->data)));
      g_list_free(buttons);
      std::reverse(s.buttons.begin(), s.buttons.end()); /* packed from the end */
      const gint response = self->answer(s);
      if (response == GTK_RESPONSE_NONE)
        continue;
      // Any non-null value serves as the mark. It is set only after answer() has decided, so a
      // dialog left running is asked about again at a later tick, about 20 ms on.
      g_object_set_data(G_OBJECT(w), "answered", w);
      self->shown.push_back(s);
      gtk_dialog_response(GTK_DIALOG(w), response);
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }
  guint source_;
};

class SendToEmail : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const std::string data = qtest::sandbox() + "/system/share";
    if (!qtest::exists(data + "/mime/mime.cache"))
      qtest::compile_mime_package(data, kPackage);
  }

  void SetUp() override
  {
    dump_ = qtest::make_temp_dir("dump");
    // The tool runs in this process, so the mail reader it starts inherits this variable and
    // records its arguments there.
    g_setenv("QUINTREL_DUMP_DIR", dump_.c_str(), TRUE);
    const std::string rc = std::string(g_getenv("XDG_CONFIG_HOME")) + "/pexa4";
    g_mkdir_with_parents(rc.c_str(), 0700);
    qtest::write_file(rc + "/helpers.rc", "MailReader=" + qtest::argv_dump_program() + "\n");
    files_ = qtest::make_temp_dir("files");
    path_ = g_getenv("PATH");
  }
  void TearDown() override { g_setenv("PATH", path_.c_str(), TRUE); }

  /* Runs the tool on args; its exit status. */
  int send(std::vector<std::string> args)
  {
    // The name goes in as argv[0] before any pointer is taken, because the insertion moves the
    // strings. args is this call's own copy, so the pointers hold until the tool returns; the
    // count passed leaves out the closing null.
    args.insert(args.begin(), "quintrel-sendto-email");
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    return folvan_sendto_email_main(static_cast<int>(args.size()), argv.data());
  }

  /* The files the mail reader was asked to attach, as local file names. */
  std::vector<std::string> attached()
  {
    // The whole link has to arrive as one argument of one run. Anything else ends with an empty
    // list, so that the caller's comparison fails instead of an index running out of range.
    std::vector<qtest::DumpedRun> runs = qtest::wait_for_runs(dump_, 1);
    EXPECT_EQ(runs.size(), 1u);
    if (runs.size() != 1 || runs[0].argv.size() != 1)
      return {};
    const std::string uri = runs[0].argv[0];
    EXPECT_EQ(uri.rfind("mailto:?", 0), 0u) << uri;
    std::vector<std::string> files;
    // The link is split before it is decoded, because an '&' within a name is written %26 there;
    // decoding first would cut "a&b.txt" in two.
    for (const std::string &param : split(uri.substr(strlen("mailto:?")), '&')) {
      EXPECT_EQ(param.rfind("attach=", 0), 0u) << param;
      CharPtr file(g_filename_from_uri(param.c_str() + strlen("attach="), nullptr, nullptr));
      EXPECT_TRUE(file) << param;
      files.push_back(file ? file.get() : "");
    }
    return files;
  }

  static std::vector<std::string> split(const std::string &text, char sep)
  {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are kept: "a&&b" gives "a", "" and "b", and a text without a separator comes
    // back as one part. The loop leaves start behind the last separator, for the rest taken below.
    for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
      parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
  }

  /* The tool's temporary folders that exist now. */
  static std::vector<std::string> temporary_folders()
  {
    std::vector<std::string> found;
    GDir *dir = g_dir_open(g_get_tmp_dir(), 0, nullptr);
    // A directory that cannot be opened counts as empty. The whole temporary directory is
    // searched, so a folder left by an earlier test would be found too; that is why tests that
    // receive an archive remove its folder at their end.
    for (const gchar *n = dir ? g_dir_read_name(dir) : nullptr; n != nullptr; n = g_dir_read_name(dir))
      if (g_str_has_prefix(n, "quintrel-sendto-email."))
        found.push_back(std::string(g_get_tmp_dir()) + "/" + n);
    if (dir != nullptr)
      g_dir_close(dir);
    return found;
  }

  static std::vector<std::string> listing(const std::string &folder)
  {
    std::vector<std::string> names;
    GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
    for (const gchar *n = dir ? g_dir_read_name(dir) : nullptr; n != nullptr; n = g_dir_read_name(dir))
      names.push_back(n);
    if (dir != nullptr)
      g_dir_close(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

  /* The entries of a ZIP archive, sorted, after checking that it tests sound. */
  static std::vector<std::string> zip_entries(const std::string &archive)
  {
    qtest::Result t = qtest::run({"unzip", "-t", archive});
    EXPECT_EQ(t.status, 0) << t.out << t.err;
    qtest::Result z = qtest::run({"unzip", "-Z1", archive});
    EXPECT_EQ(z.status, 0) << z.err;
    std::vector<std::string> names = qtest::split_lines(z.out);
    std::sort(names.begin(), names.end());
    return names;
  }

  /* Puts a program named zip running script first on the search path. */
  void fake_zip(const std::string &script)
  {
    const std::string bin = qtest::make_temp_dir("bin");
    qtest::write_file(bin + "/zip", "#!/bin/sh\n" + script, 0755);
    // Builds on the saved path, not on the current one, so the fakes of several cases do not pile
    // up. The old path stays behind the new folder, so the script still finds tools such as sleep.
    g_setenv("PATH", (bin + ":" + path_).c_str(), TRUE);
  }

  std::string dump_, files_, path_;
};

TEST_F(SendToEmail, AFolderIsArchivedWithoutAQuestionUnderItsOwnNames)
{
  const std::string folder = files_ + "/Report ü";
  g_mkdir_with_parents((folder + "/sub").c_str(), 0700);
  // zip's own wildcards, an option-like name and UTF-8 must all arrive literally
  const std::vector<std::string> names = {"[1].txt", "*", "-r", "grüße.txt", "sub/inner.txt"};
  for (const std::string &n : names)
    qtest::write_file(folder + "/" + n, "contents of " + n + "\n");
  qtest::write_file(folder + "/1.txt", "a file the wildcard [1] would have matched\n");

  Dialogs dialogs;
  EXPECT_EQ(send({folder}), 0);
  // The default answer leaves the compression dialog unlisted, so an entry here would be a real
  // question. The message is built only on failure, when shown[0] exists.
  EXPECT_TRUE(dialogs.shown.empty()) << "asked: " << dialogs.shown[0].text;

  std::vector<std::string> files = attached();
  ASSERT_EQ(files.size(), 1u);
  const std::string archive = files[0];
  CharPtr temp(g_path_get_dirname(archive.c_str()));
  // The archive's folder has to be there after the tool has returned, since the mail reader may
  // read it only later.
  EXPECT_EQ(temporary_folders(), std::vector<std::string>{temp.get()});
  CharPtr base(g_path_get_basename(archive.c_str()));
  EXPECT_STREQ(base.get(), "Report ü.zip");
  // only the archive is left for the mail reader: the links went with zip
  EXPECT_EQ(listing(temp.get()), std::vector<std::string>{"Report ü.zip"});

  // Folders have entries of their own, ending in a slash. With the five names that makes eight
  // entries.
  std::vector<std::string> expected = {"Report ü/", "Report ü/1.txt", "Report ü/sub/"};
  for (const std::string &n : names)
    expected.push_back("Report ü/" + n);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(zip_entries(archive), expected);
  // unzip itself reads wildcards; "[[]" is its literal "["
  qtest::Result r = qtest::run({"unzip", "-p", archive, "Report ü/[[]1].txt"});
  EXPECT_EQ(r.out, "contents of [1].txt\n");
  qtest::remove_tree(temp.get());
}

TEST_F(SendToEmail, SeveralFilesGoDirectlyWhenTheUserSaysSo)
{
  // names that end a URI's parameter, its query or its path early
  const std::vector<std::string> names = {"a&b.txt", "what?.txt", "#1.txt", "x,y.txt",
                                          "-n.txt", "ü [1].txt"};
  std::vector<std::string> args;
  for (const std::string &n : names) {
    qtest::write_file(files_ + "/" + n, n);
    args.push_back(files_ + "/" + n);
  }
  Dialogs dialogs;
  dialogs.answer = [](const Shown &) -> gint { return 1; /* "Send directly" */ };
  EXPECT_EQ(send(args), 0);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "Send 6 files as compressed archive?");
  // A stock button's label is its stock identifier, hence "gtk-cancel". The order is the one
  // poll() produces by reversing the children.
  EXPECT_EQ(dialogs.shown[0].buttons,
            (std::vector<std::string>{"gtk-cancel", "Send _directly", "Send as _archive"}));
  EXPECT_EQ(attached(), args);
  EXPECT_TRUE(temporary_folders().empty());
}

TEST_F(SendToEmail, SeveralFilesAsArchiveAreNamedAfterTheirFolder)
{
  const std::string folder = files_ + "/Holiday";
  g_mkdir(folder.c_str(), 0700);
  std::vector<std::string> args;
  for (const char *n : {"one.txt", "-two.txt", "thr*ee.txt"}) {
    qtest::write_file(folder + "/" + n, n);
    args.push_back(folder + "/" + n);
  }
  Dialogs dialogs;
  dialogs.answer = [](const Shown &s) -> gint {
    return s.text == "Compressing files..." ? GTK_RESPONSE_NONE : 0 /* archive */;
  };
  EXPECT_EQ(send(args), 0);
  std::vector<std::string> files = attached();
  ASSERT_EQ(files.size(), 1u);
  CharPtr base(g_path_get_basename(files[0].c_str()));
  EXPECT_STREQ(base.get(), "Holiday.zip");
  // Several files are stored at the top level, without the folder name that prefixes the entries
  // of a single folder. The dash sorts before the letters, so "-two.txt" leads.
  EXPECT_EQ(zip_entries(files[0]), (std::vector<std::string>{"-two.txt", "one.txt", "thr*ee.txt"}));
  CharPtr temp(g_path_get_dirname(files[0].c_str()));
  qtest::remove_tree(temp.get());
}

TEST_F(SendToEmail, WhatIsSentWithoutAQuestion)
{
  // The limit is 200 * 1024 = 204800 bytes, which still passes; one byte more asks. Two text files
  // ask even at 10 bytes each, while two archives pass although one of them has 300000 bytes.
  struct {
    const char *what;
    std::vector<std::pair<std::string, size_t>> files; /* name, size */
    bool asks;
  } cases[] = {
      {"one file at the limit", {{"a.txt", 204800}}, false},
      {"one file a byte over", {{"b.txt", 204801}}, true},
      {"two small files", {{"c.txt", 10}, {"d.txt", 10}}, true},
      {"two archives", {{"e.zip", 300000}, {"f.zip", 10}}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = qtest::make_temp_dir("case");
    std::vector<std::string> args;
    for (const auto &[name, size] : c.files) {
      qtest::write_file(dir + "/" + name, std::string(size, 'x'));
      args.push_back(dir + "/" + name);
    }
    // Each case records into a folder of its own, to which dump_ is pointed below; otherwise
    // attached(), which expects exactly one run, would also count those of earlier cases.
    const std::string dump = qtest::make_temp_dir("dump");
    g_setenv("QUINTREL_DUMP_DIR", dump.c_str(), TRUE);
    Dialogs dialogs; /* a question is cancelled: nothing is sent */
    EXPECT_EQ(send(args), 0);
    EXPECT_EQ(dialogs.shown.size(), c.asks ? 1u : 0u);
    dump_ = dump;
    if (c.asks) {
      EXPECT_TRUE(qtest::wait_for_runs(dump, 0, 300).empty());
    } else {
      EXPECT_EQ(attached(), args);
    }
  }
  EXPECT_TRUE(temporary_folders().empty());
}

TEST_F(SendToEmail, EveryFailureRemovesTheTemporaryFolderAndSendsNothing)
{
  const std::string a = files_ + "/a", b = files_ + "/b";
  g_mkdir(a.c_str(), 0700);
  g_mkdir(b.c_str(), 0700);
  qtest::write_file(a + "/same.txt", "1");
  qtest::write_file(b + "/same.txt", "2");
  // Written by the script of the third case: exec keeps the shell's pid, so $$ is also the pid of
  // the sleep that follows. Once the file exists, the answer below knows that there is a running
  // zip to cancel.
  const std::string pidfile = files_ + "/zip.pid";
  struct {
    const char *what;
    std::string zip; /* a zip of the case's own, or "" for the real one */
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"two files of one name", "", {a + "/same.txt", b + "/same.txt"},
       "Failed to create symbolic link for \"same.txt\"."},
      {"zip fails", "exit 12\n", {a}, "Failed to compress 1 file."},
      {"zip is cancelled", "echo $$ > '" + pidfile + "'\nexec sleep 30\n", {a, b},
       "Failed to compress 2 files."},
      {"zip is not there", "#", {a}, "Failed to compress 1 file."},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    // "#" is a marker, not a script: the search path then leads to no zip at all.
    if (c.zip == "#")
      g_setenv("PATH", "/nonexistent", TRUE);
    else if (!c.zip.empty())
      fake_zip(c.zip);
    Dialogs dialogs;
    std::vector<std::string> errors;
    dialogs.answer = [&](const Shown &s) -> gint {
      /* the running zip is cancelled; one that ends is waited for */
      if (s.text == "Compressing files...")
        return qtest::exists(pidfile) ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_NONE;
      // The question whether to archive has three buttons (cancel, directly, archive), which tells
      // it from an error message.
      if (s.buttons.size() == 3)
        return 0; /* archive */
      errors.push_back(s.text);
      return GTK_RESPONSE_CLOSE;
    };
    // These failures are reported in a dialog while the status stays 0, so the collected errors,
    // not the status, tell the cases apart.
    EXPECT_EQ(send(c.args), 0);
    g_setenv("PATH", path_.c_str(), TRUE);
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    EXPECT_TRUE(temporary_folders().empty());
    EXPECT_TRUE(qtest::read_runs(dump_).empty());
  }
  // the cancelled zip was stopped and waited for, not left running
  const int pid = std::stoi(qtest::read_file(pidfile));
  // Signal 0 only tests whether the process exists. A killed child that nobody has waited for
  // keeps its pid and would give 0, so -1 shows both that it ended and that it was reaped.
  EXPECT_EQ(kill(pid, 0), -1);
}

TEST_F(SendToEmail, ArgumentErrorsEndWithStatusOne)
{
  const std::string quintrel = qtest::stage_bin("quintrel");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "Usage: quintrel-sendto-email [FILES...]\n"},
      {{"/"}, "quintrel-sendto-email: Invalid argument \"/\": File too large\n"},
      {{files_, files_ + "/missing"}, "quintrel-sendto-email: Invalid argument \"" + files_
                                          + "/missing\": "},
  };
  for (const auto &c : cases) {
    std::vector<std::string> argv = {quintrel, "--internal-command", "quintrel-sendto-email"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    qtest::Result r = qtest::run(argv);
    EXPECT_EQ(r.status, 1);
    // Only the beginning is compared: in the third case the expected text stops after the colon,
    // and the reason that follows is left open.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
  // the client without the toolkit hands the tool to the program that has it
  qtest::Result r = qtest::run({qtest::stage_bin("quintrel-vfs"), "--internal-command",
                                "quintrel-sendto-email", "/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Invalid argument \"/\""), std::string::npos) << r.err;
  // The programs inherit the dump folder from this process, so a mail reader started in spite of
  // an error would be recorded there.
  EXPECT_TRUE(qtest::read_runs(dump_).empty());
}

TEST(SendToEmailLink, EachFileGetsItsOwnAttachment)
{
  const gchar *uris[] = {"file:///a&b", "file:///c%3Fd", "file:///e,f#", nullptr};
  CharPtr link(folvan_sendto_email_mailto(uris));
  // '&', ',' and '#' could be read as part of the link's own syntax and are escaped to %26, %2C
  // and %23. The %3F was escaped in the input already and is taken over as it is, not turned into
  // %253F.
  EXPECT_STREQ(link.get(), "mailto:?attach=file:///a%26b&attach=file:///c%3Fd&attach=file:///e%2Cf%23");
}

} // namespace
