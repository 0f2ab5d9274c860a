// Key-file handles: lenient reading, locales, merging of folders, atomic write-back.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pexa/pexa-rc.h"
#include "pexa/pexa-util.h"
#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace {

// GoogleTest builds a new fixture object for each test, so the initialiser of dir runs again each
// time. The tests of merged configuration use the XDG folders instead, which main sets once for
// the whole program, so each of them needs a file name of its own.
class Rc : public testing::Test
{
protected:
  std::string dir = qtest::make_temp_dir("rc");
};

TEST_F(Rc, ReadsTypedAndLocalisedValues)
{
  std::string f = dir + "/a.rc";
  // One file mixes valid entries with lines a strict parser would refuse: a key before any group,
  // a line without an equals sign and a malformed group header. Opening must still succeed, and
  // the entries around the bad lines must stay readable.
  qtest::write_file(f, "TopLevel=yes\n"
                       "garbage line without equals\n"
                       "[General]\n"
                       "Name=Plain\n"
                       "Name[de]=Deutsch\n"
                       "Name[de_AT]=Oesterreich\n"
                       "Flag = true\n"
                       "Off=0\n"
                       "Num=42\n"
                       "List=a;b;c;\n"
                       "Escaped=one\\ntwo\n"
                       "[Bad[Group]\n"
                       "Hidden=1\n");
  PexaRc *rc = pexa_rc_simple_open(f.c_str(), TRUE);
  ASSERT_NE(rc, nullptr);
  EXPECT_TRUE(pexa_rc_read_bool_entry(rc, "TopLevel", FALSE)); /* keys before any group */
  pexa_rc_set_group(rc, "General");
  EXPECT_STREQ(pexa_rc_get_group(rc), "General");
  EXPECT_STREQ(pexa_rc_read_entry_untranslated(rc, "Name", nullptr), "Plain");
  EXPECT_TRUE(pexa_rc_read_bool_entry(rc, "Flag", FALSE));
  EXPECT_FALSE(pexa_rc_read_bool_entry(rc, "Off", TRUE));
  EXPECT_TRUE(pexa_rc_read_bool_entry(rc, "Missing", TRUE));
  EXPECT_EQ(pexa_rc_read_int_entry(rc, "Num", 0), 42);
  // Name holds text, so the integer read falls back to the caller's default, 7, rather than to 0.
  EXPECT_EQ(pexa_rc_read_int_entry(rc, "Name", 7), 7);
  EXPECT_STREQ(pexa_rc_read_entry(rc, "Escaped", nullptr), "one\ntwo");
  // The separator after c ends the last item and does not begin an empty fourth one. The returned
  // array belongs to the caller, hence the StrvPtr.
  folvan::StrvPtr list(pexa_rc_read_list_entry(rc, "List", ";"));
  ASSERT_EQ(g_strv_length(list.get()), 3u);
  EXPECT_STREQ(list.get()[2], "c");
  // The header has a bracket inside its name, so no such group comes into being.
  EXPECT_FALSE(pexa_rc_has_group(rc, "Bad[Group"));

  // With no Name[de_DE] in the file, de_DE.UTF-8 falls back to Name[de], while de_AT takes its own
  // entry even with a codeset and modifier attached. The last row shows that the language must
  // match as a whole: de is only a prefix of deu.
  struct {
    const char *locale, *expect;
  } locales[] = {{"de_DE.UTF-8", "Deutsch"}, {"de_AT", "Oesterreich"}, {"de_AT.UTF-8@euro", "Oesterreich"},
                 {"fr_FR.UTF-8", "Plain"}, {"C", "Plain"}, {"deu", "Plain"}};
  // The handle was opened before the loop and stays open, so the locale has to be looked up at
  // each read and not fixed at opening.
  for (const auto &l : locales) {
    g_setenv("LC_ALL", l.locale, TRUE);
    EXPECT_STREQ(pexa_rc_read_entry(rc, "Name", nullptr), l.expect) << l.locale;
  }
  // Back to the value main sets, since the environment is shared by all tests of the program.
  g_setenv("LC_ALL", "C.UTF-8", TRUE);
  folvan::StrvPtr keys(pexa_rc_get_entries(rc, "General"));
  EXPECT_EQ(g_strv_length(keys.get()), 6u); /* localised variants are not separate keys */
  pexa_rc_close(rc);
}

TEST_F(Rc, MissingFileGivesNoReadOnlyHandle)
{
  EXPECT_EQ(pexa_rc_simple_open((dir + "/none.rc").c_str(), TRUE), nullptr);
  EXPECT_EQ(pexa_rc_config_open(PEXA_RESOURCE_CONFIG, "Quintrel-none/x.rc", TRUE), nullptr);
}

TEST_F(Rc, WritesBackAtomicallyKeepingMode)
{
  std::string f = dir + "/w.rc";
  qtest::write_file(f, "[G]\nA=1\n", 0600);
  PexaRc *rc = pexa_rc_simple_open(f.c_str(), FALSE);
  pexa_rc_set_group(rc, "G");
  pexa_rc_write_entry(rc, "B", "two words");
  pexa_rc_write_entry(rc, "C", "multi\nline");
  // A null group selects the keys before the first header. They are written last here but must
  // come out first in the file, followed by a blank line.
  pexa_rc_set_group(rc, nullptr);
  pexa_rc_write_bool_entry(rc, "Top", TRUE);
  EXPECT_TRUE(pexa_rc_close(rc));
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The line break inside C is stored as a backslash and an n, so the value stays on one line; the
  // second opening checks that reading turns it back.
  EXPECT_EQ(qtest::read_file(f), "Top=true\n\n[G]\nA=1\nB=two words\nC=multi\\nline\n");
  rc = pexa_rc_simple_open(f.c_str(), TRUE);
  pexa_rc_set_group(rc, "G");
  EXPECT_STREQ(pexa_rc_read_entry(rc, "C", nullptr), "multi\nline");
  pexa_rc_close(rc);
}

TEST_F(Rc, FailedWriteKeepsTheOldFile)
{
  // A full disk, made real for root too: the child may write files of at most 64 bytes.
  std::string f = dir + "/keep.rc";
  std::string old = "[G]\nA=old\n";
  qtest::write_file(f, old);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write call fail with an error that the flush can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {64, 64};
    setrlimit(RLIMIT_FSIZE, &lim);
    PexaRc *rc = pexa_rc_simple_open(f.c_str(), FALSE);
    pexa_rc_set_group(rc, "G");
    // The new content is 207 bytes against a limit of 64: 4 for the header line, 2 for "A=", 200
    // for the value and 1 for the line break.
    pexa_rc_write_entry(rc, "A", std::string(200, 'n').c_str());
    GError *err = nullptr;
    bool failed = !pexa_rc_flush(rc, &err) && err != nullptr && err->domain == G_FILE_ERROR;
    // The exit status carries the verdict, because a failed expectation in the child would not
    // reach the parent's results. _exit also skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(failed ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the flush did not report the failed write";
  EXPECT_EQ(qtest::read_file(f), old);
  // No temporary file is left beside it; the writers' lock file stays for the next writer.
  GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
  // The folder is read in no particular order, so the names are compared as a set.
  std::set<std::string> entries;
  while (const gchar *name = g_dir_read_name(d))
    entries.insert(name);
  g_dir_close(d);
  EXPECT_EQ(entries, (std::set<std::string>{"keep.rc", "keep.rc.lock"}));
}

TEST_F(Rc, ConfigMergesFoldersAndWritesPerUser)
{
  std::string system = std::string(g_getenv("XDG_CONFIG_DIRS")) + "/QuintrelTest/m.rc";
  std::string user = std::string(g_getenv("XDG_CONFIG_HOME")) + "/QuintrelTest/m.rc";
  qtest::write_file(system, "[G]\nA=system\nB=system\n[Only]\nX=1\n");
  qtest::write_file(user, "[G]\nA=user\n");
  PexaRc *rc = pexa_rc_config_open(PEXA_RESOURCE_CONFIG, "QuintrelTest/m.rc", FALSE);
  ASSERT_NE(rc, nullptr);
  pexa_rc_set_group(rc, "G");
  EXPECT_STREQ(pexa_rc_read_entry(rc, "A", nullptr), "user");
  EXPECT_STREQ(pexa_rc_read_entry(rc, "B", nullptr), "system");
  EXPECT_TRUE(pexa_rc_has_group(rc, "Only"));
  pexa_rc_write_entry(rc, "B", "mine");
  pexa_rc_close(rc);
  EXPECT_EQ(qtest::read_file(system), "[G]\nA=system\nB=system\n[Only]\nX=1\n");
  // Only the changed key is added to the user's file. The merged view also held the group Only,
  // but copying it here would hide later changes to the system file.
  EXPECT_EQ(qtest::read_file(user), "[G]\nA=user\nB=mine\n");
}

TEST_F(Rc, WritableHandlesTakeTurnsAndReadWhatTheOtherWrote)
{
  std::string user = std::string(g_getenv("XDG_CONFIG_HOME")) + "/QuintrelTest/turns.rc";
  qtest::write_file(user, "[G]\nKeep=1\n");
  PexaRc *first = pexa_rc_config_open(PEXA_RESOURCE_CONFIG, "QuintrelTest/turns.rc", FALSE);
  ASSERT_NE(first, nullptr);
  std::atomic<bool> second_open{false};
  // Both handles live in one process, so the exclusion must work between threads as well; POSIX
  // record locks, which belong to the process, would let the second one in.
  std::thread other([&] {
    folvan::ErrorPtr err;
    PexaRc *second =
        pexa_rc_config_open_for_writing(PEXA_RESOURCE_CONFIG, "QuintrelTest/turns.rc", err.out());
    ASSERT_NE(second, nullptr) << err->message;
    second_open = true;
    pexa_rc_set_group(second, "G");
    // It opened after the first handle wrote, so it sees that write and keeps it.
    EXPECT_STREQ(pexa_rc_read_entry(second, "A", nullptr), "first");
    pexa_rc_write_entry(second, "B", "second");
    EXPECT_TRUE(pexa_rc_close_checked(second, err.out()));
  });
  // Gives the other thread time to reach its open call, which has to block until first is closed.
  g_usleep(200 * 1000);
  EXPECT_FALSE(second_open) << "a second writer got in while the first held the file";
  pexa_rc_set_group(first, "G");
  pexa_rc_write_entry(first, "A", "first");
  EXPECT_TRUE(pexa_rc_close(first));
  // The thread uses locals of this test by reference and writes its entry when it closes, so the
  // file is complete only after the join.
  other.join();
  EXPECT_EQ(qtest::read_file(user), "[G]\nKeep=1\nA=first\nB=second\n");
}

TEST(Util, LocaleMatchAndMkdirhier)
{
  EXPECT_EQ(pexa_locale_match("de_DE", "de_DE"), PEXA_LOCALE_FULL_MATCH);
  // A partial match scores the number of characters matched: 5 for de_DE, 2 for de. The match must
  // end at a part boundary, so d does not match de.
  EXPECT_EQ(pexa_locale_match("de_DE.UTF-8", "de_DE"), 5u);
  EXPECT_EQ(pexa_locale_match("de_DE", "de"), 2u);
  EXPECT_EQ(pexa_locale_match("de", "d"), PEXA_LOCALE_NO_MATCH);
  EXPECT_EQ(pexa_locale_match("fr_FR", "de"), PEXA_LOCALE_NO_MATCH);

  std::string deep = qtest::make_temp_dir("mk") + "/a/b/c";
  GError *err = nullptr;
  EXPECT_TRUE(pexa_mkdirhier(deep.c_str(), 0700, &err));
  EXPECT_TRUE(g_file_test(deep.c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_TRUE(pexa_mkdirhier(deep.c_str(), 0700, &err)); /* existing is fine */
  qtest::write_file(deep + "/file", "x");
  // A regular file stands where a parent folder is needed. err is still null here, as GLib
  // requires, because the two successful calls left it unset.
  EXPECT_FALSE(pexa_mkdirhier((deep + "/file/sub").c_str(), 0700, &err));
  ASSERT_TRUE(g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOTDIR));
  EXPECT_EQ(std::string(err->message),
            "Failed to create directory \"" + deep + "/file/sub\": " + g_strerror(ENOTDIR));
  g_error_free(err);
  EXPECT_STREQ(pexa_get_homedir(), qtest::home().c_str());
}

} // namespace
