// Installation folders and the installation's own resource folders.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-relocation-private.h"

namespace {

// Runs one case through _folvan_relocation_compute. The C string is copied into the result before
// its owner frees it, so the tables can compare by value and no caller has a pointer to release.
std::string compute(const char *anchor, FolvanRelocationDir anchor_kind, FolvanRelocationDir kind)
{
  folvan::CharPtr s(_folvan_relocation_compute(anchor, anchor_kind, kind));
  return s.get();
}

TEST(Relocation, FoldersFollowTheExecutable)
{
  // An anchor is first reduced to its prefix and the wanted folder is built from there: /opt/q/bin
  // as a BINDIR gives /opt/q, then /opt/q/share. SYSCONFDIR sits beside the prefix instead of
  // below it, so /opt/q gives /opt/etc and /usr gives /etc. BINDIR keeps a trailing slash, which
  // the other kinds do not have.
  struct {
    const char *anchor;
    FolvanRelocationDir anchor_kind, kind;
    const char *expect;
  } cases[] = {
      {"/opt/q/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_DATADIR, "/opt/q/share"},
      {"/opt/q/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_LOCALEDIR, "/opt/q/share/locale"},
      {"/opt/q/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_SYSCONFDIR, "/opt/etc"},
      {"/opt/q/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_BINDIR, "/opt/q/bin/"},
      {"/opt/q/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_FOLVANXDIR, "/opt/q/lib/quintrelx-1"},
      {"/opt/q/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_LIBEXECDIR, "/opt/q/libexec"},
      {"/usr/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_DATADIR, "/usr/share"},
      {"/usr/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_SYSCONFDIR, "/etc"},
      {"/usr/bin", FOLVAN_RELOCATION_BINDIR, FOLVAN_RELOCATION_BINDIR, "/usr/bin/"},
      {"/opt/x", FOLVAN_RELOCATION_PREFIXDIR, FOLVAN_RELOCATION_DATADIR, "/opt/x/share"},
      {"/opt/x/./y/../", FOLVAN_RELOCATION_PREFIXDIR, FOLVAN_RELOCATION_LIBDIR, "/opt/x/lib"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(compute(c.anchor, c.anchor_kind, c.kind), c.expect) << c.anchor << " kind " << c.kind;
}

TEST(Relocation, Normalise)
{
  // A ".." takes the name before it away, so /a/./b/../c becomes /a/c, but it cannot climb above
  // the root. A relative path that cancels out, and an empty one, become "." and not an empty
  // string.
  struct {
    const char *in, *out;
  } cases[] = {{"/a/./b/../c", "/a/c"}, {"/..", "/"}, {"a/..", "."}, {"//x//", "/x"}, {"", "."}};
  for (const auto &c : cases)
    EXPECT_STREQ(folvan::CharPtr(_folvan_relocation_normalize(c.in)).get(), c.out) << c.in;
}

TEST(Relocation, TestProcessIsRelocatedToTheStageAndExported)
{
  // The test main sets QUINTREL_PREFIX to the staged tree before relocating.
  std::string stage = QUINTREL_STAGE_DIR;
  EXPECT_EQ(std::string(folvan_relocation_get_dir(FOLVAN_RELOCATION_DATADIR)), stage + "/share");
  EXPECT_EQ(std::string(folvan_relocation_get_dir(FOLVAN_RELOCATION_LIBEXECDIR)), stage + "/libexec");
  // The environment has to carry the same value as the getter, since child processes learn the
  // folders from there.
  EXPECT_STREQ(g_getenv("QUINTREL_DATADIR"), folvan_relocation_get_dir(FOLVAN_RELOCATION_DATADIR));
  EXPECT_STREQ(g_getenv("QUINTREL_FOLVANXDIR"),
               (stage + "/lib/quintrelx-1").c_str());
}

// With sh -c the argument after the script becomes $0, so exec replaces the shell with the staged
// program and the status checked below is the program's own.
TEST(Relocation, ChildrenSeeTheFoldersOfTheirExecutable)
{
  // A staged executable started without QUINTREL_PREFIX anchors at its own folder.
  auto r = qtest::run({"/bin/sh", "-c", "exec \"$0\" --internal-command nosuch; ", qtest::stage_bin("quintrel")},
                      {"QUINTREL_PREFIX"});
  EXPECT_EQ(r.status, 232);
}

TEST(ExtraResource, InstallationFoldersComeFirst)
{
  // This process is installed below the stage, not /usr: its data folder is searched first.
  std::string data = folvan_relocation_get_dir(FOLVAN_RELOCATION_DATADIR);
  folvan::StrvPtr dirs(extra_resource_dirs(PEXA_RESOURCE_DATA));
  // Both entries are turned into std::string below, which must not be built from null, so a short
  // list ends the test here.
  ASSERT_NE(dirs.get()[0], nullptr);
  ASSERT_NE(dirs.get()[1], nullptr);
  EXPECT_EQ(std::string(dirs.get()[0]), std::string(g_getenv("XDG_DATA_HOME")));
  EXPECT_EQ(std::string(dirs.get()[1]), data);
  // No repeats: the per-user folder is also the platform's first.
  for (gchar **a = dirs.get(); *a != nullptr; a++)
    for (gchar **b = a + 1; *b != nullptr; b++)
      EXPECT_STRNE(*a, *b);

  // The probe goes into the shared stage, not a temporary folder, which is why the test unlinks it
  // at the end.
  qtest::write_file(data + "/quintrel/README.test-extra", "x");
  folvan::CharPtr hit(extra_resource_lookup(PEXA_RESOURCE_DATA, "quintrel/README.test-extra"));
  EXPECT_STREQ(hit.get(), (data + "/quintrel/README.test-extra").c_str());
  folvan::StrvPtr matches(extra_resource_match(PEXA_RESOURCE_DATA, "quintrel/README.test-*", TRUE));
  ASSERT_NE(matches.get()[0], nullptr);
  // A match is given relative to the resource folder, in the form of the pattern, while the lookup
  // above returns the full path.
  EXPECT_STREQ(matches.get()[0], "quintrel/README.test-extra");
  EXPECT_EQ(matches.get()[1], nullptr);
  g_unlink((data + "/quintrel/README.test-extra").c_str());
}

} // namespace
