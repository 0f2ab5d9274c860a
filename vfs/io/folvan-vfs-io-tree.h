#pragma once
// A folder tree held by descriptors, for the operations that change or remove everything in
// it (delete, recursive mode and owner changes, the source side of a move across file
// systems). Each folder is reached from the one holding it with O_NOFOLLOW and checked to be
// the file that was collected, so a folder swapped for a link while the job runs leads
// nowhere outside the tree. C++ only; any thread.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include <glib.h>
#include "vfs/core/folvan-vfs-path.h"

namespace folvan::io
{

/* The file an entry was when it was collected. */
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0; /* type and permission bits, links not followed (followed for a top) */
};

class Tree
{
public:
  static constexpr size_t NONE = (size_t)-1;

  struct Entry {
    PathPtr path;
    size_t folder;  /* index into folders_ of the folder holding it; NONE for a top */
    size_t top;     /* index of the top it came from, into tops_ */
    FileId id;
  };

  Tree() = default;
  Tree(const Tree &) = delete;
  Tree &operator=(const Tree &) = delete;
  ~Tree();

  /* Adds path and, when recursive, everything below it, children before the folder holding
   * them. With
   * follow_top the path itself is taken through its link (the entries below never are).
   * A path that is gone adds nothing; unreadable folders add themselves without contents.
   * FALSE with the error otherwise (EINTR's when *cancelled is set between folders). */
  bool add(FolvanVfsPath *path, bool follow_top, bool recursive, const gint *cancelled,
           GError **error);

  const std::vector<Entry> &entries() const { return entries_; }
  /* New list of the entries' paths in their order (for the job's progress). */
  FolvanVfsPathList *dup_paths() const;

  /* The folder holding entry i, reached and checked as described above (borrowed, valid
   * until the next call); -1 with errno set (ESTALE: something else is there now). */
  int parent_fd(size_t i);
  /* The name of entry i inside parent_fd(i). */
  const char *name(size_t i) const;
  /* An O_PATH descriptor of entry i itself, checked to be the collected file; the caller
   * closes it. -1 with errno (ESTALE as above). */
  int open_entry(size_t i, struct stat *st = nullptr);

private:
  struct Folder {
    size_t parent; /* folder index, NONE for a top */
    std::string name; /* the full name for a top folder */
    FileId id;
    size_t top;
  };
  struct Top {
    std::string filename, base, folder; /* full name, last component, its folder */
    bool follow;
  };

  bool collect_folder(int fd, size_t folder, FolvanVfsPath *folder_path, size_t top,
                      const gint *cancelled, GError **error);
  int open_folder(size_t folder);
  void drop_chain_from(size_t depth);

  std::vector<Entry> entries_;
  std::vector<Folder> folders_;
  std::vector<Top> tops_;
  /* the open folders of the last lookup, outermost first: (folder index, O_PATH fd) */
  std::vector<std::pair<size_t, int>> chain_;
  size_t top_fd_top_ = NONE;
  int top_fd_ = -1; /* folder of the last top looked up */
};

/* Removes the file name in dirfd if it still is the file id describes (an empty folder for
 * a folder); then drops its thumbnails and tells the monitor. FALSE with "Failed to remove
 * \"%s\": …" (display name of path); a name that is gone is removed. */
bool remove_checked(int dirfd, const char *name, const FileId &id, FolvanVfsPath *path,
                    GError **error);

/* A file id from a status. */
FileId file_id(const struct stat &st);

} // namespace folvan::io
