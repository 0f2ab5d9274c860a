#pragma once
// What the layer's units share of folvan-vfs; not part of its interface.

#include "vfs/core/folvan-vfs.h"

G_BEGIN_DECLS

/* Take and release the lock installed by folvan_vfs_set_main_lock (nothing without one). */
void _folvan_vfs_main_lock_enter(void);
void _folvan_vfs_main_lock_leave(void);

G_END_DECLS

namespace folvan {

/* Holds the main-loop lock for a scope. */
class MainLock
{
public:
  MainLock() { _folvan_vfs_main_lock_enter(); }
  ~MainLock() { _folvan_vfs_main_lock_leave(); }
  MainLock(const MainLock &) = delete;
  MainLock &operator=(const MainLock &) = delete;
};

} // namespace folvan
