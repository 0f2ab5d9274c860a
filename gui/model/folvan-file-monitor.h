#pragma once
// FolvanFileMonitor: the process-wide switchboard through which every file object reports
// that it changed or is going away, so that models need not connect to each file. Main
// thread only.

#include <glib-object.h>

G_BEGIN_DECLS

typedef struct _FolvanFile FolvanFile;

#define FOLVAN_TYPE_FILE_MONITOR (folvan_file_monitor_get_type())
#define FOLVAN_FILE_MONITOR(obj)                                                                   \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_FILE_MONITOR, FolvanFileMonitor))
#define FOLVAN_IS_FILE_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_FILE_MONITOR))

typedef struct _FolvanFileMonitor FolvanFileMonitor;
typedef struct _FolvanFileMonitorClass FolvanFileMonitorClass;

GType folvan_file_monitor_get_type(void) G_GNUC_CONST;

/* New reference to the shared monitor (made on first request, gone with its last holder). */
FolvanFileMonitor *folvan_file_monitor_get_default(void);

/* Holds back "file-changed" and "files-changed" until the matching unblock, which then
 * announces every file changed meanwhile in one "files-changed". Calls nest. */
void folvan_file_monitor_block(void);
void folvan_file_monitor_unblock(void);

/* Reports that file changed ("file-changed", then "files-changed"; pending while blocked).
 * Dropped when no monitor exists. */
void folvan_file_monitor_file_changed(FolvanFile *file);
/* Reports a list of changed files at once ("files-changed"; pending while blocked). */
void folvan_file_monitor_files_changed(GList *files);
/* Reports that file is going away ("file-destroyed"). */
void folvan_file_monitor_file_destroyed(FolvanFile *file);

G_END_DECLS
