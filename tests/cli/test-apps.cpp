// The verbs "apps" and "default" against the desktop's own answer (gio) on the same data
// folders: the same applications, the same default, before and after setting one.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/quintrel-test.h"

namespace {

struct Gio {
  std::string fallback;
  std::set<std::string> registered;
  std::vector<std::string> order; /* the registered applications in the desktop's order */
};

class Apps : public testing::Test
{
protected:
  void SetUp() override
  {
    root_ = qtest::make_temp_dir("xdg");
    home_ = root_ + "/home";
    sys_ = root_ + "/sys";
    sys2_ = root_ + "/sys2";
    config_ = root_ + "/config";
    env_ = {"XDG_DATA_HOME=" + home_,
            "XDG_DATA_DIRS=" + sys_ + ":" + sys2_,
            "XDG_CONFIG_HOME=" + config_,
            "XDG_CONFIG_DIRS=" + root_ + "/config-dirs:" + root_ + "/config-dirs2",
            "XDG_CURRENT_DESKTOP=QTest:Other"};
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
      else if (registered) {
        g.registered.insert(line.substr(1));
        g.order.push_back(line.substr(1));
      }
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

  std::string root_, home_, sys_, sys2_, config_;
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

// Association files at every level, each deciding something for one of the types below.
// The desktop is the oracle: its default and its list of applications (in its order) are
// what the verbs must print, the default first.
class Associations : public Apps
{
protected:
  void SetUp() override
  {
    Apps::SetUp();
    prog_ = root_ + "/bin/qprog";
    const std::string types = "application/x-qa;application/x-qb;application/x-qc;"
                              "application/x-qd;application/x-qe;application/x-qf;";
    mk(home_ + "/applications/one.desktop", "One", types);
    mk(home_ + "/applications/two.desktop", "Two", types);
    mk(sys_ + "/applications/three.desktop", "Three", types);
    mk(sys_ + "/applications/four.desktop", "Four", types);
    mk(sys_ + "/applications/odd.desktop", "Odd", "application/x-qz;");
    mk(sys2_ + "/applications/five.desktop", "Five", types);
    for (const std::string &dir : {home_, sys_, sys2_}) {
      qtest::Result r = qtest::run({"update-desktop-database", dir + "/applications"});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string d = "[Default Applications]\n", a = "[Added Associations]\n",
                      r = "[Removed Associations]\n";
    // The desktop's own files come first at a level, in the order the desktop names them.
    qtest::write_file(config_ + "/qtest-mimeapps.list", d + "application/x-qa=missing.desktop;four.desktop\n");
    qtest::write_file(config_ + "/other-mimeapps.list", d + "application/x-qa=five.desktop\n");
    qtest::write_file(config_ + "/mimeapps.list",
                      "# kept as written\n" + d + "application/x-qa=three.desktop\n"
                          "application/x-qb=missing.desktop\n\n" + a
                          + "application/x-qc=odd.desktop;\napplication/x-qz=one.desktop;\n\n" + r
                          + "application/x-qc=one.desktop;\napplication/x-qd=three.desktop;\n\n"
                            "[Other Group]\nkey=value\n");
    // Blanks around "=" as the desktop's key files allow them.
    qtest::write_file(root_ + "/config-dirs/mimeapps.list", d + "application/x-qb = five.desktop\n");
    // Removed above, so an addition below does not bring it back.
    qtest::write_file(root_ + "/config-dirs2/mimeapps.list",
                      d + "application/x-qb=two.desktop\n" + a + "application/x-qd=three.desktop;\n");
    qtest::write_file(home_ + "/applications/mimeapps.list",
                      d + "application/x-qe=three.desktop\n" + r + "application/x-qe=four.desktop;\n");
    qtest::write_file(home_ + "/applications/defaults.list",
                      d + "application/x-qe=one.desktop\napplication/x-qf=two.desktop\n");
    qtest::write_file(sys_ + "/applications/mimeapps.list",
                      d + "application/x-qf=three.desktop\n" + r + "application/x-qf=five.desktop;\n");
    qtest::write_file(sys_ + "/applications/defaults.list", d + "application/x-qd=four.desktop\n");
  }

  void mk(const std::string &path, const std::string &name, const std::string &types)
  {
    qtest::write_file(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + prog_
                                + " " + name + " %f\nMimeType=" + types + "\n");
  }

  /* Both verbs against the desktop for one type; returns the desktop's answer. */
  Gio expect_agreement(const std::string &type)
  {
    SCOPED_TRACE(type);
    Gio g = gio(type);
    std::vector<std::string> expected{g.fallback};
    for (const std::string &id : g.order)
      if (id != g.fallback)
        expected.push_back(id);
    EXPECT_EQ(ours({"apps", type}), expected);
    EXPECT_EQ(ours({"default", type}), std::vector<std::string>{g.fallback});
    return g;
  }

  std::string prog_;
};

TEST_F(Associations, EveryLevelIsReadAsTheDesktopReadsIt)
{
  struct Case {
    const char *type;
    const char *fallback; /* what decides it, as a check that the fixture still means it */
  } cases[] = {
      {"application/x-qa", "four.desktop"},  // desktop-specific file of the config home
      {"application/x-qb", "five.desktop"},  // first config dir; the home names a missing id
      {"application/x-qc", "odd.desktop"},   // no default: the home's added association
      {"application/x-qd", "four.desktop"},  // a system defaults.list
      {"application/x-qe", "three.desktop"}, // data home mimeapps.list beats its defaults.list
      {"application/x-qf", "two.desktop"},   // data home defaults.list beats a system file
  };
  for (const Case &c : cases) {
    Gio g = expect_agreement(c.type);
    EXPECT_EQ(g.fallback, c.fallback) << c.type;
  }
  // Removed associations: by the config home for what the caches list below it, and an
  // addition of a lower level does not bring it back.
  EXPECT_EQ(gio("application/x-qc").registered.count("one.desktop"), 0u);
  EXPECT_EQ(gio("application/x-qd").registered.count("three.desktop"), 0u);
  EXPECT_EQ(gio("application/x-qf").registered.count("five.desktop"), 0u);
}

TEST_F(Associations, DefaultsSetByEitherSideAreSeenByTheOther)
{
  EXPECT_TRUE(ours({"default", "application/x-qc", "three.desktop"}).empty());
  EXPECT_EQ(expect_agreement("application/x-qc").fallback, "three.desktop");
  // One removed by the user becomes theirs again when chosen.
  EXPECT_TRUE(ours({"default", "application/x-qd", "three.desktop"}).empty());
  EXPECT_EQ(expect_agreement("application/x-qd").fallback, "three.desktop");
  EXPECT_EQ(gio("application/x-qd").registered.count("three.desktop"), 1u);
  for (const char *type : {"application/x-qa", "application/x-qb", "application/x-qe",
                           "application/x-qf"})
    expect_agreement(type);

  // The user's file keeps what it held besides; the data folder's defaults.list follows too.
  const std::string kept = qtest::read_file(config_ + "/mimeapps.list");
  for (const char *line : {"# kept as written\n", "[Other Group]\nkey=value\n",
                           "application/x-qz=one.desktop;\n", "application/x-qb=missing.desktop\n",
                           "application/x-qa=three.desktop\n"})
    EXPECT_NE(kept.find(line), std::string::npos) << line << " in\n" << kept;
  const std::string defaults = qtest::read_file(home_ + "/applications/defaults.list");
  EXPECT_NE(defaults.find("application/x-qc=three.desktop\n"), std::string::npos) << defaults;
  for (const std::string &name : qtest::split_lines(qtest::run({"ls", "-A", config_}).out))
    EXPECT_EQ(name.find(".list."), std::string::npos) << "temporary file left: " << name;

  // A user's file that cannot be read is not replaced by one without its lines.
  const std::string list = config_ + "/mimeapps.list";
  ASSERT_EQ(g_unlink(list.c_str()), 0);
  ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
  ours({"default", "application/x-qe", "two.desktop"}, 1);
  struct stat st;
  ASSERT_EQ(lstat(list.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(qtest::read_file(home_ + "/applications/defaults.list"), defaults);
  ASSERT_EQ(g_unlink(list.c_str()), 0);

  // The desktop's own choice, the other way round.
  qtest::Result r = qtest::run({"gio", "mime", "application/x-qb", "two.desktop"}, env_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(expect_agreement("application/x-qb").fallback, "two.desktop");
  // Neither side overrides the current desktop's own file, which comes first.
  r = qtest::run({"gio", "mime", "application/x-qa", "two.desktop"}, env_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(expect_agreement("application/x-qa").fallback, "four.desktop");
}

} // namespace
