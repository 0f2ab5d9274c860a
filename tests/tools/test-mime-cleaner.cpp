// The MIME cleaner, run as the internal command of the program on a user data folder.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/quintrel-test.h"

namespace {

class MimeCleaner : public testing::Test
{
protected:
  void SetUp() override
  {
    // A data folder whose name has a space: the database tool gets it as one argument.
    data_ = qtest::make_temp_dir("data") + "/my data";
    apps_ = data_ + "/applications";
    g_mkdir_with_parents(apps_.c_str(), 0700);
  }

  void launcher(const std::string &name, const std::string &body)
  {
    qtest::write_file(apps_ + "/" + name, "[Desktop Entry]\nType=Application\nName=" + name + "\n"
                                              + body);
  }

  qtest::Result clean()
  {
    return qtest::run({qtest::stage_bin("quintrel"), "--internal-command",
                       "quintrel-vfs-mime-cleaner-1"},
                      {"XDG_DATA_HOME=" + data_});
  }

  std::string read(const std::string &name) { return qtest::read_file(apps_ + "/" + name); }
  bool has(const std::string &name) { return qtest::exists(apps_ + "/" + name); }

  std::string data_, apps_;
};

TEST_F(MimeCleaner, MergesDuplicatesDropsTheObsoleteAndKeepsDefaultsConsistent)
{
  launcher("first-usercreated.desktop", "Exec=/bin/true %f\nMimeType=text/plain\n");
  launcher("second-usercreated-1.desktop", "Exec=/bin/true %f\nMimeType=image/png;\n");
  launcher("gone-usercreated.desktop", "Exec=/no/such/program %f\nMimeType=text/plain\n");
  launcher("noexec-usercreated.desktop", "MimeType=text/plain\n");
  launcher("keep-usercreated.desktop.bak", "MimeType=text/plain\n"); /* not a launcher */
  launcher("vendor/app.desktop", "Exec=/bin/true\n");                 /* id vendor-app.desktop */
  // A defaults line longer than any fixed buffer; every id on it must be judged.
  std::string many;
  for (int i = 0; i < 300; i++)
    many += "missing-" + std::to_string(i) + ".desktop;";
  qtest::write_file(apps_ + "/defaults.list",
                    "[Default Applications]\n"
                    "text/plain=" + many + "second-usercreated-1.desktop;vendor-app.desktop;"
                    "first-usercreated.desktop;gone-usercreated.desktop\n"
                    "image/png=missing.desktop\n");

  qtest::Result r = clean();
  ASSERT_EQ(r.status, 0) << r.err;
  // The two launchers of one command became the one read first (in folder order).
  const bool first_kept = has("first-usercreated.desktop");
  const std::string kept = first_kept ? "first-usercreated.desktop" : "second-usercreated-1.desktop";
  EXPECT_NE(has("first-usercreated.desktop"), has("second-usercreated-1.desktop"));
  EXPECT_FALSE(has("gone-usercreated.desktop"));
  EXPECT_FALSE(has("noexec-usercreated.desktop"));
  EXPECT_TRUE(has("keep-usercreated.desktop.bak"));
  EXPECT_NE(read(kept).find(first_kept ? "MimeType=text/plain;image/png;\n"
                                       : "MimeType=image/png;text/plain\n"),
            std::string::npos)
      << read(kept);
  // The merged id became the kept one; ids without a file left, the vendor id stayed, and
  // so did the obsolete one (its file existed while the list was written).
  EXPECT_EQ(read("defaults.list"), "[Default Applications]\ntext/plain=" + kept
                                       + ";vendor-app.desktop;gone-usercreated.desktop\n");
  // Launchers were removed, so the database tool ran on the folder.
  EXPECT_TRUE(has("mimeinfo.cache"));

  // The merged launcher is still a valid desktop entry.
  qtest::Result v = qtest::run({"desktop-file-validate", apps_ + "/" + kept});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(v.out.find("error"), std::string::npos) << v.out;
}

TEST_F(MimeCleaner, AMergeAloneStillRebuildsTheIndex)
{
  launcher("a-usercreated.desktop", "Exec=/bin/true same\nMimeType=text/plain;\n");
  launcher("b-usercreated.desktop", "Exec=/bin/true same\nMimeType=image/png;\n");
  ASSERT_EQ(qtest::run({"update-desktop-database", apps_}).status, 0);
  qtest::Result r = clean();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string kept = has("a-usercreated.desktop") ? "a-usercreated.desktop" : "b-usercreated.desktop";
  const std::string cache = read("mimeinfo.cache");
  EXPECT_NE(cache.find("image/png=" + kept + ";"), std::string::npos) << cache;
  EXPECT_NE(cache.find("text/plain=" + kept + ";"), std::string::npos) << cache;
}

TEST_F(MimeCleaner, NothingChangesWhenNothingIsStale)
{
  launcher("one-usercreated.desktop", "Exec=/bin/true one %f\nMimeType=text/plain\n");
  launcher("vendor/app.desktop", "Exec=/bin/true\n");
  const std::string list = "[Default Applications]\ntext/plain=one-usercreated.desktop;vendor-app.desktop\n";
  qtest::write_file(apps_ + "/defaults.list", list);
  struct stat before;
  ASSERT_EQ(g_stat((apps_ + "/defaults.list").c_str(), &before), 0);

  qtest::Result r = clean();
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat after;
  ASSERT_EQ(g_stat((apps_ + "/defaults.list").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "defaults.list was rewritten";
  EXPECT_EQ(read("defaults.list"), list);
  EXPECT_FALSE(has("mimeinfo.cache")) << "the database tool ran without a reason";
  // No temporary file was left behind.
  GDir *d = g_dir_open(apps_.c_str(), 0, nullptr);
  ASSERT_NE(d, nullptr);
  for (const gchar *n = g_dir_read_name(d); n != nullptr; n = g_dir_read_name(d))
    EXPECT_FALSE(g_str_has_prefix(n, "defaults.list.")) << n;
  g_dir_close(d);
}

} // namespace
