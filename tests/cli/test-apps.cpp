// The verbs "apps" and "default" against the desktop's own answer (gio) on the same data
// folders: the same applications, the same default, before and after setting one.

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/quintrel-test.h"

namespace {

struct Gio {
  std::string fallback;
  std::set<std::string> registered;
};

class Apps : public testing::Test
{
protected:
  void SetUp() override
  {
    root_ = qtest::make_temp_dir("xdg");
    home_ = root_ + "/home";
    sys_ = root_ + "/sys";
    env_ = {"XDG_DATA_HOME=" + home_, "XDG_DATA_DIRS=" + sys_,
            "XDG_CONFIG_HOME=" + root_ + "/config", "XDG_CONFIG_DIRS=" + root_ + "/config-dirs"};
    const std::string prog = root_ + "/bin/qprog";
    qtest::write_file(prog, "#!/bin/sh\n", 0755);
    entry(home_ + "/applications/alpha.desktop", "Alpha", prog + " alpha %f", "", true);
    entry(home_ + "/applications/beta.desktop", "Beta", prog + " beta %F", "", true);
    entry(home_ + "/applications/kde4/foo.desktop", "Foo", prog + " foo %U", "", true);
    entry(home_ + "/applications/gone.desktop", "Gone", prog + " gone %f",
          "TryExec=" + root_ + "/bin/no-such-program\n", true);
    entry(sys_ + "/applications/sysapp.desktop", "Sys", prog + " sys %f", "", true);
    entry(sys_ + "/applications/other.desktop", "Other", prog + " other %f", "", false);
    qtest::write_file(sys_ + "/applications/defaults.list",
                      "[Default Applications]\napplication/x-qtest=kde4-foo.desktop;beta.desktop\n");
    for (const std::string &dir : {home_, sys_}) {
      qtest::Result r = qtest::run({"update-desktop-database", dir + "/applications"});
      ASSERT_EQ(r.status, 0) << r.err;
    }
  }

  static void entry(const std::string &path, const std::string &name, const std::string &exec,
                    const std::string &more, bool qtest_type)
  {
    qtest::write_file(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec
                                + "\n" + more + "MimeType="
                                + (qtest_type ? "application/x-qtest;" : "application/x-other;")
                                + "\n");
  }

  Gio gio(const std::string &type)
  {
    qtest::Result r = qtest::run({"gio", "mime", type}, env_);
    EXPECT_EQ(r.status, 0) << r.err;
    Gio g;
    std::istringstream in(r.out);
    std::string line;
    bool registered = false;
    while (std::getline(in, line)) {
      const std::string head = "Default application for ";
      if (line.rfind(head, 0) == 0)
        g.fallback = line.substr(line.rfind(": ") + 2);
      else if (line == "Registered applications:")
        registered = true;
      else if (line.empty() || line[0] != '\t')
        registered = false;
      else if (registered)
        g.registered.insert(line.substr(1));
    }
    return g;
  }

  /* The ids the verb prints, in its order. */
  std::vector<std::string> ours(const std::vector<std::string> &args, int expected_status = 0)
  {
    std::vector<std::string> argv = {qtest::stage_bin("quintrel-vfs")};
    argv.insert(argv.end(), args.begin(), args.end());
    qtest::Result r = qtest::run(argv, env_);
    EXPECT_EQ(r.status, expected_status) << r.err;
    std::vector<std::string> ids;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
      ids.push_back(line.substr(0, line.find('\t')));
    return ids;
  }

  std::string root_, home_, sys_;
  std::vector<std::string> env_;
};

TEST_F(Apps, ListAndDefaultAgreeWithTheDesktop)
{
  for (const char *type : {"application/x-qtest", "application/x-other"}) {
    SCOPED_TRACE(type);
    Gio g = gio(type);
    std::vector<std::string> apps = ours({"apps", type});
    ASSERT_FALSE(apps.empty());
    EXPECT_EQ(apps[0], g.fallback);
    EXPECT_EQ(std::set<std::string>(apps.begin(), apps.end()), g.registered);
    EXPECT_EQ(apps.size(), g.registered.size()) << "an application listed twice";
    EXPECT_EQ(ours({"default", type}), std::vector<std::string>{g.fallback});
  }
  // The fixture is what the comparison is about: vendor ids, defaults from the system
  // folder, and an entry whose TryExec is missing, dropped by both.
  Gio g = gio("application/x-qtest");
  EXPECT_EQ(g.fallback, "kde4-foo.desktop");
  EXPECT_EQ(g.registered,
            (std::set<std::string>{"alpha.desktop", "beta.desktop", "kde4-foo.desktop", "sysapp.desktop"}));
}

TEST_F(Apps, SettingTheDefaultIsSeenByTheDesktop)
{
  EXPECT_TRUE(ours({"default", "application/x-qtest", "alpha.desktop"}).empty());
  EXPECT_EQ(gio("application/x-qtest").fallback, "alpha.desktop");
  EXPECT_EQ(ours({"default", "application/x-qtest"}), std::vector<std::string>{"alpha.desktop"});
  // The earlier defaults of the user's file stay behind the new one.
  EXPECT_TRUE(ours({"default", "application/x-qtest", "sysapp.desktop"}).empty());
  EXPECT_EQ(gio("application/x-qtest").fallback, "sysapp.desktop");
  EXPECT_EQ(qtest::read_file(home_ + "/applications/defaults.list"),
            "[Default Applications]\napplication/x-qtest=sysapp.desktop;alpha.desktop\n");

  // Ids that name no application are refused, and nothing is written.
  ours({"default", "application/x-qtest", "gone.desktop"}, 1);
  ours({"default", "application/x-qtest", "nothing.desktop"}, 1);
  EXPECT_EQ(gio("application/x-qtest").fallback, "sysapp.desktop");
}

} // namespace
