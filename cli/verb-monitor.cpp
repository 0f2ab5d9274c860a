// Verb "monitor": prints the events the file-system monitor delivers for files and folders
// until interrupted. A watched item that is deleted is watched again when it comes back
// ("created" is printed then); when the system stops reporting changes the verb says so and
// fails.

#include "cli/quintrel-vfs-cli.h"

#include <csignal>
#include <cstdio>
#include <glib-unix.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "vfs/io/folvan-vfs-monitor.h"

namespace
{

/* How often a watched item that went away is looked for, and kernel reporting checked. */
constexpr guint kRecheckMs = 200;

/* One watched file or folder. While it is gone it has no handle; it is looked for again. */
struct Watched {
  std::string name;
  folvan::PathPtr path;
  FolvanVfsMonitorHandle *handle = nullptr; /* owned by the monitor */
};

struct State {
  FolvanVfsMonitor *monitor; /* borrowed */
  std::vector<Watched> watched;
  GMainLoop *loop;
  int status = 0;
};

void print_event(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent event,
                 FolvanVfsPath *handle_path, FolvanVfsPath *event_path, gpointer user_data)
{
  folvan::CharPtr name(folvan_vfs_path_dup_string(event_path));
  printf("%s\t%s\n", folvan_vfs_monitor_event_to_string(event), cli::shown(name.get()).c_str());
  fflush(stdout);
  auto *state = static_cast<State *>(user_data);
  if (event != FOLVAN_VFS_MONITOR_EVENT_DELETED || !folvan_vfs_path_equal(handle_path, event_path))
    return;
  /* The item itself went; its kernel watch went with it. Watch it again when it is back,
   * also when a new one took its name before this event arrived. */
  for (auto &w : state->watched)
    if (w.handle != nullptr && folvan_vfs_path_equal(w.path.get(), handle_path)) {
      folvan_vfs_monitor_remove(state->monitor, w.handle);
      w.handle = nullptr;
    }
}

/* Watches w when it exists; TRUE when it has a handle now. */
bool watch(State *state, Watched &w)
{
  struct stat st;
  if (stat(w.name.c_str(), &st) != 0)
    return false;
  w.handle = folvan_vfs_monitor_add_fso(state->monitor, w.path.get(), print_event,
                                        S_ISDIR(st.st_mode), state);
  return w.handle != nullptr;
}

gboolean recheck(gpointer user_data)
{
  auto *state = static_cast<State *>(user_data);
  if (!folvan_vfs_monitor_is_kernel_active(state->monitor)) {
    state->status = cli::fail("monitor", "stopped: the system no longer reports changes");
    g_main_loop_quit(state->loop);
    return G_SOURCE_REMOVE;
  }
  for (auto &w : state->watched)
    if (w.handle == nullptr && watch(state, w)) {
      printf("%s\t%s\n", folvan_vfs_monitor_event_to_string(FOLVAN_VFS_MONITOR_EVENT_CREATED),
             cli::shown(w.name).c_str());
      fflush(stdout);
    }
  return G_SOURCE_CONTINUE;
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
  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
  State state{monitor.get(), {}, loop};
  state.watched.reserve((size_t)argc);
  for (int i = 1; i < argc; i++) {
    std::string name = argv[i];
    if (name[0] != '/') {
      folvan::CharPtr cwd(g_get_current_dir());
      name = std::string(cwd.get()) + "/" + name;
    }
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(name.c_str(), err.out()));
    if (!path) {
      state.status = cli::fail("monitor", "%s", err->message);
      continue;
    }
    Watched w{name, std::move(path)};
    /* A missing item is waited for; one the monitor refuses (/proc, /dev) is an error. */
    if (!watch(&state, w) && access(name.c_str(), F_OK) == 0) {
      state.status = cli::fail("monitor", "\"%s\" cannot be watched", argv[i]);
      continue;
    }
    state.watched.push_back(std::move(w));
  }
  if (state.watched.empty()) {
    g_main_loop_unref(loop);
    return state.status;
  }
  if (!folvan_vfs_monitor_is_kernel_active(monitor.get())) {
    g_main_loop_unref(loop);
    for (auto &w : state.watched)
      folvan_vfs_monitor_remove(monitor.get(), w.handle);
    return cli::fail("monitor", "the system does not report changes (no inotify)");
  }

  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  guint recheck_id = g_timeout_add(kRecheckMs, recheck, &state);
  // Tell a waiting script that the watches are in place.
  printf("watching\t%zu\n", state.watched.size());
  fflush(stdout);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  if (GSource *source = g_main_context_find_source_by_id(nullptr, recheck_id))
    g_source_destroy(source); /* still there unless it ended the watch */
  for (auto &w : state.watched)
    folvan_vfs_monitor_remove(monitor.get(), w.handle);
  return state.status;
}

} // namespace

QUINTREL_VFS_VERB(monitor, "monitor", "FILE…",
                  "Print file-system events (created, changed, deleted) until interrupted",
                  verb_monitor);
