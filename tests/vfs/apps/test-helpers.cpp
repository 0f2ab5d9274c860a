// Preferred helpers, terminal emulators, mail composition and opening URIs with real
// (fake) helper programs found on a search path of the test's own.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "tests/vfs/argv-dump.h"
#include "vfs/apps/folvan-vfs-helpers.h"
#include "vfs/apps/folvan-vfs-helpers-private.h"
#include "vfs/core/folvan-vfs.h"

namespace {

using Words = std::vector<std::string>;

// The search path holds nothing but the test's own bin folder, so a helper counts as installed
// exactly when install() has written it there. The preferences file lies in a configuration folder
// that outlives one test, so it is removed both before and after.
class Helpers : public testing::Test
{
protected:
  void SetUp() override
  {
    folvan_vfs_init();
    bin_ = qtest::make_temp_dir("helpers") + "/bin";
    g_mkdir_with_parents(bin_.c_str(), 0755);
    // Copied into a string at once: the pointer from g_getenv() may become invalid when the
    // variable is set below.
    path_ = g_getenv("PATH");
    /* only the test's programs are installed */
    g_setenv("PATH", bin_.c_str(), TRUE);
    rc_ = std::string(g_getenv("XDG_CONFIG_HOME")) + "/pexa4/helpers.rc";
    g_unlink(rc_.c_str());
  }
  void TearDown() override
  {
    g_setenv("PATH", path_.c_str(), TRUE);
    g_unlink(rc_.c_str());
    folvan_vfs_shutdown();
  }

  // Writes an empty script with mode 0755, which is enough for tests that only look programs up or
  // build an argv and never start it. An empty dir stands for bin_.
  void install(const std::string &program, const std::string &dir = "")
  {
    qtest::write_file((dir.empty() ? bin_ : dir) + "/" + program, "#!/bin/sh\n", 0755);
  }

  // is_id starts as TRUE, so the check proves that the lookup itself wrote FALSE: the answer is a
  // program name, not a desktop file id. This holds for a missing handler too.
  static std::string handler(const char *protocol)
  {
    gboolean is_id = TRUE;
    folvan::CharPtr h(folvan_vfs_get_default_protocol_handler(protocol, &is_id));
    EXPECT_FALSE(is_id);
    return h ? h.get() : "<none>";
  }

  static Words argv_for(const char *program, const char *uri)
  {
    folvan::StrvPtr argv(_folvan_vfs_helper_argv_for_uri(program, uri));
    if (!argv)
      return {"<none>"};
    return Words(argv.get(), argv.get() + g_strv_length(argv.get()));
  }

  std::string bin_, path_, rc_;
};

TEST_F(Helpers, PreferencesThenFallbacks)
{
  // Nothing configured, nothing installed.
  EXPECT_EQ(handler("http"), "<none>");
  // Two browsers are installed so that the fallback has a choice to make: iceweasel must win over
  // midori.
  install("iceweasel");
  install("midori");
  install("mutt");
  install("xterm");
  // Without a helpers file, schemes still find their category's first installed program.
  EXPECT_EQ(handler("http"), "iceweasel");
  EXPECT_EQ(handler("ftp"), "iceweasel");
  EXPECT_EQ(handler("WebBrowser"), "iceweasel");
  EXPECT_EQ(handler("mailto"), "mutt");
  EXPECT_EQ(handler("TerminalEmulator"), "xterm");
  EXPECT_EQ(handler("irc"), "<none>");

  // Written after lookups have already run and without a new folvan_vfs_init(), so the next lookup
  // must notice the change. None of these programs is installed: a configured name is returned as
  // it stands. "gopher" has no entry and takes WebBrowser's, while "mailto" has neither and still
  // falls back to mutt.
  qtest::write_file(rc_, "WebBrowser=mybrowser\nhttp=\nftp=myftp\nirc=myirc\n");
  EXPECT_EQ(handler("http"), "mybrowser"); /* an empty scheme entry falls to the category */
  EXPECT_EQ(handler("ftp"), "myftp");
  EXPECT_EQ(handler("gopher"), "mybrowser");
  EXPECT_EQ(handler("irc"), "myirc");
  EXPECT_EQ(handler("mailto"), "mutt");
}

TEST_F(Helpers, TerminalTemplates)
{
  // The option that introduces the command differs by terminal. "eterm" is configured in lower
  // case but found as "Eterm", so the program's name is not simply the configured word.
  struct {
    const char *configured;
    const char *program; /* installed name */
    const char *option;
  } cases[] = {
      {"xterm", "xterm", "-e"},
      {"gnome-terminal", "gnome-terminal", "-x"},
      {"eterm", "Eterm", "--exec"},
      {"pexa4-terminal", "pexa4-terminal", "-x"},
  };
  // Programs pile up from round to round. In the third, xterm and gnome-terminal are still
  // installed, so the setting alone must select Eterm.
  for (const auto &c : cases) {
    install(c.program);
    qtest::write_file(rc_, std::string("TerminalEmulator=") + c.configured + "\n");
    gchar *program = nullptr, *option = nullptr;
    ASSERT_TRUE(_folvan_vfs_find_terminal_emulator(&program, &option)) << c.configured;
    EXPECT_EQ(std::string(program), bin_ + "/" + c.program);
    EXPECT_STREQ(option, c.option);
    g_free(program);
    g_free(option);
  }
  qtest::write_file(rc_, "TerminalEmulator=not-installed\n");
  gchar *program = nullptr, *option = nullptr;
  // Four terminals are installed by now, yet a configured one that is missing is not replaced by
  // any of them, and program must be NULL afterwards.
  EXPECT_FALSE(_folvan_vfs_find_terminal_emulator(&program, &option));
  EXPECT_EQ(program, nullptr);
}

TEST_F(Helpers, MailLinksBecomeCompositionArguments)
{
  for (const char *p : {"thunderbird", "sylpheed", "mutt", "claws-mail", "xterm"})
    install(p);
  const std::string tb = bin_ + "/thunderbird", sy = bin_ + "/sylpheed";
  struct {
    const char *program;
    const char *uri;
    Words argv;
  } cases[] = {
      {"thunderbird", "mailto:a@b.c", {tb, "-compose", "to=a@b.c,attachment="}},
      {"thunderbird", "mailto:a@b.c?attach=file:///x/y z",
       {tb, "-compose", "to=a@b.c,attachment=file:///x/y z"}},
      {"thunderbird", "mailto:a@b.c?subject=s&attach=file:///x", {tb, "-compose", "to=a@b.c,attachment="}},
      {"thunderbird", "mailto:a@b.c?attach=file:///x&subject=s",
       {tb, "-compose", "to=a@b.c,attachment=file:///x"}},
      {"sylpheed", "mailto:a@b.c?attach=file:///x/y", {sy, "--attach", "/x/y", "--compose", "a@b.c"}},
      {"claws-mail", "mailto:a b@c", {bin_ + "/claws-mail", "--compose", "a b@c?attach="}},
      /* several attachments: every one reaches the program, in order */
      {"sylpheed", "mailto:?attach=file:///x&attach=file:///y%20z&attach=file:///w",
       {sy, "--attach", "/x", "--attach", "/y%20z", "--attach", "/w", "--compose", ""}},
      {"thunderbird", "mailto:?attach=file:///x&attach=file:///y",
       {tb, "-compose", "to=,attachment=file:///x,file:///y"}},
      {"claws-mail", "mailto:a@b?attach=file:///x&attach=file:///y",
       {bin_ + "/claws-mail", "--compose", "a@b?attach=file:///x&attach=file:///y"}},
      {"mutt", "mailto:?attach=file:///x&attach=file:///y",
       {bin_ + "/xterm", "-e", bin_ + "/mutt", "-a", "/x", "-a", "/y", ""}},
      {"sylpheed", "mailto:?attach=file:///x&attach=-y", {"<none>"}},
      /* a console program runs in the terminal */
      {"mutt", "mailto:a@b.c?attach=file:///x", {bin_ + "/xterm", "-e", bin_ + "/mutt", "-a", "/x", "a@b.c"}},
      /* no template: the URI is the one argument */
      {"thunderbird", "http://h/p?q=1;x", {tb, "http://h/p?q=1;x"}},
      /* a link must not hand the program an option */
      {"thunderbird", "mailto:--help", {"<none>"}},
      {"sylpheed", "mailto:x@y?attach=-x", {"<none>"}},
      {"not-installed", "http://h/", {"<none>"}},
  };
  // Names the terminal that the mutt rows expect in front of the command.
  qtest::write_file(rc_, "TerminalEmulator=xterm\n");
  for (const auto &c : cases)
    EXPECT_EQ(argv_for(c.program, c.uri), c.argv) << c.program << " " << c.uri;

  // A program name with a helper suffix is also found without it.
  install("foo");
  // "foo-browser" is not installed, so the suffix is dropped and "foo" is found. "-other" is no
  // such suffix and leads to no argv.
  EXPECT_EQ(argv_for("foo-browser", "http://h/"), (Words{bin_ + "/foo", "http://h/"}));
  EXPECT_EQ(argv_for("foo-navigator", "http://h/"), (Words{bin_ + "/foo", "http://h/"}));
  EXPECT_EQ(argv_for("foo-other", "http://h/"), (Words{"<none>"}));
}

TEST_F(Helpers, OpeningAUriRunsItsHandlerOnIt)
{
  // Handlers really run here, so copies of the argument recorder are installed under the handlers'
  // names. They inherit QUINTREL_DUMP_DIR and leave their records in that folder.
  const std::string dump = qtest::make_temp_dir("dump");
  const std::string tools = qtest::make_temp_dir("tools");
  g_setenv("QUINTREL_DUMP_DIR", dump.c_str(), TRUE);
  g_setenv("PATH", (tools + ":" + bin_).c_str(), TRUE);
  // The handler runs in its own folder, unless that is a "bin" folder.
  qtest::write_file(tools + "/qbrowser", qtest::read_file(qtest::argv_dump_program()), 0755);
  qtest::write_file(bin_ + "/qmail", qtest::read_file(qtest::argv_dump_program()), 0755);
  qtest::write_file(rc_, "WebBrowser=qbrowser\nmailto=qmail\n");

  // The space, "?" and "$(x)" must arrive unchanged in one argument, which fails if a shell reads
  // the URI on the way.
  EXPECT_NE(folvan_vfs_mime_open_URI("http://example.invalid/a b?$(x)", nullptr), 0);
  // The path has no scheme of its own, so the caller names the protocol whose handler is used.
  EXPECT_NE(folvan_vfs_mime_open_URI_as("/some/where", nullptr, "http"), 0);
  EXPECT_NE(folvan_vfs_mime_open_URI("mailto:someone", nullptr), 0);
  EXPECT_EQ(folvan_vfs_mime_open_URI("gopherish:x", nullptr), 0); /* no handler */
  // The programs run on their own, so the test waits for three records. They come sorted by
  // argument, not by start: "/some/where" is first although it was opened second.
  auto runs = qtest::wait_for_runs(dump, 3);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].argv, Words{"/some/where"});
  EXPECT_EQ(runs[0].cwd, tools);
  EXPECT_EQ(runs[1].argv, Words{"http://example.invalid/a b?$(x)"});
  EXPECT_EQ(runs[2].argv, Words{"mailto:someone"});
  folvan::CharPtr cwd(g_get_current_dir());
  EXPECT_EQ(runs[2].cwd, cwd.get()); /* inherited: the program lives in "bin" */
  g_unsetenv("QUINTREL_DUMP_DIR");
}

} // namespace
