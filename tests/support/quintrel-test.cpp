// Helpers shared by the test programs: files, child processes, MIME fixtures.

#include "tests/support/quintrel-test.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <glib/gstdio.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/folvan-owned.h"

namespace qtest
{

// Prepares folders and files for tests, and runs child programs to completion while capturing what
// they print. home, make_temp_dir and use_system_mime_data build on sandbox(), while
// make_shared_temp_dir goes below /tmp. remove_tree and compile_mime_package work through run, and
// as_nobody and home_env prepare its argument list and extra environment. A folder or file that
// cannot be made is recorded as a test failure, but the calling test goes on.
std::string home()
{
  return sandbox() + "/home";
}

std::string make_temp_dir(const char *prefix)
{
  std::string templ = sandbox() + "/" + prefix + "-XXXXXX";
  // g_mkdtemp replaces the X's in place, so it needs a writable buffer, and the copied characters
  // need their own terminator.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (g_mkdtemp(buf.data()) == nullptr)
    ADD_FAILURE() << "cannot make a folder below " << sandbox();
  return buf.data();
}

std::string make_shared_temp_dir(const char *prefix)
{
  std::string templ = std::string("/tmp/") + prefix + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (g_mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder below /tmp";
    return {};
  }
  // g_mkdtemp creates the folder with mode 0700, which would keep a child running as another user
  // out.
  chmod(buf.data(), 0755);
  return buf.data();
}

void remove_tree(const std::string &folder)
{
  // rm cannot empty a folder it may not list or write, so the owner's permissions come back first.
  // Both results are ignored.
  run({"chmod", "-R", "u+rwx", folder});
  run({"rm", "-rf", folder});
}

void use_system_mime_data()
{
  std::string data = sandbox() + "/system/share";
  g_mkdir_with_parents(data.c_str(), 0755);
  // An existing link counts as success, so several suites in one process may call this.
  if (symlink("/usr/share/mime", (data + "/mime").c_str()) != 0 && errno != EEXIST)
    ADD_FAILURE() << "cannot link the system's MIME data into " << data;
}

std::string stage_bin(const char *program)
{
  return std::string(QUINTREL_STAGE_DIR "/bin/") + program;
}

std::string fixture(const char *relative)
{
  return std::string(QUINTREL_SOURCE_DIR "/tests/fixtures/") + relative;
}

void write_file(const std::string &path, const std::string &contents, int mode)
{
  folvan::ErrorPtr err;
  folvan::CharPtr dir(g_path_get_dirname(path.c_str()));
  g_mkdir_with_parents(dir.get(), 0755);
  if (!g_file_set_contents(path.c_str(), contents.data(), (gssize)contents.size(), err.out()))
    ADD_FAILURE() << "cannot write " << path << ": " << err->message;
  // Set after writing, so the file gets exactly this mode whatever the umask.
  g_chmod(path.c_str(), mode);
}

std::string read_file(const std::string &path)
{
  gchar *data = nullptr;
  gsize len = 0;
  // An unreadable file gives the same empty string as an empty one; exists tells a missing file
  // apart.
  if (!g_file_get_contents(path.c_str(), &data, &len, nullptr))
    return {};
  std::string s(data, len);
  g_free(data);
  return s;
}

bool exists(const std::string &path)
{
  return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) != FALSE;
}

Result run(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env,
           const std::string &input, const std::string &cwd)
{
  Result r;
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  folvan::StrvPtr env(g_get_environ());
  for (const auto &e : extra_env) {
    // Only the first equals sign splits: "A=b=c" sets A to "b=c". An entry without one, such as
    // "A", removes the variable from the child's environment.
    auto eq = e.find('=');
    std::string key = e.substr(0, eq);
    if (eq == std::string::npos)
      env.reset(g_environ_unsetenv(env.release(), key.c_str()));
    else
      env.reset(g_environ_setenv(env.release(), key.c_str(), e.c_str() + eq + 1, TRUE));
  }
  GPid pid;
  gint in_fd, out_fd, err_fd;
  folvan::ErrorPtr err;
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib would leave no child for the waitpid calls below. If
  // the start fails, status keeps its -1 and err carries GLib's message.
  if (!g_spawn_async_with_pipes(cwd.empty() ? nullptr : cwd.c_str(), args.data(), env.get(),
                                (GSpawnFlags)(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                nullptr, nullptr, &pid, &in_fd, &out_fd, &err_fd, err.out())) {
    r.err = err->message;
    return r;
  }
  // Feed input and drain both outputs without letting either pipe fill up.
  GIOChannel *chans[2] = {g_io_channel_unix_new(out_fd), g_io_channel_unix_new(err_fd)};
  std::string *sinks[2] = {&r.out, &r.err};
  if (!input.empty()) {
    size_t off = 0;
    while (off < input.size()) {
      ssize_t n = write(in_fd, input.data() + off, input.size() - off);
      if (n <= 0)
        break;
      off += (size_t)n;
    }
  }
  // The child sees the end of its input only once this end is closed.
  close(in_fd);
  GPollFD fds[2] = {{out_fd, G_IO_IN | G_IO_HUP | G_IO_ERR, 0},
                    {err_fd, G_IO_IN | G_IO_HUP | G_IO_ERR, 0}};
  bool open_[2] = {true, true};
  char buf[8192];
  int status = 0;
  bool reaped = false;
  while (open_[0] || open_[1]) {
    GPollFD active[2];
    int map[2], n = 0;
    for (int i = 0; i < 2; i++)
      if (open_[i]) {
        // Only open outputs are polled, and map leads back to the sink: with standard output
        // closed, active[0] is standard error and map[0] is 1.
        active[n] = fds[i];
        map[n++] = i;
      }
    const int ready = g_poll(active, n, reaped ? 0 : 200);
    if (ready < 0)
      continue;
    if (ready == 0) {
      // A process the child started may keep its outputs open after it ended: once the
      // child is gone and nothing more is there to read, its result is complete.
      if (reaped)
        break;
      const pid_t r = waitpid(pid, &status, WNOHANG);
      reaped = r == pid || (r < 0 && errno == ECHILD);
      continue;
    }
    for (int k = 0; k < n; k++) {
      if (active[k].revents == 0)
        continue;
      // A hang-up can arrive with bytes still in the pipe, so an output counts as closed only when
      // read returns nothing more.
      ssize_t got = read(active[k].fd, buf, sizeof buf);
      if (got > 0)
        sinks[map[k]]->append(buf, (size_t)got);
      else
        open_[map[k]] = false;
    }
  }
  for (auto *c : chans)
    g_io_channel_unref(c);
  close(out_fd);
  close(err_fd);
  // A child may close both outputs and still be running, so this wait blocks until it ends.
  if (!reaped)
    waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> split_lines(const std::string &text)
{
  // "a\n\nb\n" gives "a", "" and "b": empty lines stay, and a final line feed adds none.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> as_nobody(std::vector<std::string> argv)
{
  if (geteuid() != 0)
    return argv;
  // The "--" ends setpriv's own options, so those in argv reach the program.
  std::vector<std::string> full = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                   "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

std::vector<std::string> home_env(const std::string &folder)
{
  return {"HOME=" + folder, "XDG_CACHE_HOME=" + folder + "/.cache",
          "XDG_CONFIG_HOME=" + folder + "/.config", "XDG_DATA_HOME=" + folder + "/.local"};
}

void compile_mime_package(const std::string &data_dir, const std::string &package_xml)
{
  write_file(data_dir + "/mime/packages/quintrel-test.xml", package_xml);
  // run() takes a program path; the compiler is found on the search path.
  folvan::CharPtr program(g_find_program_in_path("update-mime-database"));
  // ASSERT leaves only this function; the caller continues after a failure.
  ASSERT_TRUE(program) << "update-mime-database is not installed";
  Result r = run({program.get(), data_dir + "/mime"});
  ASSERT_EQ(r.status, 0) << r.err;
}

} // namespace qtest
