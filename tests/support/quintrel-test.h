#pragma once
// Test support: every test process runs with HOME and XDG_* in a fresh temporary folder and
// the installation relocated to the build's staged tree (see test-main.cpp).

#include <glib.h>
#include <string>
#include <vector>

namespace qtest
{

/* The temporary folder that holds this process's HOME and XDG folders. */
const std::string &sandbox();
/* $HOME of the test process (inside the sandbox). */
std::string home();
/* A new empty folder inside the sandbox. */
std::string make_temp_dir(const char *prefix = "t");
/* Full name of a staged program ("quintrel", "quintrel-vfs"). */
std::string stage_bin(const char *program);
/* Full name of a file below tests/fixtures. */
std::string fixture(const char *relative);

void write_file(const std::string &path, const std::string &contents, int mode = 0644);
std::string read_file(const std::string &path);
bool exists(const std::string &path);

/* The lines of text, without their line feeds. */
std::vector<std::string> split_lines(const std::string &text);

struct Result {
  int status = -1; /* exit status (WEXITSTATUS), or -1 when killed or not started */
  std::string out; /* standard output */
  std::string err; /* standard error */
};

/* Runs argv with the test process's environment plus extra "KEY=VALUE" entries; waits. */
Result run(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env = {},
           const std::string &input = {}, const std::string &cwd = {});

/* argv run as the unprivileged user "nobody" when the tests run as root; argv itself otherwise
 * (permission cases are then real for the user running the suite). */
std::vector<std::string> as_nobody(std::vector<std::string> argv);
/* HOME and XDG_* entries below folder, for a child that runs as another user. */
std::vector<std::string> home_env(const std::string &folder);

/* A new folder below /tmp that other users can reach (the sandbox is private to us), for
 * cases that run children as another user; remove it with remove_tree. */
std::string make_shared_temp_dir(const char *prefix);
/* Removes a tree, also the parts a test made unreadable. */
void remove_tree(const std::string &folder);

/* Links the system's shared MIME data, read-only, into the sandbox's system data folder:
 * for tests whose file types or image formats must be told apart as on a real desktop. */
void use_system_mime_data();

/* Compiles a tiny shared-MIME package into DIR/mime with update-mime-database. */
void compile_mime_package(const std::string &data_dir, const std::string &package_xml);

} // namespace qtest
