// quintrel-vfs rename: each built-in renamer against an outside tool on twin folders (one
// renamed by us, one by the tool), the conflicts found before anything moves, the order of
// swaps, chains and rings, and the revert after a failure in the middle of a run.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/quintrel-test.h"

namespace
{

// Runs quintrel-vfs rename on scratch folders and judges it by exit status, messages and what the
// folders hold afterwards. In the oracle tests make() fills two twin folders alike, ours() renames
// one with the program, theirs() renames the other with tools such as sed or Python, and same()
// compares the listings, so it has to come last. The other tests need no twin: they check dry-run
// output, refused runs, renames that depend on each other and the state after a failure. Exit
// status 1 marks a run that failed or was refused, 2 a usage error.
std::string vfs() { return qtest::stage_bin("quintrel-vfs"); }

/* Both tools run in the same locale and time zone. */
const std::vector<std::string> kEnv = {"LC_ALL=C.UTF-8", "TZ=Asia/Kolkata"};

// Wraps text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens the string again, so it's becomes 'it'\''s'. Names with blanks or other special
// characters can then go into a script as one word.
std::string quote(const std::string &text)
{
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The two folders are made anew with each fixture object, so no test sees the files of another.
class Rename : public ::testing::Test
{
protected:
  std::string ours_ = qtest::make_temp_dir("ours");
  std::string theirs_ = qtest::make_temp_dir("theirs");

  /* Makes names in both folders (contents: the name), with modification times spread out. */
  void make(const std::vector<std::string> &names)
  {
    // Each name gets its own time, 37 days and 3671 seconds after the one before, so date, hour,
    // minute and second all move from file to file. Both twins get the same time, which the date
    // case needs because its oracle reads the time from the file in theirs_.
    long when = 1700000000;
    for (const std::string &name : names) {
      for (const std::string &dir : {ours_, theirs_}) {
        qtest::write_file(dir + "/" + name, name);
        qtest::run({"touch", "-m", "-d", "@" + std::to_string(when), dir + "/" + name});
      }
      when += 86400 * 37 + 3671;
    }
  }

  // Names go on the command line in the order given, and the number renamer counts in that order.
  // theirs() must get the same list, or its $i would not match.
  qtest::Result ours(std::vector<std::string> args, const std::vector<std::string> &names)
  {
    std::vector<std::string> argv = {vfs(), "rename"};
    argv.insert(argv.end(), args.begin(), args.end());
    for (const std::string &name : names)
      argv.push_back(ours_ + "/" + name);
    return qtest::run(argv, kEnv);
  }

  /* Renames every name in the twin folder to the output of the shell text oracle, which
   * reads the name in $f (and may use the file, $p, and the position, $i). */
  void theirs(const std::string &oracle, const std::vector<std::string> &names)
  {
    // The loop raises i for each name, also where the new name equals the old one and mv is left
    // out, so the numbering keeps step with the list. mv -n refuses to overwrite. The script ends
    // with the status of the last assignment, so a failed cd is caught below, while a failed mv
    // shows up only as a difference in same().
    std::string script = "cd " + quote(theirs_) + " && i=0 && for f in";
    for (const std::string &name : names)
      script += " " + quote(name);
    script += "; do p=\"$PWD/$f\"; n=$(" + oracle + "); [ \"$n\" = \"$f\" ] || mv -n -- \"$f\" \"$n\"; "
              "i=$((i+1)); done";
    qtest::Result r = qtest::run({"bash", "-c", script}, kEnv);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  /* The two folders' listings differ in nothing. */
  void same()
  {
    // bash is needed for the <( ) process substitution, which a plain POSIX sh lacks. diff exits
    // with 1 when the listings differ, and its output then goes into the failure message.
    qtest::Result diff = qtest::run(
        {"bash", "-c", "diff <(ls " + quote(ours_) + ") <(ls " + quote(theirs_) + ")"}, kEnv);
    EXPECT_EQ(diff.status, 0) << diff.out;
  }
};

// One renaming said twice: args for quintrel-vfs, and oracle as shell text that prints the new
// name for the name in $f. what labels the row in a failure.
struct OracleCase {
  const char *what;
  std::vector<std::string> args;
  const char *oracle;
};

TEST_F(Rename, EveryRenamerAgreesWithItsOracle)
{
  const std::vector<std::string> names = {
      "abc-12 def-34.txt", "ABC-99.txt", "plain", "Foo-1-bar-2", "abcd bcd.x", "a.b a.B aXb",
      "straße café", "ÉCOLE élève", "hello world 2nd", "Ωmega ψ φ", "日本語のファイル.txt",
      ".hidden-7"};
  // Some names traced through the rows: "Foo-1-bar-2" becomes "1_Foo-bar-2" when case is ignored
  // but "F1_oo-bar-2" when it counts, as [a-z]+ then starts at the first "o". In the plain text
  // rows the dot of "a.b" is literal, so "a.b a.B aXb" gives "# a.B aXb" or, ignoring case, "# #
  // aXb". Numbering from 8 makes the third name "10. plain". Inserting three from the back gives
  // "pl→·ain", and removing offsets 1 to 4 leaves "pn", the end offset being exclusive.
  const OracleCase cases[] = {
      /* sub-matches; POSIX matching is case-insensitive unless asked */
      {"regex, case-insensitive",
       {"-r", "replace", "-m", "both", "--set", "regexp=true", "--set",
        "pattern=([a-z]+)-([0-9]+)", "--set", "replacement=\\2_\\1"},
       "printf '%s' \"$f\" | sed -E 's/([a-z]+)-([0-9]+)/\\2_\\1/I'"},
      {"regex, case-sensitive, first match only",
       {"-r", "replace", "-m", "both", "--set", "regexp=true", "--set", "case-sensitive=true",
        "--set", "pattern=([a-z]+)-([0-9]+)", "--set", "replacement=$2_$1"},
       "printf '%s' \"$f\" | sed -E 's/([a-z]+)-([0-9]+)/\\2_\\1/'"},
      /* the leftmost match is the longest: "abcd", not "abc" */
      {"regex, leftmost-longest",
       {"-r", "replace", "-m", "both", "--set", "regexp=true", "--set", "case-sensitive=true",
        "--set", "pattern=(a|ab)(c|bcd)", "--set", "replacement=<\\1\\2>"},
       "printf '%s' \"$f\" | sed -E 's/(a|ab)(c|bcd)/<\\1\\2>/'"},
      {"plain text, every occurrence, case-sensitive",
       {"-r", "replace", "-m", "both", "--set", "pattern=a.b", "--set", "replacement=#",
        "--set", "case-sensitive=true"},
       "printf '%s' \"$f\" | sed 's/a\\.b/#/g'"},
      {"plain text, case-insensitive",
       {"-r", "replace", "-m", "both", "--set", "pattern=a.b", "--set", "replacement=#"},
       "printf '%s' \"$f\" | sed 's/a\\.b/#/gI'"},
      {"numbering, two digits from 8, before the old name",
       {"-r", "number", "-m", "both", "--set", "mode=010203", "--set", "start=8", "--set",
        "text=. ", "--set", "text-mode=nto"},
       "printf '%02u. %s' $((8 + i)) \"$f\""},
      {"numbering, after the old name",
       {"-r", "number", "-m", "both", "--set", "mode=001002003", "--set", "start=0", "--set",
        "text= #", "--set", "text-mode=otn"},
       "printf '%s #%03u' \"$f\" $i"},
      {"modification date in front",
       {"-r", "date", "-m", "both", "--set", "mode=mtime", "--set",
        "format=%Y-%m-%d %H.%M.%S %a ", "--set", "offset=0"},
       "printf '%s%s' \"$(date -d @$(stat -c %Y \"$p\") '+%Y-%m-%d %H.%M.%S %a ')\" \"$f\""},
      {"upper case",
       {"-r", "case", "-m", "both", "--set", "mode=upper"},
       "python3 -c 'import sys; print(sys.argv[1].upper(), end=\"\")' \"$f\""},
      {"lower case",
       {"-r", "case", "-m", "both", "--set", "mode=lower"},
       "python3 -c 'import sys; print(sys.argv[1].lower(), end=\"\")' \"$f\""},
      {"insert three characters from the back",
       {"-r", "insert", "-m", "both", "--set", "text=→·", "--set", "offset=3", "--set",
        "offset-mode=right"},
       "python3 -c 'import sys; f = sys.argv[1]; p = len(f) - 3; print(f[:p] + \"→·\" + f[p:] "
       "if 0 <= p else f, end=\"\")' \"$f\""},
      {"overwrite at the second character",
       {"-r", "insert", "-m", "both", "--set", "mode=overwrite", "--set", "text=ÅÄ", "--set",
        "offset=1"},
       "python3 -c 'import sys; f = sys.argv[1]; print(f[:1] + \"ÅÄ\" + f[3:], end=\"\")' \"$f\""},
      {"remove the second to fourth character",
       {"-r", "remove", "-m", "both", "--set", "start-offset=1", "--set", "end-offset=4"},
       "python3 -c 'import sys; f = sys.argv[1]; print(f[:1] + f[4:] if len(f) >= 4 else f, "
       "end=\"\")' \"$f\""},
      {"remove the last two characters",
       {"-r", "remove", "-m", "both", "--set", "start-offset=2", "--set", "start-offset-mode=right",
        "--set", "end-offset=0", "--set", "end-offset-mode=right"},
       "python3 -c 'import sys; f = sys.argv[1]; print(f[:-2], end=\"\")' \"$f\""},
  };
  for (const OracleCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The row before has renamed the files, so both folders are emptied and filled again under the
    // same paths.
    qtest::remove_tree(ours_);
    qtest::remove_tree(theirs_);
    ASSERT_EQ(mkdir(ours_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(theirs_.c_str(), 0755), 0);
    make(names);
    qtest::Result r = ours(c.args, names);
    EXPECT_EQ(r.status, 0) << r.err;
    theirs(c.oracle, names);
    same();
  }
}

TEST_F(Rename, CapitalsAtWordStartsAgreeWithTitleCaseOnSpacedWords)
{
  /* words split only at white space here: title case also starts words after "-" and "'" */
  const std::vector<std::string> names = {"hello WORLD 2nd", "élan vital ça", "ǳ ΣΊΣΥΦΟΣ ÿes"};
  // By the oracle "hello WORLD 2nd" becomes "Hello World 2Nd": a digit has no case, so the capital
  // falls on the first letter after it. The single letter "ǳ" has a title case form of its own
  // that differs from its upper case form.
  make(names);
  qtest::Result r = ours({"-r", "case", "-m", "both", "--set", "mode=camel"}, names);
  EXPECT_EQ(r.status, 0) << r.err;
  theirs("python3 -c 'import sys; print(sys.argv[1].title(), end=\"\")' \"$f\"", names);
  same();
  /* where the two differ, the word ends only at white space */
  qtest::write_file(ours_ + "/hello WORLD-wide", "");
  // -n prints the old and the new name with a tab between them and renames nothing. Python's
  // title() would give "World-Wide" here, so this row is checked against fixed text instead of an
  // oracle.
  r = ours({"-r", "case", "-n", "--set", "mode=camel"}, {"hello WORLD-wide"});
  EXPECT_EQ(r.out, "hello WORLD-wide\tHello World-wide\n");
}

TEST_F(Rename, ModesPickTheNameTheSuffixOrBoth)
{
  make({"report.final.PDF", ".profile", "README", "trailing."});
  const std::vector<std::string> all = {"report.final.PDF", ".profile", "README", "trailing."};
  qtest::Result name = ours({"-r", "case", "-n", "--set", "mode=upper"}, all);
  /* a dot in front or at the end starts no suffix; README is upper case already */
  EXPECT_EQ(name.out, "report.final.PDF\tREPORT.FINAL.PDF\n.profile\t.PROFILE\n"
                      "trailing.\tTRAILING.\n");
  // No case mode is set here, so the renamer falls back to its default, which turns "PDF" into
  // "pdf". The other three names have no suffix to change and so print no row.
  qtest::Result suffix = ours({"-r", "case", "-n", "-m", "suffix"}, all);
  EXPECT_EQ(suffix.out, "report.final.PDF\treport.final.pdf\n") << "no suffix: no new name";
}

struct ConflictCase {
  const char *what;
  std::vector<std::string> names;   /* in the list */
  std::vector<std::string> outside; /* in the folder, not in the list */
  std::vector<std::string> args;
  const char *reason;
};

TEST_F(Rename, ConflictsStopTheRunBeforeAnythingMoves)
{
  // 300 bytes is more than the 255 that common Linux file systems allow for one name.
  const std::string long_text(300, 'x');
  // How the less plain rows reach their conflict: removing the first character turns "xa" and "ya"
  // both into "a". Replacing "a" without a replacement deletes it, so "ab" becomes "b" while the
  // listed "b" keeps its name. Numbering starts at 1 by default and leaves the suffix alone, so
  // "a.txt" becomes "1.txt". Removing from 0 up to 0 from the right takes the whole name.
  const ConflictCase cases[] = {
      {"two rows end with the same name", {"xa", "ya"}, {},
       {"-r", "remove", "--set", "start-offset=0", "--set", "end-offset=1"},
       "another file of the list gets the same name"},
      {"a row's new name is another row's name that stays", {"ab", "b"}, {},
       {"-r", "replace", "--set", "pattern=a"},
       "another file of the list gets the same name"},
      {"a file outside the list has the name", {"a.txt"}, {"1.txt"},
       {"-r", "number", "--set", "text-mode=nt", "--set", "text="}, "a file of that name exists"},
      {"a slash", {"a-b"}, {}, {"-r", "replace", "--set", "pattern=-", "--set", "replacement=/"},
       "not a valid file name"},
      {"nothing left", {"abc"}, {},
       {"-r", "remove", "--set", "end-offset=0", "--set", "end-offset-mode=right"},
       "not a valid file name"},
      {"a lone dot", {"a."}, {}, {"-r", "replace", "--set", "pattern=a", "-m", "both"},
       "not a valid file name"},
      {"dot dot", {"a.."}, {}, {"-r", "replace", "--set", "pattern=a", "-m", "both"},
       "not a valid file name"},
      {"longer than the file system allows", {"short"}, {},
       {"-r", "insert", "--set", "text=" + long_text}, "name too long for the file system"},
  };
  for (const ConflictCase &c : cases) {
    SCOPED_TRACE(c.what);
    qtest::remove_tree(ours_);
    ASSERT_EQ(mkdir(ours_.c_str(), 0755), 0);
    for (const std::string &n : c.names)
      qtest::write_file(ours_ + "/" + n, n);
    for (const std::string &n : c.outside)
      qtest::write_file(ours_ + "/" + n, "outside");
    // The listing taken here is compared with the one after the run. -A includes dot files, so a
    // temporary name starting with a dot would be noticed too.
    qtest::Result before = qtest::run({"ls", "-A", ours_});
    qtest::Result r = ours(c.args, c.names);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing renamed"), std::string::npos) << r.err;
    EXPECT_EQ(qtest::run({"ls", "-A", ours_}).out, before.out);
  }
}

TEST_F(Rename, SwapsChainsAndRingsInsideTheListSucceed)
{
  // The i-th name becomes start + i. In the ring of three 2 goes to 1, 3 to 2 and 1 to 3, so no
  // file can move first without a temporary name. In the last row, starting at 2, the names 4 and
  // 2 swap, 1 goes to 3 while 3 goes to 5, and 9 goes to the free name 6.
  struct {
    const char *what;
    std::vector<std::string> names; /* renamed to 1, 2, 3 … in this order */
    const char *start;
  } cases[] = {
      {"swap", {"2", "1"}, "1"},
      {"ring of three", {"2", "3", "1"}, "1"},
      {"chain onto a free name", {"1", "2", "3"}, "2"},
      {"chain and ring together", {"4", "1", "2", "3", "9"}, "2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    qtest::remove_tree(ours_);
    ASSERT_EQ(mkdir(ours_.c_str(), 0755), 0);
    for (const std::string &n : c.names)
      qtest::write_file(ours_ + "/" + n, "was " + n);
    qtest::Result r = ours({"-r", "number", "--set", "text-mode=nt", "--set", "text=", "--set",
                            std::string("start=") + c.start},
                           c.names);
    EXPECT_EQ(r.status, 0) << r.err;
    const int start = atoi(c.start);
    // The contents hold the old name, so this shows which file arrived at each number. Checking
    // the names alone would pass for a swap that did nothing.
    for (size_t i = 0; i < c.names.size(); i++)
      EXPECT_EQ(qtest::read_file(ours_ + "/" + std::to_string(start + (int)i)), "was " + c.names[i]);
    EXPECT_EQ(qtest::split_lines(qtest::run({"ls", "-A", ours_}).out).size(), c.names.size())
        << "no temporary name is left behind";
  }
}

TEST_F(Rename, AFailureInTheMiddleRevertsEveryRenameNewestFirst)
{
  /* the first folder's renames form a chain (2 to 3, then 1 to 2), so only undoing them
   * newest first finds each name free; the second folder does not let the renamer in */
  std::string shared = qtest::make_shared_temp_dir("rename-fail");
  const std::string open = shared + "/open", shut = shared + "/shut";
  qtest::write_file(open + "/1", "one");
  qtest::write_file(open + "/2", "two");
  qtest::write_file(shut + "/x", "x");
  // The whole tree is opened up first and only then is shut made read-only. The other way round,
  // the recursive chmod would give the write permission back.
  qtest::run({"chmod", "-R", "a+rwX", shared});
  chmod(shut.c_str(), 0555);
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run the renamer as another user";
  qtest::Result r = qtest::run(
      qtest::as_nobody({vfs(), "rename", "-r", "number", "--set", "text-mode=nt", "--set",
                        "text=", "--set", "start=2", open + "/1", open + "/2", shut + "/x"}),
      qtest::home_env(shared));
  // The names are numbered 2, 3 and 4 in list order. The two in open can be renamed, but x cannot
  // become 4 because its folder is not writable for that user. The checks below then expect the
  // names and contents from before the run, with no 3 and no temporary name left over.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("failed to rename \"x\" to \"4\": "), std::string::npos) << r.err;
  EXPECT_EQ(qtest::run({"ls", "-A", open}).out, "1\n2\n");
  EXPECT_EQ(qtest::read_file(open + "/1"), "one");
  EXPECT_EQ(qtest::read_file(open + "/2"), "two");
  EXPECT_EQ(qtest::run({"ls", "-A", shut}).out, "x\n");

  /* skipping keeps the others */
  r = qtest::run(qtest::as_nobody({vfs(), "rename", "--on-error", "skip", "-r", "number", "--set",
                                   "text-mode=nt", "--set", "text=", "--set", "start=2",
                                   open + "/1", open + "/2", shut + "/x"}),
                 qtest::home_env(shared));
  // The status is still 1 because x failed, although both renames in open stay: "one" is now in 2
  // and "two" in 3. These results also depend on the first run having put the names back.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(qtest::read_file(open + "/2"), "one");
  EXPECT_EQ(qtest::read_file(open + "/3"), "two");
  qtest::remove_tree(shared);
}

TEST(RenameUsage, UnknownRenamersSettingsAndValuesAreUsageErrors)
{
  std::string dir = qtest::make_temp_dir("usage");
  qtest::write_file(dir + "/a", "");
  struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-r", "nope"}, "no renamer \"nope\" (there are: "},
      {{"-r", "number", "--set", "colour=red"}, "no setting \"colour\""},
      {{"-r", "number", "--set", "mode=roman"}, "\"roman\" is no value of \"mode\""},
      {{"-r", "number", "-m", "middle"}, "--mode takes name, suffix or both"},
  };
  // Each row is a different kind of mistake: the renamer, a setting's name, a setting's value and
  // the --mode option. Status 2 keeps them apart from a rename that was understood but failed,
  // which gives 1.
  for (const auto &c : cases) {
    std::vector<std::string> argv = {vfs(), "rename"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(dir + "/a");
    qtest::Result r = qtest::run(argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A usage error has to be found before any renaming, so the file still has its name after all
  // the rows.
  EXPECT_TRUE(qtest::exists(dir + "/a"));
}

} // namespace
