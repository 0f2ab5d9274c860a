// Start and stop of the VFS layer. Subsystems start in dependency order and stop in reverse.

#include "vfs/core/folvan-vfs.h"
#include "vfs/core/folvan-vfs-private.h"

#include <glib/gi18n-lib.h>
#include <libintl.h>

#include "vfs/core/folvan-relocation.h"
#include "vfs/jobs/folvan-vfs-job.h"
#include "vfs/jobs/folvan-vfs-job-private.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/apps/folvan-vfs-mime-application-private.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/mime/folvan-vfs-mime-database-private.h"
#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/io/folvan-vfs-monitor-private.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs-path-private.h"
#include "vfs/thumb/folvan-vfs-thumb.h"
#include "vfs/thumb/folvan-vfs-thumb-private.h"
#include "vfs/trash/folvan-vfs-trash.h"
#include "vfs/trash/folvan-vfs-trash-private.h"

namespace {
gint g_init_count = 0; /* atomic */
void (*g_lock_enter)(void) = nullptr;
void (*g_lock_leave)(void) = nullptr;
} // namespace

void folvan_vfs_set_main_lock(void (*enter)(void), void (*leave)(void))
{
  g_return_if_fail((enter == nullptr) == (leave == nullptr));
  g_lock_enter = enter;
  g_lock_leave = leave;
}

void _folvan_vfs_main_lock_enter(void)
{
  if (g_lock_enter != nullptr)
    g_lock_enter();
}

void _folvan_vfs_main_lock_leave(void)
{
  if (g_lock_leave != nullptr)
    g_lock_leave();
}

void folvan_vfs_init(void)
{
  if (!g_atomic_int_compare_and_exchange(&g_init_count, 0, 1)) {
    g_atomic_int_inc(&g_init_count);
    return;
  }

  bindtextdomain("Quintrel", folvan_relocation_get_dir(FOLVAN_RELOCATION_LOCALEDIR));
  bind_textdomain_codeset("Quintrel", "UTF-8");

  _folvan_vfs_path_init();

  /* -- start: file-system monitor -- */
  _folvan_vfs_monitor_init();
  /* -- start: MIME database and the MIME infos kept for the layer's lifetime -- */
  _folvan_vfs_mime_database_init();
  /* -- start: desktop applications, which the MIME database loads through this -- */
  _folvan_vfs_mime_application_init();
  /* -- start: trash store -- */
  _folvan_vfs_io_trash_init();
  /* -- start: thumbnail store (files that move away or are deleted take their thumbnails with
   * them) -- */
  _folvan_vfs_thumb_init();
  /* -- start: job system -- */
  _folvan_vfs_job_init();

  g_thread_pool_set_max_unused_threads(4);
}

void folvan_vfs_shutdown(void)
{
  g_return_if_fail(g_atomic_int_get(&g_init_count) > 0);
  if (!g_atomic_int_dec_and_test(&g_init_count))
    return;

  /* -- stop: job system (waits for running jobs) -- */
  _folvan_vfs_job_shutdown();
  /* -- stop: thumbnail store -- */
  _folvan_vfs_thumb_shutdown();
  /* -- stop: trash store -- */
  _folvan_vfs_io_trash_shutdown();
  /* -- stop: desktop applications -- */
  _folvan_vfs_mime_application_shutdown();
  /* -- stop: MIME infos (reverse order) and the MIME database -- */
  _folvan_vfs_mime_database_shutdown();
  /* -- stop: file-system monitor -- */
  _folvan_vfs_monitor_shutdown();

  _folvan_vfs_path_shutdown();
}

gboolean folvan_vfs_is_initialized(void) { return g_atomic_int_get(&g_init_count) > 0; }
