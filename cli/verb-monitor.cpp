// Verb "monitor": prints the events the file-system monitor delivers for files and folders
// until interrupted.

#include "cli/quintrel-vfs-cli.h"

#include <csignal>
#include <cstdio>
#include <glib-unix.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/folvan-owned.h"
#include "vfs/io/folvan-vfs-monitor.h"

namespace
{

void print_event(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent event,
                 FolvanVfsPath *, FolvanVfsPath *event_path, gpointer)
{
  folvan::CharPtr name(folvan_vfs_path_dup_string(event_path));
  printf("%s\t%s\n", folvan_vfs_monitor_event_to_string(event), cli::shown(name.get()).c_str());
  fflush(stdout);
}

gboolean quit(gpointer loop)
{
  g_main_loop_quit(static_cast<GMainLoop *>(loop));
  return G_SOURCE_REMOVE;
}

int verb_monitor(int argc, char **argv)
{
  if (!cli::parse_options("monitor", nullptr, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("monitor", "no file given");
  folvan::ObjectPtr<FolvanVfsMonitor> monitor(folvan_vfs_monitor_get_default());
  std::vector<FolvanVfsMonitorHandle *> handles;
  int status = 0;
  for (int i = 1; i < argc; i++) {
    std::string name = argv[i];
    if (name[0] != '/') {
      folvan::CharPtr cwd(g_get_current_dir());
      name = std::string(cwd.get()) + "/" + name;
    }
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(name.c_str(), err.out()));
    if (!path) {
      status = cli::fail("monitor", "%s", err->message);
      continue;
    }
    struct stat st;
    bool directory = stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    FolvanVfsMonitorHandle *handle =
        folvan_vfs_monitor_add_fso(monitor.get(), path.get(), print_event, directory, nullptr);
    if (handle == nullptr) {
      status = cli::fail("monitor", "\"%s\" cannot be watched", argv[i]);
      continue;
    }
    handles.push_back(handle);
  }
  if (handles.empty())
    return status;

  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  // Tell a waiting script that the watches are in place.
  printf("watching\t%zu\n", handles.size());
  fflush(stdout);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  for (FolvanVfsMonitorHandle *handle : handles)
    folvan_vfs_monitor_remove(monitor.get(), handle);
  return status;
}

} // namespace

QUINTREL_VFS_VERB(monitor, "monitor", "FILE…",
                  "Print file-system events (created, changed, deleted) until interrupted",
                  verb_monitor);
