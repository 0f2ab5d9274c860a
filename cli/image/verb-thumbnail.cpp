// Verb "thumbnail": the path of a valid thumbnail of each file, made when missing or stale,
// one "FILE<TAB>PATH" (or "FILE<TAB>failed") line per file in argument order. Files are
// thumbnailed side by side, each worker thread with factories of its own, as the thumbnail
// generator does; thumbnailer programs run in their own processes.

#include <glib-object.h>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/folvan-owned.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/thumb/folvan-vfs-thumb.h"

namespace
{

struct Result {
  bool done = false;
  bool ok = false;
  std::string line;  /* the record for standard output, empty when none */
  std::string error; /* a message for standard error, empty when none */
};

class Batch
{
public:
  Batch(char **files, int count, FolvanVfsThumbSize size)
      : files_(files), results_((size_t)count), size_(size)
  {
  }

  /* Works until no file is left; each thread has its own factory. */
  void work()
  {
    folvan::ObjectPtr<FolvanVfsThumbFactory> factory(folvan_vfs_thumb_factory_new(size_));
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_ >= results_.size())
          return;
        i = next_++;
      }
      Result r = thumbnail(factory.get(), files_[i]);
      std::lock_guard<std::mutex> lock(mutex_);
      results_[i] = std::move(r);
      results_[i].done = true;
      flush_ready();
    }
  }

  int failures() const { return failures_; }

private:
  static Result thumbnail(FolvanVfsThumbFactory *factory, const char *file)
  {
    Result r;
    folvan::CharPtr absolute(g_path_is_absolute(file) ? g_strdup(file)
                                                      : g_canonicalize_filename(file, nullptr));
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(absolute.get(), err.out()));
    folvan::InfoPtr info(path ? folvan_vfs_info_new_for_path(path.get(), err.out()) : nullptr);
    if (!info) {
      r.error = std::string(file) + ": " + err->message;
      return r;
    }
    folvan::CharPtr thumb(
        folvan_vfs_thumb_factory_lookup_thumbnail_any(factory, info.get(), TRUE, nullptr));
    if (!thumb && folvan_vfs_thumb_factory_can_thumbnail(factory, info.get())) {
      folvan::ObjectPtr<GdkPixbuf> image(
          folvan_vfs_thumb_factory_generate_thumbnail(factory, info.get()));
      if (image) {
        thumb.reset(folvan_vfs_thumb_factory_lookup_thumbnail(factory, info.get()));
        if (thumb && !g_file_test(thumb.get(), G_FILE_TEST_IS_REGULAR))
          thumb.reset();
      }
    }
    r.ok = (bool)thumb;
    r.line = std::string(file) + "\t" + (thumb ? thumb.get() : "failed");
    return r;
  }

  /* Prints the results that are complete up to the first open one, in argument order. */
  void flush_ready()
  {
    while (printed_ < results_.size() && results_[printed_].done) {
      const Result &r = results_[printed_++];
      if (!r.line.empty())
        printf("%s\n", r.line.c_str());
      if (!r.error.empty())
        cli::fail("thumbnail", "%s", r.error.c_str());
      if (!r.ok)
        failures_++;
    }
    fflush(stdout);
  }

  char **files_;
  std::vector<Result> results_;
  FolvanVfsThumbSize size_;
  std::mutex mutex_;
  size_t next_ = 0;
  size_t printed_ = 0;
  int failures_ = 0;
};

bool size_from_nick(const char *nick, FolvanVfsThumbSize *size)
{
  GEnumClass *klass = static_cast<GEnumClass *>(g_type_class_ref(FOLVAN_VFS_TYPE_VFS_THUMB_SIZE));
  GEnumValue *value = g_enum_get_value_by_nick(klass, nick);
  if (value != nullptr)
    *size = (FolvanVfsThumbSize)value->value;
  g_type_class_unref(klass);
  return value != nullptr;
}

int verb_thumbnail(int argc, char **argv)
{
  gchar *size_nick = nullptr;
  gint jobs = 0;
  GOptionEntry entries[] = {{"size", 's', 0, G_OPTION_ARG_STRING, &size_nick,
                             "Thumbnail size: normal, large or larger", "SIZE"},
                            {"jobs", 'j', 0, G_OPTION_ARG_INT, &jobs,
                             "Files thumbnailed at the same time (default: one per processor)",
                             "N"},
                            {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  if (!cli::parse_options("thumbnail", entries, &argc, &argv))
    return 2;
  folvan::CharPtr own_nick(size_nick);
  FolvanVfsThumbSize size = FOLVAN_VFS_THUMB_SIZE_NORMAL;
  if (size_nick != nullptr && !size_from_nick(size_nick, &size))
    return cli::usage("thumbnail", "unknown size \"%s\" (normal, large or larger)", size_nick);
  if (argc < 2)
    return cli::usage("thumbnail", "no file given");
  if (jobs < 0)
    return cli::usage("thumbnail", "--jobs must not be negative");

  int files = argc - 1;
  int threads = jobs > 0 ? jobs : (int)g_get_num_processors();
  threads = std::max(1, std::min(threads, files));
  Batch batch(argv + 1, files, size);
  std::vector<std::thread> workers;
  for (int i = 1; i < threads; i++)
    workers.emplace_back([&batch] { batch.work(); });
  batch.work();
  for (auto &t : workers)
    t.join();
  if (batch.failures() > 0)
    return cli::fail("thumbnail", "%d of %d files got no thumbnail", batch.failures(), files);
  return 0;
}

} // namespace

QUINTREL_VFS_VERB(thumbnail, "thumbnail", "[--size normal|large|larger] [--jobs N] FILE…",
                  "Print the path of a valid thumbnail of each file, making it when needed",
                  verb_thumbnail);
