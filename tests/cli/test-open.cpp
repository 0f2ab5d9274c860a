// The verbs "open" and "url" on a data folder of their own.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <string>
#include <vector>

#include "tests/support/quintrel-test.h"
#include "tests/vfs/argv-dump.h"

namespace {

using Words = std::vector<std::string>;

// Runs the quintrel-vfs binary against a private set of XDG folders and checks which command lines
// the opened applications received. SetUp builds a MIME type for *.qtest, a desktop entry that
// handles it and a web browser setting; entry and setting both start the argv dump program in
// place of a real application. That program leaves its arguments in the folder named by
// QUINTREL_DUMP_DIR, where the tests collect them with wait_for_runs. Each run gets env_, or a
// copy with another dump folder.
class Open : public testing::Test
{
protected:
  void SetUp() override
  {
    const std::string root = qtest::make_temp_dir("xdg");
    data_ = root + "/data";
    dump_ = qtest::make_temp_dir("dump");
    files_ = qtest::make_temp_dir("files");
    qtest::compile_mime_package(
        data_, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"text/x-qtest\"><glob pattern=\"*.qtest\"/></mime-type>\n"
               "</mime-info>\n");
    qtest::write_file(data_ + "/applications/qview.desktop",
                      "[Desktop Entry]\nType=Application\nName=View\nExec="
                          + qtest::argv_dump_program() + " --view %f\nMimeType=text/x-qtest;\n");
    qtest::write_file(root + "/config/pexa4/helpers.rc",
                      "WebBrowser=" + qtest::argv_dump_program() + "\n");
    // QUINTREL_DUMP_DIR has to stay the last entry, because a later test redirects the dump by
    // overwriting env.back().
    env_ = {"XDG_DATA_HOME=" + data_, "XDG_DATA_DIRS=" + root + "/none",
            "XDG_CONFIG_HOME=" + root + "/config", "QUINTREL_DUMP_DIR=" + dump_};
    qtest::Result r = qtest::run({"update-desktop-database", data_ + "/applications"});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  qtest::Result vfs(const Words &args)
  {
    Words argv = {qtest::stage_bin("quintrel-vfs")};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::run(argv, env_);
  }

  std::string data_, dump_, files_;
  std::vector<std::string> env_;
};

TEST_F(Open, FilesOpenWithTheirApplication)
{
  const std::string a = files_ + "/a b.qtest", b = files_ + "/odd.unknown";
  qtest::write_file(a, "x");
  qtest::write_file(b, "\x01\x02");
  qtest::Result r = vfs({"open", a});
  EXPECT_EQ(r.status, 0) << r.err;
  r = vfs({"open", "--with", "qview.desktop", b, a});
  EXPECT_EQ(r.status, 0) << r.err;
  r = vfs({"open", b});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quintrel-vfs: open: no application opens"), std::string::npos) << r.err;
  r = vfs({"open", "--with", "nothing.desktop", a});
  EXPECT_EQ(r.status, 1);

  // Three runs: one from the first open and two from the --with call, since %f takes one file per
  // process. Both runs on a are expected before the one on b although that call names b first, so
  // the positions do not follow the command line.
  auto runs = qtest::wait_for_runs(dump_, 3);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].argv, (Words{"--view", a}));
  EXPECT_EQ(runs[1].argv, (Words{"--view", a}));
  EXPECT_EQ(runs[2].argv, (Words{"--view", b}));
}

TEST_F(Open, UrlsOpenWithTheHandlerOfTheirScheme)
{
  qtest::Result r = vfs({"url", "http://example.invalid/?a=$(b)&c"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = vfs({"url", "nosuchscheme:x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(vfs({"url"}).status, 2);
  auto runs = qtest::wait_for_runs(dump_, 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argv, Words{"http://example.invalid/?a=$(b)&c"});
}

TEST_F(Open, AFileNameNeverRunsAsCodeOfItsDefaultApplication)
{
  // The command strings of sh and bash, with the code inside the string's own quotes.
  const Words execs = {"sh -c \"DUMP \\\"%f\\\" >/dev/null\"",
                       "bash -c \"DUMP \\\"%F\\\" >/dev/null\"", "sh -c 'DUMP \"$1\"' x %f"};
  const std::string name = files_ + "/$(touch PWNED).qtest";
  qtest::write_file(name, "x");
  for (std::string exec : execs) {
    SCOPED_TRACE(exec);
    exec.replace(exec.find("DUMP"), 4, qtest::argv_dump_program());
    // The MimeType line stays as in SetUp, so the cache built there still fits the rewritten
    // entry.
    qtest::write_file(data_ + "/applications/qview.desktop",
                      "[Desktop Entry]\nType=Application\nName=View\nExec=" + exec
                          + "\nMimeType=text/x-qtest;\n");
    // A fresh folder per round keeps the dumps of earlier rounds out of the count.
    const std::string dump = qtest::make_temp_dir("dump");
    std::vector<std::string> env = env_;
    env.back() = "QUINTREL_DUMP_DIR=" + dump;
    Words argv = {qtest::stage_bin("quintrel-vfs"), "open", name};
    // files_ is the working directory, so a touch PWNED that did run would leave its file where
    // the check below looks.
    qtest::Result r = qtest::run(argv, env, {}, files_);
    EXPECT_EQ(r.status, 0) << r.err;
    auto runs = qtest::wait_for_runs(dump, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, Words{name});
    EXPECT_FALSE(qtest::exists(files_ + "/PWNED")) << "the file name ran as code";
    g_unlink((files_ + "/PWNED").c_str());
  }
}

} // namespace
