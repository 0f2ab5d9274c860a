// The helpers the I/O units share: the descriptor owner, writing everything, wrapping an
// error, and the search for a free duplicate name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/io/folvan-vfs-io-util.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::Fd;
using folvan::PathPtr;

namespace {

// Each test gets a running VFS and a temporary folder of its own. The owners local to a test body
// are destroyed before TearDown runs, so their paths are released while the VFS is still up.
class IOUtil : public testing::Test
{
protected:
  void SetUp() override
  {
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("io-util");
  }
  void TearDown() override { folvan_vfs_shutdown(); }

  // The error is not collected, so a failure shows as a null path together with the name. EXPECT
  // is used because ASSERT cannot return from a function that has a result.
  static PathPtr path(const std::string &name)
  {
    PathPtr p(folvan_vfs_path_new(name.c_str(), nullptr));
    EXPECT_TRUE(p) << name;
    return p;
  }

  std::string dir_;
};

// F_GETFD reads the descriptor's flags without changing them and fails with -1 when the number is
// not open.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(IOUtil, FdClosesWhatItOwnsAndHandsOverOnMove)
{
  int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    // The inner block makes both owners end before the check that follows it. After the move a
    // must hold -1, or two destructors would close the same number.
    Fd a(raw);
    Fd b(std::move(a));
    EXPECT_EQ(a.get(), -1);
    EXPECT_EQ(b.get(), raw);
    EXPECT_TRUE(is_open(raw));
  }
  // Nothing may be opened between the end of the block and this check, because the kernel hands
  // out the lowest free number again.
  EXPECT_FALSE(is_open(raw));

  int kept = open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    Fd c(kept);
    // After release the destructor leaves the descriptor alone, so the test has to close it
    // itself.
    EXPECT_EQ(c.release(), kept);
  }
  EXPECT_TRUE(is_open(kept));
  close(kept);
}

TEST_F(IOUtil, WriteAllWritesEverythingOrTellsTheErrno)
{
  const std::string name = dir_ + "/out";
  Fd fd(open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_GE(fd.get(), 0);
  std::string big(3 << 20, 'x'); /* more than a pipe or one call may take */
  EXPECT_EQ(folvan::write_all(fd.get(), big.data(), big.size()), 0);
  // The first write left the file position at 3 MiB, so finding "AB" in bytes 2 and 3 shows that
  // the given offset was used. The offset moves on by what was written: 2 + 2 = 4.
  off_t at = 2;
  EXPECT_EQ(folvan::write_all(fd.get(), "AB", 2, &at), 0);
  EXPECT_EQ(at, 4);
  EXPECT_EQ(qtest::read_file(name), "xxAB" + big.substr(4));

  Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_GE(full.get(), 0) << "the machine has no /dev/full";
  // The errno comes back as the return value, with 0 for success. Writes to /dev/full fail with
  // ENOSPC, which gives a full disk without filling one.
  EXPECT_EQ(folvan::write_all(full.get(), "data", 4), ENOSPC);
  Fd readonly(open(name.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(folvan::write_all(readonly.get(), "data", 4), EBADF);
}

TEST_F(IOUtil, WrappedErrorKeepsTheCauseAndNamesThePaths)
{
  PathPtr a(path(dir_ + "/a")), b(path(dir_ + "/b"));
  ErrorPtr cause(g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOSPC, "No space left"));
  ErrorPtr err;
  // The cause is handed over with the move. Its domain and code stay as they were, and its text is
  // put after the formatted sentence and a colon.
  folvan::propagate_with_names(err.out(), std::move(cause), "Failed to copy \"%s\" to \"%s\"",
                               a.get(), b.get());
  ASSERT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NOSPC));
  EXPECT_EQ(std::string(err->message),
            "Failed to copy \"" + dir_ + "/a\" to \"" + dir_ + "/b\": No space left");

  /* in the trash a path is shown by its URI */
  PathPtr trash(folvan_vfs_path_get_for_trash());
  PathPtr item(folvan_vfs_path_relative(trash.get(), "0-x"));
  CharPtr shown(folvan::display_form(item.get()));
  EXPECT_STREQ(shown.get(), "trash:///0-x");
}

TEST_F(IOUtil, FreeDuplicateNameSkipsTakenNamesAndStopsAtOtherErrors)
{
  PathPtr source(path(dir_ + "/f.txt")), folder(path(dir_));
  std::vector<std::string> tried;
  // The callback tries to make the candidate and reports through its result and the error. An
  // EXIST error means the name is taken and asks for the next one. The name is recorded first, so
  // the sizes 1 and 2 are refused and the third attempt succeeds.
  auto taken_twice = [&](FolvanVfsPath *candidate, GError **e) {
    tried.push_back(folvan_vfs_path_get_name(candidate));
    if (tried.size() <= 2) {
      g_set_error_literal(e, G_FILE_ERROR, G_FILE_ERROR_EXIST, "exists");
      return false;
    }
    return true;
  };
  ErrorPtr err;
  PathPtr made(folvan::make_under_free_duplicate_name(source.get(), folder.get(), false,
                                                      taken_twice, err.out()));
  ASSERT_TRUE(made) << err->message;
  EXPECT_EQ(tried, (std::vector<std::string>{"copy of f.txt", "another copy of f.txt",
                                             "third copy of f.txt"}));
  EXPECT_STREQ(folvan_vfs_path_get_name(made.get()), "third copy of f.txt");

  tried.clear();
  auto refused = [&](FolvanVfsPath *candidate, GError **e) {
    tried.push_back(folvan_vfs_path_get_name(candidate));
    g_set_error_literal(e, G_FILE_ERROR, G_FILE_ERROR_ACCES, "refused");
    return false;
  };
  // With true the names are those of links. ACCES is not about a taken name, so another name would
  // not help: the search ends after one attempt and hands the error on.
  PathPtr none(folvan::make_under_free_duplicate_name(source.get(), folder.get(), true, refused,
                                                      err.out()));
  EXPECT_FALSE(none);
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_ACCES));
  EXPECT_EQ(tried, (std::vector<std::string>{"link to f.txt"}));
}

} // namespace
