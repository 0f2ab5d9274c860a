#pragma once
// Helpers of the file, folder and list-model tests: the VFS layer started per test, files made
// by hand, and the main loop run until the monitor has delivered what a test waits for.

#include <gtest/gtest.h>
#include <glib.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/model/folvan-file.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs.h"

namespace mtest
{

using qtest::spin_for;
using qtest::spin_until;

inline folvan::PathPtr path_of(const std::string &name)
{
  folvan::PathPtr path(folvan_vfs_path_new(name.c_str(), nullptr));
  EXPECT_TRUE(path) << name;
  return path;
}

/* New reference to the file object of name (asserting that it exists). */
inline folvan::FilePtr file_of(const std::string &name)
{
  folvan::ErrorPtr err;
  folvan::FilePtr file(folvan_file_get_for_path(path_of(name).get(), err.out()));
  EXPECT_TRUE(file) << name << ": " << (err ? err->message : "");
  return file;
}

/* Runs a shell command line in a child process, as another program would change the disk. */
inline void shell(const std::string &command)
{
  qtest::Result r = qtest::run({"sh", "-c", command});
  ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
}

/* The VFS layer for the length of a test, typing files with the tests' MIME package. */
class VfsTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    std::string data = qtest::sandbox() + "/system/share";
    if (!qtest::exists(data + "/mime/mime.cache"))
      qtest::compile_mime_package(data, qtest::read_file(qtest::fixture("mime/quintrel-test.xml")));
  }
  void SetUp() override
  {
    /* a fixture that failed must fail every test, not skip it */
    ASSERT_TRUE(qtest::exists(qtest::sandbox() + "/system/share/mime/mime.cache"));
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("model");
  }
  void TearDown() override { folvan_vfs_shutdown(); }

  std::string dir_;
};

} // namespace mtest
