// Field-code expansion: every value is one literal word wherever its code stands, checked by
// splitting the result again and by running the command strings in a real shell.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/apps/folvan-vfs-exec.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs.h"

namespace {

using Words = std::vector<std::string>;

class ExecExpand : public testing::Test
{
protected:
  void SetUp() override { folvan_vfs_init(); }
  void TearDown() override { folvan_vfs_shutdown(); }
};
class ExecParse : public ExecExpand
{
};

/* Names that break naive quoting in one way or another. */
const char *const kHostileNames[] = {
    "a b",           "it's",           "\"q\"",       "-n",           "$(touch PWNED)",
    "a;touch${IFS}PW;", "new\nline",   "back\\slash", "`touch BQ`",   "%f",
    "*",             "#x",             "x'\"'\"y",    "tab\there",    "end\\",
};

struct Paths {
  folvan::PathListPtr list;
  std::vector<std::string> names; /* absolute */

  void add(const std::string &name)
  {
    folvan::ErrorPtr err;
    folvan::PathPtr p(folvan_vfs_path_new(name.c_str(), err.out()));
    ASSERT_TRUE(p) << name << ": " << err->message;
    list.reset(folvan_vfs_path_list_append(list.release(), p.get()));
    names.push_back(name);
  }
};

/* argv of tmpl expanded for paths, or the error message prefixed with "ERROR: ". */
Words parse(const std::string &tmpl, FolvanVfsPathList *paths, bool env = false,
            const char *icon = nullptr, const char *name = nullptr,
            const char *desktop = nullptr, bool terminal = false, GError **error_out = nullptr)
{
  gint argc = 0;
  gchar **argv = nullptr;
  folvan::ErrorPtr err;
  if (!folvan_vfs_exec_parse(tmpl.c_str(), env, paths, icon, name, desktop, terminal, &argc,
                             &argv, err.out())) {
    std::string msg = std::string("ERROR: ") + err->message;
    if (error_out != nullptr)
      *error_out = err.release();
    return {msg};
  }
  Words words(argv, argv + argc);
  g_strfreev(argv);
  return words;
}

Words split(const std::string &line)
{
  gint argc = 0;
  gchar **argv = nullptr;
  if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr))
    return {"<unparsable>"};
  Words words(argv, argv + argc);
  g_strfreev(argv);
  return words;
}

std::string printable(const std::string &s)
{
  folvan::CharPtr e(g_strescape(s.c_str(), nullptr));
  return e.get();
}

/* Runs argv (a shell with a command string) in a fresh folder; its output, and whether a
 * name managed to create a file there. */
std::string run_in_fresh_folder(const Words &argv, bool &created_files)
{
  std::string dir = qtest::make_temp_dir("sh");
  qtest::Result r = qtest::run(argv, {}, {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  created_files = false;
  for (const char *f : {"PWNED", "PW", "BQ"})
    created_files = created_files || qtest::exists(dir + "/" + f);
  return r.out;
}

TEST_F(ExecExpand, HostileNamesReachTheProgramAsOneLiteralWord)
{
  for (const char *base : kHostileNames) {
    Paths paths;
    const std::string name = std::string("/tmp/x/") + base;
    paths.add(name);
    SCOPED_TRACE(printable(name));
    folvan::CharPtr quoted(g_shell_quote(name.c_str()));

    // Outside quotes the name is the word itself.
    EXPECT_EQ(parse("prog %f", paths.list.get()), (Words{"prog", name}));
    EXPECT_EQ(parse("prog --file=%f", paths.list.get()), (Words{"prog", "--file=" + name}));
    // Inside quotes the word is a command string: the name is in it shell-quoted.
    for (const char *t : {"prog '%f'", "prog \"%f\""}) {
      Words w = parse(t, paths.list.get());
      ASSERT_EQ(w.size(), 2u) << t;
      EXPECT_EQ(w[1], quoted.get()) << t;
      EXPECT_EQ(split(w[1]), Words{name}) << t;
    }
  }
}

TEST_F(ExecExpand, CommandStringsRunByAShellSeeEachNameAsOneArgument)
{
  // The inner printf prints every argument it gets between angle brackets.
  const char *const templates[] = {
      "/bin/sh -c 'printf \"<%%s>\" %F'",          /* code bare inside '...' */
      "/bin/sh -c \"printf '<%%s>' %F\"",          /* code bare inside "..." */
      "/bin/sh -c \"printf '<%%s>' '%F'\"",        /* inside '...' of a "..." string */
      "/bin/sh -c 'printf \"<%%s>\" \"%F\"'",      /* inside "..." of a '...' string */
      "/bin/sh -c 'printf \"<%%s>\" x%Fy'",        /* glued to text */
      "/bin/sh -c \"printf '<%%s>' \\%F\"",        /* after a backslash */
      "/bin/sh -c 'printf \"<%%s>\" %F # %F'",     /* and once in a comment */
      "/bin/sh -c 'printf \"<%%s>\" %F\n# %F'",    /* comment on a second line */
  };
  Paths paths;
  for (const char *base : kHostileNames)
    paths.add(std::string("/tmp/x/") + base);
  for (const char *t : templates) {
    SCOPED_TRACE(printable(t));
    Words argv = parse(t, paths.list.get());
    ASSERT_GE(argv.size(), 3u) << argv[0];
    bool created = true;
    std::string out = run_in_fresh_folder(argv, created);
    std::string expected;
    for (size_t i = 0; i < paths.names.size(); ++i) {
      std::string n = paths.names[i];
      if (std::string(t).find("x%Fy") != std::string::npos) {
        if (i == 0)
          n = "x" + n;
        if (i + 1 == paths.names.size())
          n += "y";
      }
      expected += "<" + n + ">";
    }
    EXPECT_EQ(printable(out), printable(expected));
    EXPECT_FALSE(created) << "a file name ran a command";
  }
}

TEST_F(ExecExpand, FieldCodes)
{
  Paths paths;
  paths.add("/tmp/x/a b");
  paths.add("/tmp/y/c");
  const char *icon = "ic on", *name = "Nm", *desktop = "/d/f.desktop";
  struct {
    const char *tmpl;
    Words argv;
  } cases[] = {
      {"p %f", {"p", "/tmp/x/a b"}},
      {"p %F", {"p", "/tmp/x/a b", "/tmp/y/c"}},
      {"p %u", {"p", "file:///tmp/x/a%20b"}},
      {"p %U", {"p", "file:///tmp/x/a%20b", "file:///tmp/y/c"}},
      {"p %d %D", {"p", "/tmp/x", "/tmp/x", "/tmp/y"}},
      {"p %n %N", {"p", "a b", "a b", "c"}},
      {"p %c %i %k", {"p", "Nm", "--icon", "ic on", "/d/f.desktop"}},
      {"p \"%i\"", {"p", "--icon 'ic on'"}},
      {"p 100%% %z x", {"p", "100%", "x"}}, /* unknown codes vanish with their letter */
      {"p 100%", {"p", "100%"}},            /* a lone "%" at the end stays */
      {"p x%fy", {"p", "x/tmp/x/a by"}},
      {"p # %f", {"p"}},                    /* a code in a comment is nothing */
      {"p \\%f", {"p", "/tmp/x/a b"}},      /* a backslash before a code escapes nothing */
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.tmpl, paths.list.get(), false, icon, name, desktop), c.argv) << c.tmpl;

  // Without files every file code is empty; the others still expand.
  EXPECT_EQ(parse("p %f %F %u %U %d %D %n %N %c", nullptr, false, nullptr, name),
            (Words{"p", "Nm"}));
  EXPECT_EQ(parse("p '%f' %i %k", nullptr), (Words{"p", ""}));
}

TEST_F(ExecExpand, EnvironmentReferences)
{
  g_setenv("QTEST_V", "v a", TRUE);
  g_unsetenv("QTEST_UNSET");
  struct {
    const char *tmpl;
    bool env;
    Words argv;
  } cases[] = {
      {"p $QTEST_V", true, {"p", "v", "a"}}, /* values are not quoted */
      {"p ${QTEST_V}x", true, {"p", "v", "ax"}},
      {"p $QTEST_UNSET.", true, {"p", "."}},
      {"p ${QTEST_UNSET", true, {"p"}},
      {"p \\$QTEST_V $ x", true, {"p", "$QTEST_V", "$", "x"}},
      {"p \\%f", true, {"p", "%f"}}, /* an escaped "%" is no code */
      {"p $QTEST_V \\$x", false, {"p", "$QTEST_V", "$x"}},
      /* inside "..." a reference is literal text and the template's escapes stay escapes */
      {"p \"<$QTEST_V> \\\"$QTEST_V\\\" \\$QTEST_V\"", true,
       {"p", "<v a> \"v a\" $QTEST_V"}},
      /* '...' is a command string: its references belong to the shell that runs it */
      {"sh -c 'X=1; echo $X ${QTEST_V}'", true, {"sh", "-c", "X=1; echo $X ${QTEST_V}"}},
      {"sh -c 'echo \\$1'", true, {"sh", "-c", "echo \\$1"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.tmpl, nullptr, c.env), c.argv) << c.tmpl;
}

TEST_F(ExecExpand, PlacesWhoseQuotingCannotBeFollowedFail)
{
  Paths paths;
  paths.add("/tmp/x/a b");
  const char *const templates[] = {
      "sh -c \"echo $(cat %f)\"",  "sh -c 'echo `cat %f`'", "sh -c 'cat <<E\n%f\nE'",
      "sh -c 'echo ${x:-%f}'",     "sh -c 'echo $%f'",      "sh -c \"echo $'%f'\"",
  };
  for (const char *t : templates) {
    GError *error = nullptr;
    Words w = parse(t, paths.list.get(), false, nullptr, nullptr, nullptr, false, &error);
    ASSERT_NE(error, nullptr) << printable(t) << " gave " << w.size() << " words";
    EXPECT_TRUE(g_error_matches(error, G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING)) << t;
    g_error_free(error);
  }
  // The same syntax without a code in it is the program's own business.
  EXPECT_EQ(parse("sh -c \"echo $(date)\"", nullptr), (Words{"sh", "-c", "echo $(date)"}));
}

/* Expands tmpl for a line run by sh, with %F standing for names. */
std::string expand_for_shell(const char *tmpl, const std::vector<std::string> &names)
{
  auto func = [](gchar code, GPtrArray *values, GString *, gpointer user_data,
                 GError **) -> gboolean {
    if (code == 'F')
      for (const auto &n : *static_cast<const std::vector<std::string> *>(user_data))
        g_ptr_array_add(values, g_strdup(n.c_str()));
    return TRUE;
  };
  folvan::ErrorPtr err;
  folvan::CharPtr line(folvan_vfs_exec_expand(tmpl, FOLVAN_VFS_EXEC_SYNTAX_SHELL,
                                              FOLVAN_VFS_EXEC_EXPAND_NONE, nullptr, func,
                                              const_cast<std::vector<std::string> *>(&names),
                                              err.out()));
  EXPECT_TRUE(line) << tmpl << ": " << err->message;
  return line ? line.get() : "";
}

TEST_F(ExecExpand, ShellSyntaxForCommandsRunBySh)
{
  Paths paths;
  for (const char *base : kHostileNames)
    paths.add(std::string("/tmp/x/") + base);
  std::string each, quoted;
  for (const auto &n : paths.names) {
    each += "<" + n + ">";
    folvan::CharPtr q(g_shell_quote(n.c_str()));
    quoted += (quoted.empty() ? "" : " ") + std::string(q.get());
  }
  struct {
    const char *tmpl;
    std::string out;
  } cases[] = {
      {"printf '<%%s>' %F", each},
      {"sh -c 'printf \"<%%s>\" %F'", each},
      {"sh -c \"printf '<%%s>' '%F'\"", each},
      /* a quoted code is a command string's text, for printf too */
      {"printf '<%%s>' \"%F\"", "<" + quoted + ">"},
  };
  for (const auto &c : cases) {
    std::string line = expand_for_shell(c.tmpl, paths.names);
    bool created = true;
    std::string out = run_in_fresh_folder({"/bin/sh", "-c", line}, created);
    EXPECT_EQ(printable(out), printable(c.out)) << c.tmpl;
    EXPECT_FALSE(created) << c.tmpl;
  }
}

// In a line for sh, a code in quotes is one argument: the program gets the name itself, as
// the user who quoted it meant (`gimp "%f"`), unless the name holds what would run code if
// the program gave the word to a shell; the command string of a shell's -c always gets the
// shell-quoted form.
TEST_F(ExecExpand, ShellSyntaxQuotedCodesAreArgumentsUnlessAShellReadsThem)
{
  for (const char *base : kHostileNames) {
    const std::string name = std::string("/tmp/x/") + base;
    SCOPED_TRACE(printable(name));
    folvan::CharPtr quoted(g_shell_quote(name.c_str()));
    const bool runs = name.find_first_of("$`;&|<>()^\n") != std::string::npos;
    const std::string plain = "<" + (runs ? std::string(quoted.get()) : name) + ">";
    const std::string shell = "<" + name + ">";
    const struct {
      const char *tmpl;
      std::string out;
    } cases[] = {
        {"printf '<%%s>' \"%F\"", plain},
        {"printf '<%%s>' '%F'", plain},
        {"X=1 printf '<%%s>' \"%F\"", plain},
        {"sh -c 'printf \"<%%s>\" %F'", shell},
        {"/bin/sh -ec \"printf '<%%s>' %F\"", shell},
        {"env A=b bash --norc -c 'printf \"<%%s>\" %F'", shell},
        {"true; sh -c 'printf \"<%%s>\" %F'", shell},
        {"sh -c 'printf \"<%%s>\" \"$1\"' sh \"%F\"", plain},
    };
    for (const auto &c : cases) {
      std::string line = expand_for_shell(c.tmpl, {name});
      bool created = true;
      std::string out = run_in_fresh_folder({"/bin/sh", "-c", line}, created);
      EXPECT_EQ(printable(out), printable(c.out)) << c.tmpl;
      EXPECT_FALSE(created) << c.tmpl;
    }
  }
}

TEST_F(ExecParse, TerminalEmulatorComesFirst)
{
  std::string bin = qtest::make_temp_dir("bin");
  qtest::write_file(bin + "/qterm", "#!/bin/sh\n", 0755);
  qtest::write_file(bin + "/gnome-terminal", "#!/bin/sh\n", 0755);
  std::string old_path = g_getenv("PATH");
  g_setenv("PATH", (bin + ":" + old_path).c_str(), TRUE);
  std::string rc = std::string(g_getenv("XDG_CONFIG_HOME")) + "/pexa4/helpers.rc";

  qtest::write_file(rc, "TerminalEmulator=qterm\n");
  EXPECT_EQ(parse("mutt %f", nullptr, false, nullptr, nullptr, nullptr, true),
            (Words{bin + "/qterm", "-e", "mutt"}));
  qtest::write_file(rc, "TerminalEmulator=gnome-terminal\n");
  EXPECT_EQ(parse("mutt", nullptr, false, nullptr, nullptr, nullptr, true),
            (Words{bin + "/gnome-terminal", "-x", "mutt"}));
  // An emulator that is not installed leaves the command alone.
  qtest::write_file(rc, "TerminalEmulator=no-such-terminal\n");
  EXPECT_EQ(parse("mutt", nullptr, false, nullptr, nullptr, nullptr, true), (Words{"mutt"}));

  g_unlink(rc.c_str());
  g_setenv("PATH", old_path.c_str(), TRUE);
}

TEST_F(ExecParse, PathsWithoutLocalNameFail)
{
  Paths paths;
  folvan::ErrorPtr err;
  folvan::PathPtr trash(folvan_vfs_path_new("trash:///x", err.out()));
  ASSERT_TRUE(trash);
  paths.list.reset(folvan_vfs_path_list_append(nullptr, trash.get()));
  Words w = parse("p %f", paths.list.get());
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].rfind("ERROR: ", 0), 0u) << w[0];
  // The URI of a trash path is fine.
  EXPECT_EQ(parse("p %u", paths.list.get()), (Words{"p", "trash:///x"}));
}

} // namespace
