// Executing files (programs, "Application" and "Link" entries), opening a file as a
// double-click would, and running handlers, each seen through the runs of a real program.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "tests/vfs/argv-dump.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/apps/folvan-vfs-launch.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/core/folvan-vfs.h"

namespace {

using Words = std::vector<std::string>;

// Types the test files by name alone, whatever they contain. A name that matches none of the three
// patterns, such as data.unknown-ext, gets no type from here.
constexpr const char *kPackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-desktop\"><glob pattern=\"*.desktop\"/></mime-type>\n"
    "  <mime-type type=\"application/x-shellscript\"><glob pattern=\"*.sh\"/></mime-type>\n"
    "  <mime-type type=\"text/x-qtest\"><glob pattern=\"*.qtest\"/></mime-type>\n"
    "</mime-info>\n";

// Nothing is checked by looking at processes. entry() writes a desktop file into dir_, execute()
// or a handler starts the argument recorder named in it, and wait_for_runs() collects the
// arguments and working folders it left in dump_. Both folders are new for each test, so the
// counted runs are the test's own.
class Launch : public testing::Test
{
protected:
  // Runs once, before the first SetUp(), so the compiled package is in place when
  // folvan_vfs_init() is first called.
  static void SetUpTestSuite()
  {
    qtest::compile_mime_package(qtest::sandbox() + "/system/share", kPackage);
  }
  void SetUp() override
  {
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("launch");
    dump_ = qtest::make_temp_dir("dump");
    // Started programs inherit this variable, which is how the recorder learns where to write.
    g_setenv("QUINTREL_DUMP_DIR", dump_.c_str(), TRUE);
  }
  void TearDown() override
  {
    g_unsetenv("QUINTREL_DUMP_DIR");
    folvan_vfs_shutdown();
  }

  // The error is dropped, so this is for names known to be valid.
  static folvan::PathPtr path(const std::string &name)
  {
    return folvan::PathPtr(folvan_vfs_path_new(name.c_str(), nullptr));
  }
  static folvan::PathListPtr paths(const Words &names)
  {
    folvan::PathListPtr list;
    // release() gives the old head to the append call and reset() takes the new one, so the list
    // has one owner throughout and is not freed in between. No names give a null list.
    for (const auto &n : names)
      list.reset(folvan_vfs_path_list_append(list.release(), path(n).get()));
    return list;
  }
  /* Executes the file with paths; TRUE, or FALSE and the error's message in *message. */
  static bool execute(const std::string &file, const Words &args, std::string *message = nullptr)
  {
    folvan::ErrorPtr err;
    folvan::InfoPtr info(folvan_vfs_info_new_for_path(path(file).get(), err.out()));
    EXPECT_TRUE(info) << file;
    // A file that cannot be read has already failed the test above. The caller gets FALSE with
    // *message untouched.
    if (!info)
      return false;
    folvan::PathListPtr list = paths(args);
    const bool ok = folvan_vfs_info_execute(info.get(), nullptr, list.get(), nullptr, err.out());
    if (!ok && message != nullptr)
      *message = err->message;
    return ok;
  }
  // Mode 0644 keeps the entry from being executable, so it can only run by being read as a desktop
  // file. The body needs its own final newline, and Type may be left out for an application.
  void entry(const std::string &name, const std::string &body)
  {
    qtest::write_file(dir_ + "/" + name, "[Desktop Entry]\n" + body, 0644);
  }

  std::string dir_, dump_;
};

TEST_F(Launch, ApplicationEntriesRunOnceWithAllFiles)
{
  // The value has a space in it to show whether a reference stays one word.
  g_setenv("QTEST_WORD", "from env", TRUE);
  const std::string dumper = qtest::argv_dump_program();
  entry("app.desktop", "Type=Application\nName=My App\nIcon=ic\nExec=" + dumper
                           + " %k %c %i $QTEST_WORD %F\n");
  // Exec=/bin/false records nothing, so a recorded run proves that X-Quintrel-Env-Exec was used
  // instead. The four backslashes are two in the file and one after the key file's own unescaping,
  // and that one keeps the second $QTEST_WORD literal.
  entry("env.desktop", "Name=E\nExec=/bin/false\nX-Quintrel-Env-Exec=" + dumper
                           + " \"$QTEST_WORD\" \\\\$QTEST_WORD %f\n");
  const Words files = {dir_ + "/a b.qtest", dir_ + "/c.qtest"};
  ASSERT_TRUE(execute(dir_ + "/app.desktop", files));
  ASSERT_TRUE(execute(dir_ + "/env.desktop", files));
  auto runs = qtest::wait_for_runs(dump_, 2);
  ASSERT_EQ(runs.size(), 2u);
  // Sorted by arguments: "%k" (the entry's own path) comes first.
  EXPECT_EQ(runs[0].argv, (Words{dir_ + "/app.desktop", "My App", "--icon", "ic", "$QTEST_WORD",
                                 files[0], files[1]}));
  EXPECT_EQ(runs[0].cwd, dir_);
  // The quotes around the reference keep "from env" together, and %f takes only the first of the
  // two files.
  EXPECT_EQ(runs[1].argv, (Words{"from env", "$QTEST_WORD", files[0]}));
}

TEST_F(Launch, ApplicationEntriesInATerminal)
{
  const std::string bin = qtest::make_temp_dir("bin");
  // The recorder poses as the terminal, so mutt is never started and need not be installed.
  qtest::write_file(bin + "/qterm", qtest::read_file(qtest::argv_dump_program()), 0755);
  const std::string old_path = g_getenv("PATH");
  // The new folder is put in front instead of replacing the path, and the old value is restored at
  // the end because TearDown() does not touch PATH.
  g_setenv("PATH", (bin + ":" + old_path).c_str(), TRUE);
  qtest::write_file(std::string(g_getenv("XDG_CONFIG_HOME")) + "/pexa4/helpers.rc",
                    "TerminalEmulator=qterm\n");
  entry("t.desktop", "Name=T\nTerminal=true\nExec=mutt -f %f\n");
  EXPECT_TRUE(execute(dir_ + "/t.desktop", {dir_ + "/box"}));
  auto runs = qtest::wait_for_runs(dump_, 1);
  ASSERT_EQ(runs.size(), 1u);
  // The recorder leaves out its own name, so the list begins with the option qterm is given before
  // the command.
  EXPECT_EQ(runs[0].argv, (Words{"-e", "mutt", "-f", dir_ + "/box"}));
  g_setenv("PATH", old_path.c_str(), TRUE);
  g_unlink((std::string(g_getenv("XDG_CONFIG_HOME")) + "/pexa4/helpers.rc").c_str());
}

TEST_F(Launch, LinksOpenTheirUrlAndOtherEntriesFail)
{
  const std::string bin = qtest::make_temp_dir("bin");
  qtest::write_file(bin + "/qbrowser", qtest::read_file(qtest::argv_dump_program()), 0755);
  const std::string rc = std::string(g_getenv("XDG_CONFIG_HOME")) + "/pexa4/helpers.rc";
  // The browser is configured by its full path, so the search path can stay as it is.
  qtest::write_file(rc, "WebBrowser=" + bin + "/qbrowser\n");
  entry("link.desktop", "Type=Link\nName=L\nURL=http://example.invalid/x y\n");
  ASSERT_TRUE(execute(dir_ + "/link.desktop", {}));
  auto runs = qtest::wait_for_runs(dump_, 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argv, Words{"http://example.invalid/x y"});

  // Each entry fails for one reason. dir.desktop has an Exec line that would work, so it must be
  // refused for its Type.
  entry("nourl.desktop", "Type=Link\nName=L\n");
  entry("dir.desktop", "Type=Directory\nName=D\nExec=/bin/true\n");
  entry("noexec.desktop", "Type=Application\nName=N\n");
  struct {
    const char *file;
    const char *message;
  } failures[] = {
      {"nourl.desktop", "No URL field specified"},
      {"dir.desktop", "Invalid desktop file"},
      {"noexec.desktop", "No Exec field specified"},
  };
  for (const auto &f : failures) {
    std::string message;
    EXPECT_FALSE(execute(dir_ + "/" + f.file, {}, &message)) << f.file;
    EXPECT_EQ(message, f.message) << f.file;
  }
  g_unlink(rc.c_str());
}

TEST_F(Launch, ProgramsGetThePathsAsArguments)
{
  // A "%" in the program's own name is not a field code.
  const std::string program = dir_ + "/50%f run.sh";
  qtest::write_file(program, qtest::read_file(qtest::argv_dump_program()), 0755);
  const std::string other = qtest::make_temp_dir("other");
  ASSERT_TRUE(execute(program, {other + "/x y", other + "/z"}));
  ASSERT_TRUE(execute(program, {}));
  // Sorted by arguments, the run without files comes first although it was started second.
  auto runs = qtest::wait_for_runs(dump_, 2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].argv, Words{});
  EXPECT_EQ(runs[0].cwd, dir_); /* the program's folder */
  EXPECT_EQ(runs[1].argv, (Words{other + "/x y", other + "/z"}));
  EXPECT_EQ(runs[1].cwd, other); /* the first file's folder */
}

TEST_F(Launch, OpeningAFileRunsProgramsOrTheDefaultApplication)
{
  const std::string apps = std::string(g_getenv("XDG_DATA_HOME")) + "/applications";
  // Makes qview the default for text/x-qtest, the type that the package gives to *.qtest. The
  // "--view" argument tells its runs from that of run.sh.
  qtest::write_file(apps + "/qview.desktop", "[Desktop Entry]\nType=Application\nName=View\nExec="
                                                 + qtest::argv_dump_program() + " --view %f\n");
  qtest::write_file(apps + "/defaults.list", "[Default Applications]\ntext/x-qtest=qview.desktop\n");
  folvan_vfs_shutdown(); /* the database reads its stores afresh */
  folvan_vfs_init();

  const std::string doc = dir_ + "/doc.qtest", program = dir_ + "/run.sh";
  qtest::write_file(doc, "x");
  qtest::write_file(program, qtest::read_file(qtest::argv_dump_program()), 0755);
  qtest::write_file(dir_ + "/data.unknown-ext", "\x01\x02\x03");
  folvan::ErrorPtr err;
  // The result is 1 when something was started, 2 when no application is known and the choice is
  // left to the caller, and 0 on an error.
  EXPECT_EQ(folvan_vfs_mime_handler_default_exec(doc.c_str(), nullptr, nullptr, err.out()), 1);
  EXPECT_EQ(folvan_vfs_mime_handler_default_exec(program.c_str(), nullptr, nullptr, err.out()), 1);
  folvan::CharPtr uri(g_filename_to_uri(doc.c_str(), nullptr, nullptr));
  // The same document given as a URI must open just as its path does, with the path as the
  // argument.
  EXPECT_EQ(folvan_vfs_mime_handler_default_exec(uri.get(), nullptr, nullptr, err.out()), 1);
  EXPECT_EQ(folvan_vfs_mime_handler_default_exec((dir_ + "/data.unknown-ext").c_str(), nullptr,
                                                 nullptr, err.out()),
            2);
  // The calls above share err, and a result of 2 is not an error. It must also still be empty here
  // because a GError must not be set over an earlier one.
  EXPECT_FALSE(err);
  EXPECT_EQ(folvan_vfs_mime_handler_default_exec((dir_ + "/missing").c_str(), nullptr, nullptr,
                                                 err.out()),
            0);
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));

  // Five calls leave three records, since the results 2 and 0 start nothing.
  auto runs = qtest::wait_for_runs(dump_, 3);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].argv, Words{}); /* the program, run without the chooser */
  EXPECT_EQ(runs[1].argv, (Words{"--view", doc}));
  EXPECT_EQ(runs[2].argv, (Words{"--view", doc}));
}

TEST_F(Launch, HandlersRunOncePerFileUnlessTheyTakeSeveral)
{
  const std::string dumper = qtest::argv_dump_program();
  // %u takes one file and %U takes several. That difference alone decides how often the handler is
  // run for the same list.
  entry("one.desktop", "Name=One\nExec=" + dumper + " one %u\n");
  entry("all.desktop", "Name=All\nExec=" + dumper + " all %k %U\n");
  folvan::MimeApplicationPtr one(
      folvan_vfs_mime_application_new_from_file((dir_ + "/one.desktop").c_str(), "one.desktop"));
  folvan::MimeApplicationPtr all(
      folvan_vfs_mime_application_new_from_file((dir_ + "/all.desktop").c_str(), "all.desktop"));
  ASSERT_TRUE(one && all);
  // The test does not create these files, as only their names matter. The space in "p 1" must show
  // up as "%20" in the URI.
  folvan::PathListPtr list = paths({"/tmp/p 1", "/tmp/p2"});
  folvan::ErrorPtr err;
  EXPECT_TRUE(folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(one.get()), nullptr, list.get(),
                                           err.out()));
  EXPECT_TRUE(folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(all.get()), nullptr, list.get(),
                                           err.out()));
  EXPECT_TRUE(folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(one.get()), nullptr, nullptr,
                                           err.out()));
  // Four runs: two from "one" with two files, one from "all" with both, and one from "one" without
  // a list.
  auto runs = qtest::wait_for_runs(dump_, 4);
  ASSERT_EQ(runs.size(), 4u);
  /* "%k": the desktop file the handler was read from */
  EXPECT_EQ(runs[0].argv,
            (Words{"all", dir_ + "/all.desktop", "file:///tmp/p%201", "file:///tmp/p2"}));
  EXPECT_EQ(runs[1].argv, Words{"one"}); /* no files: once, codes empty */
  EXPECT_EQ(runs[2].argv, (Words{"one", "file:///tmp/p%201"}));
  EXPECT_EQ(runs[3].argv, (Words{"one", "file:///tmp/p2"}));

  // A run that cannot start stops the rest.
  entry("bad.desktop", "Name=Bad\nExec=/bin/true \"%f\n");
  folvan::MimeApplicationPtr bad(
      folvan_vfs_mime_application_new_from_file((dir_ + "/bad.desktop").c_str(), "bad.desktop"));
  ASSERT_TRUE(bad);
  EXPECT_FALSE(folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(bad.get()), nullptr, list.get(),
                                            err.out()));
  EXPECT_EQ(err->domain, G_SHELL_ERROR);
}

} // namespace

namespace {

/* Hostile entries: each row is run for real, as an entry executed by itself, as an entry
 * with the environment references of X-Quintrel-Env-Exec, and as the handler a file is
 * opened with; no name may run as code and every name must arrive as one argument. DUMP
 * stands for the argument recorder; Exec values are written as they stand in the file. */
struct HostileRow {
  const char *exec;
  int files;      /* how many of the hostile names are passed */
  Words expected; /* the recorder's arguments; NAME0, NAME1, BASE0 stand for the names */
};

// The rows put a code bare, in inner quotes, in an assignment and outside the command string. In
// "sh -c 'DUMP \"$1\"' x %f" the x becomes $0 and the name $1. The references $X, $1 and $@ stand
// in single quotes, so they must reach the inner shell unexpanded even in the environment variant.
const HostileRow kHostileRows[] = {
    {"sh -c \"DUMP \\\"%f\\\" >/dev/null\"", 1, {"NAME0"}},
    {"bash -c \"DUMP \\\"%f\\\" >/dev/null\"", 1, {"NAME0"}},
    {"sh -c \"DUMP \\\"%n\\\"\"", 1, {"BASE0"}},
    {"sh -c \"DUMP %F\"", 2, {"NAME0", "NAME1"}},
    {"sh -c \"DUMP \\\"%F\\\"\"", 2, {"NAME0", "NAME1"}},
    {"sh -c 'X=%f; DUMP \"$X\"'", 1, {"NAME0"}},
    {"sh -c 'DUMP \"$1\"' x %f", 1, {"NAME0"}},
    {"bash -c 'DUMP \"$@\"' x %F", 2, {"NAME0", "NAME1"}},
};

} // namespace

TEST_F(Launch, FileNamesNeverRunAsCodeInAnyQuoting)
{
  const std::string dumper = qtest::argv_dump_program();
  const std::string files = qtest::make_temp_dir("hostile");
  // The second name mixes backquotes, both kinds of quote and "$(...)", so that leaving any one
  // quoting style early would expose a command. Neither has a slash after the folder, so both can
  // be real files.
  const Words names = {files + "/$(touch PWNED)", files + "/`touch PWNED`\"'$(touch PWNED)'"};
  for (const auto &n : names)
    qtest::write_file(n, "x");
  int row = 0;
  for (const HostileRow &r : kHostileRows) {
    SCOPED_TRACE(std::string("row ") + std::to_string(row) + ": " + r.exec);
    std::string exec = r.exec;
    // Replaces every DUMP and searches again from the start, so the recorder's own path must not
    // contain that word or the loop would not end.
    for (size_t at; (at = exec.find("DUMP")) != std::string::npos;)
      exec.replace(at, 4, dumper);
    Words expected;
    for (const auto &e : r.expected)
      expected.push_back(e == "NAME0" ? names[0]
                         : e == "NAME1" ? names[1]
                         : e == "BASE0" ? std::string("$(touch PWNED)")
                                        : e);
    // r.files must not exceed the two names there are.
    const Words args(names.begin(), names.begin() + r.files);
    // The number makes the entry names differ, so no row reads a desktop file written for another.
    const std::string n = std::to_string(row++);
    // A new folder for each row, used in place of dump_, since records of earlier rows would
    // otherwise be counted again.
    const std::string dump = qtest::make_temp_dir("dump");
    g_setenv("QUINTREL_DUMP_DIR", dump.c_str(), TRUE);
    entry("plain" + n + ".desktop", "Name=P\nExec=" + exec + "\n");
    entry("env" + n + ".desktop", "Name=E\nExec=/bin/false\nX-Quintrel-Env-Exec=" + exec + "\n");
    std::string message;
    EXPECT_TRUE(execute(dir_ + "/plain" + n + ".desktop", args, &message)) << message;
    EXPECT_TRUE(execute(dir_ + "/env" + n + ".desktop", args, &message)) << message;
    folvan::MimeApplicationPtr app(folvan_vfs_mime_application_new_from_file(
        (dir_ + "/plain" + n + ".desktop").c_str(), "plain.desktop"));
    ASSERT_TRUE(app);
    folvan::PathListPtr list = paths(args);
    folvan::ErrorPtr err;
    EXPECT_TRUE(folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(app.get()), nullptr,
                                             list.get(), err.out()))
        << (err ? err->message : "");
    // One run for each of the three ways to start the entry. Rows with two names use %F, so the
    // handler too runs once and not once per file.
    auto runs = qtest::wait_for_runs(dump, 3);
    EXPECT_EQ(runs.size(), 3u);
    // All three runs must have the same arguments, so their order does not matter, and a wrong
    // count above still lets the recorded ones be compared.
    for (const auto &run : runs)
      EXPECT_EQ(run.argv, expected);
    // The touch in the names has no folder, so its file would appear where the command runs. Both
    // the files' folder and the entry's are checked.
    EXPECT_FALSE(qtest::exists(files + "/PWNED")) << "a file name ran as code";
    EXPECT_FALSE(qtest::exists(dir_ + "/PWNED")) << "a file name ran as code";
    // Removed so that a failure in one row does not show up again in the rows after it.
    g_unlink((files + "/PWNED").c_str());
  }
}
