// The installed program as a user meets it: a fixture that starts the staged quintrel on a
// home of its own under the test program's X server and drives it with xdotool.

#pragma once

#include <gtest/gtest.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace qtest
{

inline std::string trim(std::string s)
{
  while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
    s.pop_back();
  return s;
}

// Sets up $HOME with Docs/Sub/Deep, Docs/notes.txt, Docs/.hidden and Desk; start() runs the
// program with that home, and TearDown ends it.
class ScenarioTest : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "needs the X server of the test program";
    home_ = qtest::make_temp_dir("home");
    for (const char *d : {"/Docs/Sub/Deep", "/Desk"})
      g_mkdir_with_parents((home_ + d).c_str(), 0755);
    qtest::write_file(home_ + "/Docs/notes.txt", "notes\n");
    qtest::write_file(home_ + "/Docs/.hidden", "");
    folvan::CharPtr base(g_path_get_basename(home_.c_str()));
    home_name_ = base.get();
  }
  void TearDown() override
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  void start(const std::vector<std::string> &args, const std::vector<std::string> &extra_env = {})
  {
    std::vector<std::string> argv = {qtest::stage_bin("quintrel")};
    argv.insert(argv.end(), args.begin(), args.end());
    gchar **envp = g_get_environ();
    std::vector<std::string> env = qtest::home_env(home_);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    for (const std::string &e : env) {
      const size_t eq = e.find('=');
      envp = g_environ_setenv(envp, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
    }
    std::vector<gchar *> cargv;
    for (const std::string &a : argv)
      cargv.push_back(const_cast<gchar *>(a.c_str()));
    cargv.push_back(nullptr);
    GError *error = nullptr;
    ASSERT_TRUE(g_spawn_async(home_.c_str(), cargv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD,
                              nullptr, nullptr, &pid_, &error))
        << (error ? error->message : "");
    g_strfreev(envp);
  }

  // The id of the window titled exactly title, waiting for it to appear.
  std::string window(const std::string &title)
  {
    qtest::Result r =
        qtest::run({"timeout", "20", "xdotool", "search", "--sync", "--name", "^" + title + "$"});
    EXPECT_EQ(r.status, 0) << "no window " << title << ": " << r.err;
    std::vector<std::string> ids = qtest::split_lines(r.out);
    return ids.empty() ? std::string() : ids.front();
  }
  std::string title_of(const std::string &id)
  {
    return trim(qtest::run({"xdotool", "getwindowname", id}).out);
  }
  // Sends keys and waits until the title reads expected.
  bool key_until_title(const std::string &id, const std::string &keys, const std::string &expected)
  {
    qtest::run({"xdotool", "key", "--window", id, keys});
    for (int i = 0; i < 200; ++i) {
      if (title_of(id) == expected)
        return true;
      g_usleep(50 * 1000);
    }
    ADD_FAILURE() << keys << ": title is \"" << title_of(id) << "\", not \"" << expected << "\"";
    return false;
  }
  // Waits for the program to end; its exit status, or -1 when it is still running.
  int wait_exit(int seconds)
  {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      g_usleep(50 * 1000);
    }
    return -1;
  }
  std::string title_for(const std::string &name) { return name + " - File Manager"; }

  std::string home_;
  std::string home_name_;
  GPid pid_ = 0;
};

} // namespace qtest
