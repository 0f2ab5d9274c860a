// "quintrel-vfs launch" against "gio launch": an argument-dumping program run through the
// same desktop entries on hostile file names. Outside quotes both must hand over the same
// words; inside quotes ours must hand over the shell-quoted names (where gio's answer is
// itself sound, the same words as gio's); no name may ever run a command.

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "tests/vfs/argv-dump.h"

namespace {

using Words = std::vector<std::string>;

const char *const kNames[] = {"a b", "it's", "\"q\"", "-n", "$(touch PWNED)", "a;touch${IFS}PW;",
                              "new\nline"};

std::string printable(const Words &w)
{
  std::string s;
  for (const auto &x : w) {
    folvan::CharPtr e(g_strescape(x.c_str(), nullptr));
    s += "[" + std::string(e.get()) + "]";
  }
  return s;
}

std::string shell_quoted(const std::string &s)
{
  folvan::CharPtr q(g_shell_quote(s.c_str()));
  return q.get();
}

/* TRUE when word, split by shell rules, gives exactly values. */
bool parses_back(const std::string &word, const Words &values)
{
  gint argc = 0;
  gchar **argv = nullptr;
  if (!g_shell_parse_argv(word.c_str(), &argc, &argv, nullptr))
    return values.empty();
  Words got(argv, argv + argc);
  g_strfreev(argv);
  return got == values;
}

class Launch : public testing::Test
{
protected:
  void SetUp() override
  {
    files_dir_ = qtest::make_temp_dir("files");
    for (const char *n : kNames) {
      files_.push_back(files_dir_ + "/" + n);
      qtest::write_file(files_.back(), "x");
    }
  }

  /* Runs the entry with every file through a launcher; the folder its runs go to. */
  std::string start(const Words &launcher, const std::string &desktop, int *status)
  {
    const std::string dump = qtest::make_temp_dir("dump");
    Words argv = launcher;
    argv.push_back(desktop);
    argv.insert(argv.end(), files_.begin(), files_.end());
    qtest::Result r = qtest::run(argv, {"QUINTREL_DUMP_DIR=" + dump}, {}, qtest::make_temp_dir("cwd"));
    *status = r.status;
    return dump;
  }

  std::vector<qtest::DumpedRun> launch(const Words &launcher, const std::string &desktop,
                                       size_t runs, int *status)
  {
    const std::string dump = start(launcher, desktop, status);
    return *status == 0 ? qtest::wait_for_runs(dump, runs) : std::vector<qtest::DumpedRun>{};
  }

  bool nothing_ran_in(const std::string &dir)
  {
    return !qtest::exists(dir + "/PWNED") && !qtest::exists(dir + "/PW");
  }

  std::string files_dir_;
  Words files_;
};

struct Code {
  char code;
  bool per_file; /* one run per file (codes without a file code get " %f") */
};

TEST_F(Launch, HostileNamesAgainstTheDesktopsLauncher)
{
  const char icon[] = "my icon", name[] = "Dump It";
  // Every entry is started through both launchers first; the runs are collected afterwards.
  struct Started {
    std::string mine, theirs;
    std::string desktop; /* what "%k" names */
    int status = -1, gio_status = -1;
  };
  std::vector<Started> started;
  const Code codes[] = {{'f', true}, {'F', false}, {'u', true}, {'U', false},
                        {'i', true}, {'c', true},  {'k', true}};
  const char *contexts[] = {"%%%c", "'%%%c'", "\"%%%c\""};

  for (const Code &code : codes) {
    for (int context = 0; context < 3; ++context) {
      char field[8];
      g_snprintf(field, sizeof field, contexts[context], code.code);
      const std::string desktop = qtest::make_temp_dir("entry") + "/dump.desktop";
      qtest::write_file(desktop, std::string("[Desktop Entry]\nType=Application\nName=") + name
                                     + "\nIcon=" + icon + "\nExec=" + qtest::argv_dump_program()
                                     + " " + field + "\n");
      Started st;
      st.desktop = desktop;
      st.mine = start({qtest::stage_bin("quintrel-vfs"), "launch"}, desktop, &st.status);
      st.theirs = start({"gio", "launch"}, desktop, &st.gio_status);
      started.push_back(st);
    }
  }

  // Runs beyond the expected number would have come by now.
  g_usleep(300 * 1000);
  size_t index = 0;
  for (const Code &code : codes) {
    for (int context = 0; context < 3; ++context) {
      char field[8];
      g_snprintf(field, sizeof field, contexts[context], code.code);
      SCOPED_TRACE(field);
      const Started &st = started[index++];

      // The words a run for file k (or for all files) must have.
      auto matches = [&](const Words &argv, size_t k) {
        Words values, tail;
        if (strchr("fFuU", code.code) != nullptr) {
          for (size_t j = 0; j < files_.size(); ++j) {
            if (code.per_file && j != k)
              continue;
            folvan::CharPtr uri(g_filename_to_uri(files_[j].c_str(), nullptr, nullptr));
            values.push_back(g_ascii_tolower(code.code) == 'u' ? uri.get() : files_[j]);
          }
        } else {
          if (code.code == 'i')
            values = {"--icon", icon};
          else if (code.code == 'c')
            values = {name};
          else if (code.code == 'k')
            values = {st.desktop};
          tail = {files_[k]}; /* the " %f" a command without file codes gets */
        }
        if (context == 0) {
          Words expected = values;
          expected.insert(expected.end(), tail.begin(), tail.end());
          return argv == expected;
        }
        return argv.size() == 1 + tail.size() && parses_back(argv[0], values)
               && Words(argv.begin() + 1, argv.end()) == tail;
      };
      auto find_file = [&](const Words &argv) -> long {
        for (size_t k = 0; k < files_.size(); ++k)
          if (matches(argv, k))
            return (long)k;
        return -1;
      };

      const size_t runs = code.per_file ? files_.size() : 1;
      ASSERT_EQ(st.status, 0);
      auto mine = qtest::wait_for_runs(st.mine, runs, 0);
      auto theirs = st.gio_status == 0 ? qtest::wait_for_runs(st.theirs, runs, 0)
                                       : std::vector<qtest::DumpedRun>{};
      ASSERT_EQ(mine.size(), runs) << "wrong number of runs";
      EXPECT_TRUE(nothing_ran_in(files_dir_));

      std::vector<bool> seen(files_.size(), false);
      for (const auto &run : mine) {
        const long k = find_file(run.argv);
        EXPECT_GE(k, 0) << "unexpected words " << printable(run.argv);
        if (k >= 0 && code.per_file) {
          EXPECT_FALSE(seen[k]) << "file " << k << " ran twice";
          seen[k] = true;
        }
      }
      // Every sound answer of the desktop's launcher is ours too; outside quotes all are.
      // gio hands local files to "%u" as file names, so ours are compared that way.
      const bool uris = g_ascii_tolower(code.code) == 'u';
      auto as_gio = [&](Words argv) {
        for (auto &w : argv) {
          folvan::CharPtr name(uris ? g_filename_from_uri(w.c_str(), nullptr, nullptr) : nullptr);
          if (name)
            w = name.get();
        }
        return argv;
      };
      for (const auto &run : theirs) {
        bool ours = false;
        for (const auto &m : mine)
          ours = ours || as_gio(m.argv) == run.argv;
        /* the desktop's launcher leaves "%k" empty here; ours names the entry, as the
         * desktop-entry format says */
        if (code.code == 'k')
          continue;
        if (context == 0 || (!uris && find_file(run.argv) >= 0)) {
          EXPECT_TRUE(ours) << "gio gave " << printable(run.argv);
        }
      }
      if (context == 0) {
        EXPECT_EQ(st.gio_status, 0);
      }
    }
  }
  EXPECT_TRUE(nothing_ran_in(files_dir_));
}

TEST_F(Launch, QuotedCodesGiveTheSameWordsAsTheDesktopForPlainNames)
{
  // gio quotes a value with the shell's quotes inside "...": for names without quote
  // characters that is the one sound answer, and ours must be that word exactly.
  const std::string desktop = qtest::make_temp_dir("entry") + "/dump.desktop";
  files_ = {files_dir_ + "/plain name", files_dir_ + "/other"};
  for (const auto &f : files_)
    qtest::write_file(f, "x");
  qtest::write_file(desktop, "[Desktop Entry]\nType=Application\nName=D\nIcon=ic\nExec="
                                 + qtest::argv_dump_program() + " \"%F\" \"x %i y\"\n");
  int status = -1, gio_status = -1;
  auto mine = launch({qtest::stage_bin("quintrel-vfs"), "launch"}, desktop, 1, &status);
  auto theirs = launch({"gio", "launch"}, desktop, 1, &gio_status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(gio_status, 0);
  ASSERT_EQ(mine.size(), 1u);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(printable(mine[0].argv), printable(theirs[0].argv));
  EXPECT_EQ(mine[0].argv,
            (Words{shell_quoted(files_[0]) + " " + shell_quoted(files_[1]), "x --icon 'ic' y"}));
}

} // namespace
