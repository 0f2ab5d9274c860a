// The one helper that turns a failed system call into a GError.

#include <gtest/gtest.h>
#include <cerrno>
#include <string>

#include "pexa/pexa-error.h"

namespace {

TEST(Error, FromErrnoTakesDomainAndCodeFromErrnoAndOneMessageForm)
{
  struct Case {
    int serrno;
    const char *operation; /* nullptr: the system text alone */
    GFileError code;
  };
  const Case cases[] = {
      {ENOENT, nullptr, G_FILE_ERROR_NOENT},
      {EACCES, "Failed to open \"a b\" for reading", G_FILE_ERROR_ACCES},
      {EEXIST, "Failed to create directory \"x\"", G_FILE_ERROR_EXIST},
      /* an errno without a file-error code of its own */
      {EPROTO, "Failed to read data from \"p\"", G_FILE_ERROR_FAILED},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.serrno);
    GError *err = nullptr;
    if (c.operation != nullptr)
      pexa_set_error_from_errno(&err, c.serrno, "%s", c.operation);
    else
      pexa_set_error_from_errno(&err, c.serrno, nullptr);
    ASSERT_TRUE(g_error_matches(err, G_FILE_ERROR, c.code));
    const std::string text = g_strerror(c.serrno);
    EXPECT_EQ(err->message, c.operation != nullptr ? std::string(c.operation) + ": " + text : text);
    g_error_free(err);
  }
}

TEST(Error, FromErrnoWithoutAnErrorSlotDoesNothing)
{
  errno = 0;
  pexa_set_error_from_errno(nullptr, EIO, "Failed to write \"%s\"", "f");
  EXPECT_EQ(errno, 0);
}

} // namespace
