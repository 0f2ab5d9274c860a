#pragma once
// Tests that mount file systems run in a private mount namespace: the test runs itself again
// in a child process inside one, so that its mounts never reach the machine.

#include <string>

namespace qtest
{

enum class MountNamespace {
  kInside,      /* this process is the child in the namespace: do the test's work */
  kRan,         /* the child ran the current test there; its result is already asserted */
  kUnavailable, /* no namespace can be made here (reason says why) */
};

/* In the test's child: kInside. Otherwise runs the current test in a child process inside a
 * new mount namespace (unshare -m as root, else unshare -rm as a mapped root), asserts that
 * it ran and passed, and answers kRan; kUnavailable with reason when neither works. */
MountNamespace in_private_mount_namespace(std::string *reason);

} // namespace qtest
