// The thumbnail generator: the newest request is served first and replaces an older one of
// the same file, the queue limit drops what scrolled away, requests for files nobody holds
// any more do no work, replies arrive on the main loop in batches, and the worker thread is
// joined when the generator goes.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "gui/model/folvan-file-monitor.h"
#include "gui/model/folvan-thumbnail-generator.h"
#include "tests/gui/model/model-test-util.h"

using folvan::FilePtr;
using mtest::file_of;

namespace
{

using GeneratorPtr = folvan::ObjectPtr<FolvanThumbnailGenerator>;

// The kernel lists one entry per thread of the process in this folder. Names starting with a dot
// are the links "." and "..", not threads. If the folder cannot be opened the result is 0.
int thread_count()
{
  int n = 0;
  if (DIR *dir = opendir("/proc/self/task")) {
    while (struct dirent *e = readdir(dir))
      n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

/* Waits without running the main loop, so that replies pile up for one delivery. */
template <typename P> bool wait_off_loop(P pred)
{
  // At most 1000 sleeps of 10 ms, so a worker that hangs fails the test after about ten seconds
  // instead of blocking it.
  for (int i = 0; i < 1000 && !pred(); i++)
    g_usleep(10 * 1000);
  return pred();
}

class ThumbnailGenerator : public mtest::VfsTest
{
protected:
  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    monitor_.reset(folvan_file_monitor_get_default());
    // The handler records how many files each emission carries, which lets a test tell one batch
    // of five from five single replies.
    g_signal_connect(monitor_.get(), "files-changed", G_CALLBACK(+[](gpointer, GList *files,
                                                                     gpointer data) {
                       static_cast<std::vector<guint> *>(data)->push_back(g_list_length(files));
                     }),
                     &batches_);
  }
  void TearDown() override
  {
    // The handler writes into batches_, a member of this fixture. It is disconnected explicitly
    // because the default monitor may outlive the fixture if something else holds a reference.
    g_signal_handlers_disconnect_by_data(monitor_.get(), &batches_);
    monitor_.reset();
    mtest::VfsTest::TearDown();
  }

  // Writes a one-coloured image of the given size into the test folder. The tests use distinct
  // sizes to recognise whose header was read.
  std::string png(const std::string &name, int width, int height)
  {
    const std::string path = dir_ + "/" + name;
    folvan::ObjectPtr<GdkPixbuf> p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(p.get(), 0x3366ccff);
    EXPECT_TRUE(gdk_pixbuf_save(p.get(), path.c_str(), "png", nullptr, nullptr));
    return path;
  }

  folvan::ObjectPtr<FolvanFileMonitor> monitor_;
  std::vector<guint> batches_; /* the size of every "files-changed" */
};

TEST_F(ThumbnailGenerator, NewestRequestReplacesAnOlderOneOfTheSameFile)
{
  GeneratorPtr generator(folvan_thumbnail_generator_new(nullptr));
  // Paused, the worker takes nothing from the queue, so the length checked below depends on the
  // requests alone and not on timing.
  _folvan_thumbnail_generator_set_paused(generator.get(), TRUE);
  FilePtr a = file_of(png("a.png", 30, 20));
  FilePtr b = file_of(png("b.png", 40, 10));
  folvan_thumbnail_generator_enqueue_info(generator.get(), a.get(), 0);
  folvan_thumbnail_generator_enqueue_info(generator.get(), b.get(), 0);
  folvan_thumbnail_generator_enqueue_info(generator.get(), a.get(), 0);
  // Three requests leave two: the second one for a takes the place of the first. The limit of 0
  // does not push either file out.
  EXPECT_EQ(_folvan_thumbnail_generator_queue_length(generator.get()), 2u);

  _folvan_thumbnail_generator_set_paused(generator.get(), FALSE);
  ASSERT_TRUE(mtest::spin_until([&] {
    return folvan_file_get_image_meta_data(a.get()) && folvan_file_get_image_meta_data(b.get());
  }));
  const FolvanFileImageMetaData *meta = folvan_file_get_image_meta_data(a.get());
  EXPECT_EQ(meta->width, 30);
  EXPECT_EQ(meta->height, 20);
  EXPECT_TRUE(meta->valid);
}

TEST_F(ThumbnailGenerator, TheLimitDropsTheOldestWaitingRequests)
{
  GeneratorPtr generator(folvan_thumbnail_generator_new(nullptr));
  _folvan_thumbnail_generator_set_paused(generator.get(), TRUE);
  std::vector<FilePtr> files;
  for (int i = 0; i < 10; i++) {
    files.push_back(file_of(png("f" + std::to_string(i) + ".png", 8, 8)));
    // The state is set by hand to make a drop visible: a dropped request puts its file back to
    // UNKNOWN, so that it can be asked for again, while a waiting one leaves LOADING alone.
    folvan_file_set_thumb_state(files.back().get(), FOLVAN_FILE_THUMB_STATE_LOADING);
    folvan_thumbnail_generator_enqueue_info(generator.get(), files.back().get(), 8);
  }
  // With a limit of 8, the ninth request pushes out file 0 and the tenth file 1, so files 2 to 9
  // remain.
  EXPECT_EQ(_folvan_thumbnail_generator_queue_length(generator.get()), 8u);
  for (int i = 0; i < 10; i++)
    EXPECT_EQ(folvan_file_get_thumb_state(files[i].get()),
              i < 2 ? FOLVAN_FILE_THUMB_STATE_UNKNOWN : FOLVAN_FILE_THUMB_STATE_LOADING)
        << "file " << i;

  _folvan_thumbnail_generator_set_paused(generator.get(), FALSE);
  // The newest request is served first, so file 2, the oldest one left, comes last. Once it has
  // its data, the others have been through the worker.
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_file_get_image_meta_data(files[2].get()); }));
  // Gives a reply for file 0 or 1, if one had been made by mistake, time to arrive before its
  // absence is checked.
  mtest::spin_for(50);
  EXPECT_EQ(folvan_file_get_image_meta_data(files[0].get()), nullptr);
  EXPECT_EQ(folvan_file_get_image_meta_data(files[1].get()), nullptr);
}

TEST_F(ThumbnailGenerator, RepliesArriveInOneBatchOnTheMainLoop)
{
  GeneratorPtr generator(folvan_thumbnail_generator_new(nullptr));
  _folvan_thumbnail_generator_set_paused(generator.get(), TRUE);
  std::vector<FilePtr> files;
  for (int i = 0; i < 5; i++) {
    files.push_back(file_of(png("b" + std::to_string(i) + ".png", 10 + i, 5)));
    folvan_thumbnail_generator_enqueue_info(generator.get(), files.back().get(), 0);
  }
  _folvan_thumbnail_generator_set_paused(generator.get(), FALSE);
  // The main loop stands still here, so the five replies collect. The queue length also counts the
  // request in progress, so zero means that the worker has finished with each of them.
  ASSERT_TRUE(wait_off_loop([&] { return _folvan_thumbnail_generator_queue_length(generator.get()) == 0; }));
  for (auto &f : files)
    EXPECT_EQ(folvan_file_get_image_meta_data(f.get()), nullptr) << "delivered off the main loop";

  ASSERT_TRUE(mtest::spin_until([&] { return _folvan_thumbnail_generator_batches(generator.get()) > 0; }));
  EXPECT_EQ(_folvan_thumbnail_generator_batches(generator.get()), 1u);
  // The braces build a vector with the single element 5, not one of five elements: there was one
  // signal and it carried five files.
  EXPECT_EQ(batches_, std::vector<guint>{5}) << "one \"files-changed\" for the whole batch";
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(folvan_file_get_image_meta_data(files[i].get())->width, 10 + i);
}

TEST_F(ThumbnailGenerator, ImageInformationOfReadableAndBrokenHeaders)
{
  GeneratorPtr generator(folvan_thumbnail_generator_new(nullptr));
  const struct {
    std::string name;
    int width, height;
    bool valid;
  } cases[] = {
      {png("ok.png", 64, 48), 64, 48, true},
      /* a PNG signature with nothing after it */
      {dir_ + "/broken.png", 0, 0, false},
      /* not an image type at all: no probe */
      {dir_ + "/notes.txt", 0, 0, false},
  };
  qtest::write_file(dir_ + "/broken.png", "\x89PNG\r\n\x1a\n");
  qtest::write_file(dir_ + "/notes.txt", "hello");
  std::vector<FilePtr> files;
  for (const auto &c : cases) {
    files.push_back(file_of(c.name));
    folvan_thumbnail_generator_enqueue_info(generator.get(), files.back().get(), 0);
  }
  // A file whose header cannot be read gets a record too, with zero sizes and valid unset. Waiting
  // for a record on each file therefore ends for the broken ones as well.
  ASSERT_TRUE(mtest::spin_until([&] {
    for (auto &f : files)
      if (!folvan_file_get_image_meta_data(f.get()))
        return false;
    return true;
  }));
  for (size_t i = 0; i < files.size(); i++) {
    const FolvanFileImageMetaData *meta = folvan_file_get_image_meta_data(files[i].get());
    EXPECT_EQ(meta->width, cases[i].width) << cases[i].name;
    EXPECT_EQ(meta->height, cases[i].height) << cases[i].name;
    // valid is compared as a truth value; the double negation turns whatever integer it holds into
    // a bool.
    EXPECT_EQ(!!meta->valid, cases[i].valid) << cases[i].name;
  }
}

TEST_F(ThumbnailGenerator, MakesAThumbnailAndLeavesItOnTheTarget)
{
  folvan::ObjectPtr<FolvanVfsThumbFactory> factory(
      folvan_vfs_thumb_factory_new_for_size(160, 120, FALSE));
  GeneratorPtr generator(folvan_thumbnail_generator_new(factory.get()));
  FilePtr source = file_of(png("photo.png", 640, 480));
  const GQuark key = g_quark_from_static_string("folvan-file-thumb-pixbuf-0");
  int changed = 0;
  g_signal_connect_swapped(source.get(), "changed", G_CALLBACK(+[](int *n) { ++*n; }), &changed);
  // With no separate target the result lands on the source itself, stored as object data under the
  // given quark.
  folvan_thumbnail_generator_enqueue(generator.get(), source.get(), nullptr, key, 0);
  ASSERT_TRUE(mtest::spin_until([&] { return changed > 0; }));
  auto *image = static_cast<GdkPixbuf *>(g_object_get_qdata(G_OBJECT(source.get()), key));
  ASSERT_NE(image, nullptr);
  // The image is scaled to fit 160 by 120 with its proportions kept: 640 * 0.25 is 160 and 480 *
  // 0.25 is 120.
  EXPECT_EQ(gdk_pixbuf_get_width(image), 160);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 120);
  EXPECT_EQ(folvan_file_get_image_meta_data(source.get())->width, 640);
  folvan::CharPtr stored(folvan_vfs_thumb_factory_lookup_thumbnail_any(
      factory.get(), folvan_file_get_info(source.get()), TRUE, nullptr));
  EXPECT_TRUE(stored) << "the thumbnail is in the shared cache too";
  // The thumbnail and the image data arrive together in one reply, so the file announces a single
  // change.
  EXPECT_EQ(changed, 1);
}

TEST_F(ThumbnailGenerator, AFileNobodyShowsAnyMoreGetsNoWork)
{
  folvan::ObjectPtr<FolvanVfsThumbFactory> factory(
      folvan_vfs_thumb_factory_new_for_size(160, 120, FALSE));
  GeneratorPtr generator(folvan_thumbnail_generator_new(factory.get()));
  _folvan_thumbnail_generator_set_paused(generator.get(), TRUE);
  FilePtr target = file_of(png("shown.png", 8, 8));
  const GQuark key = g_quark_from_static_string("folvan-file-thumb-pixbuf-0");
  {
    // The reference ends with this block while the request is still waiting, because the generator
    // is paused. By the time the worker reaches it, nobody but the queue has an interest in the
    // source.
    FilePtr gone = file_of(png("scrolled-away.png", 320, 240));
    folvan_thumbnail_generator_enqueue(generator.get(), gone.get(), target.get(), key, 0);
  }
  _folvan_thumbnail_generator_set_paused(generator.get(), FALSE);
  // The target still gets a reply, so a caller is not left waiting. It is an empty record without
  // an image.
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_file_get_image_meta_data(target.get()); }));
  EXPECT_EQ(g_object_get_qdata(G_OBJECT(target.get()), key), nullptr);
  EXPECT_FALSE(folvan_file_get_image_meta_data(target.get())->valid) << "an empty record";
  folvan::CharPtr uri(folvan_vfs_path_dup_uri(mtest::path_of(dir_ + "/scrolled-away.png").get()));
  // Shared thumbnails are named after the MD5 sum of the file's URI, so this is the path where one
  // for the source would be found.
  folvan::CharPtr md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.get(), -1));
  EXPECT_FALSE(qtest::exists(qtest::home() + "/.cache/thumbnails/normal/" + std::string(md5.get()) + ".png"))
      << "nothing generated";
}

TEST_F(ThumbnailGenerator, ARequestForTheFileInProgressIsDropped)
{
  /* a thumbnailer that holds until the test opens its gate */
  const std::string gate = dir_ + "/gate", started = dir_ + "/started";
  png("reply.png", 200, 150);
  // The script announces its start by creating one file and then polls for another, so the test
  // decides how long the request for a stays in progress. %o in the entry below is the output path
  // and reaches the script as $1.
  qtest::write_file(dir_ + "/slow.sh",
                    "#!/bin/sh\ntouch '" + started + "'\nwhile [ ! -e '" + gate +
                        "' ]; do sleep 0.02; done\ncp '" + dir_ + "/reply.png' \"$1\"\n",
                    0755);
  qtest::write_file(std::string(g_getenv("XDG_DATA_HOME")) + "/thumbnailers/slow.desktop",
                    "[Desktop Entry]\nType=X-Thumbnailer\nX-Thumbnailer-Exec=" + dir_ +
                        "/slow.sh %o\nMimeType=text/plain;\n");
  folvan::ObjectPtr<FolvanVfsThumbFactory> factory(
      folvan_vfs_thumb_factory_new_for_size(160, 120, FALSE));
  GeneratorPtr generator(folvan_thumbnail_generator_new(factory.get()));
  qtest::write_file(dir_ + "/a.txt", "text");
  qtest::write_file(dir_ + "/b.txt", "text");
  FilePtr a = file_of(dir_ + "/a.txt"), b = file_of(dir_ + "/b.txt");
  int changed_a = 0;
  g_signal_connect_swapped(a.get(), "changed", G_CALLBACK(+[](int *n) { ++*n; }), &changed_a);
  const GQuark key = g_quark_from_static_string("folvan-file-thumb-pixbuf-0");

  folvan_thumbnail_generator_enqueue(generator.get(), a.get(), nullptr, key, 0);
  // Without this wait the second request for a could arrive while the first is still queued, and
  // would replace it instead of meeting it in progress.
  ASSERT_TRUE(wait_off_loop([&] { return qtest::exists(started); }));
  folvan_thumbnail_generator_enqueue(generator.get(), a.get(), nullptr, key, 0);
  folvan_thumbnail_generator_enqueue(generator.get(), b.get(), nullptr, key, 0);
  EXPECT_EQ(_folvan_thumbnail_generator_queue_length(generator.get()), 2u)
      << "the one in progress and b";
  // The gate file stays in place, so the later run for b passes it without a further step.
  qtest::write_file(gate, "");
  // b is served after a, so once b has its image the reply for a has been made. The short spin
  // that follows would reveal a second one.
  ASSERT_TRUE(mtest::spin_until([&] { return g_object_get_qdata(G_OBJECT(b.get()), key); }));
  mtest::spin_for(50);
  EXPECT_EQ(changed_a, 1) << "one reply for a";
  EXPECT_NE(g_object_get_qdata(G_OBJECT(a.get()), key), nullptr);
}

TEST_F(ThumbnailGenerator, GoingAwayJoinsTheWorker)
{
  FilePtr a = file_of(png("a.png", 4, 4));
  /* a thread of our own first: a sanitizer starts its helper thread with the first one */
  std::thread([] {}).join();
  // The baseline is taken after the image is written and before the generator exists, so the
  // difference of one below is the worker.
  const int before = thread_count();
  {
    GeneratorPtr generator(folvan_thumbnail_generator_new(nullptr));
    EXPECT_FALSE(_folvan_thumbnail_generator_has_thread(generator.get())) << "started on demand";
    folvan_thumbnail_generator_enqueue_info(generator.get(), a.get(), 0);
    EXPECT_TRUE(_folvan_thumbnail_generator_has_thread(generator.get()));
    EXPECT_EQ(thread_count(), before + 1);
    /* the generator goes with a request still waiting or in progress */
  }
  // The count is back as soon as the block ends, with no waiting here: dropping the last reference
  // returns after the thread has been joined, even if the request was not finished.
  EXPECT_EQ(thread_count(), before) << "the worker ended before the generator did";
}

} // namespace
