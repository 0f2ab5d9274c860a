// The child runs under unshare with private propagation, so its mounts stay its own, and
// only the one test (by its full name); the variable tells it that it is the child.

#include "tests/support/quintrel-test-namespace.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <vector>

#include "tests/support/quintrel-test.h"

namespace qtest
{

namespace {
constexpr const char *kChildVariable = "QUINTREL_TEST_MOUNT_NAMESPACE";

/* The unshare words that make a namespace here, or none. */
std::vector<std::string> unshare_words(std::string *reason)
{
  for (std::vector<std::string> words :
       {std::vector<std::string>{"unshare", "-m", "--propagation", "private"},
        std::vector<std::string>{"unshare", "-r", "-m", "--propagation", "private"}}) {
    std::vector<std::string> probe = words;
    probe.push_back("true");
    if (run(probe).status == 0)
      return words;
  }
  *reason = "neither `unshare -m` (needs root) nor `unshare -rm` (needs user namespaces) "
            "makes a mount namespace on this machine";
  return {};
}
} // namespace

MountNamespace in_private_mount_namespace(std::string *reason)
{
  if (g_getenv(kChildVariable) != nullptr)
    return MountNamespace::kInside;
  std::vector<std::string> argv = unshare_words(reason);
  if (argv.empty())
    return MountNamespace::kUnavailable;
  gchar *self = g_file_read_link("/proc/self/exe", nullptr);
  EXPECT_NE(self, nullptr);
  argv.push_back(self != nullptr ? self : "");
  g_free(self);
  const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
  argv.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
  Result r = run(argv, {std::string(kChildVariable) + "=1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  /* a filter that matched nothing or a skip inside would also end with status 0 */
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("[  SKIPPED ]"), std::string::npos) << r.out;
  return MountNamespace::kRan;
}

} // namespace qtest
