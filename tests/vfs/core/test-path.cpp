// Paths: parsing, interning, text forms, lists, canonicalisation, layer start and stop.

#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::PathPtr;

namespace {

// The layer is started and stopped around every test, and the helpers turn identifiers into owning
// path handles and handles back into text. Many checks compare raw node addresses, which asks more
// than equality: it shows that two ways of naming a file lead to one shared node. Handles belong
// to the test body and are gone before TearDown().
class Path : public testing::Test
{
protected:
  void SetUp() override { folvan_vfs_init(); }
  void TearDown() override { folvan_vfs_shutdown(); }

  static PathPtr make(const char *id)
  {
    ErrorPtr err;
    PathPtr p(folvan_vfs_path_new(id, err.out()));
    EXPECT_TRUE(p) << id << ": " << (err ? err->message : "");
    return p;
  }
  // The temporary CharPtr lives until the std::string has been built from it, so the allocated
  // text is copied first and freed afterwards.
  static std::string str(const FolvanVfsPath *p) { return CharPtr(folvan_vfs_path_dup_string(p)).get(); }
  static std::string uri(const FolvanVfsPath *p) { return CharPtr(folvan_vfs_path_dup_uri(p)).get(); }
};

TEST_F(Path, IdentifiersNameTheExpectedFiles)
{
  // Dots are resolved by text, and ".." at the root stays at the root, while "..b" and "..." are
  // ordinary names. Escapes in URIs are decoded, so "b%231" is "b#1". The trash scheme is accepted
  // with or without its slashes.
  struct {
    const char *id;
    const char *file; /* file name of the result */
    bool trash;
  } cases[] = {
      {"/", "/", false},
      {"file:///", "/", false},
      {"//", "/", false},
      {"/a//b/./c/../d/", "/a/b/d", false},
      {"/..", "/", false},
      {"/../a", "/a", false},
      {"/a/b/../../c", "/c", false},
      {"/..b/.hidden/...", "/..b/.hidden/...", false},
      {"file:///tmp/a%20b%231", "/tmp/a b#1", false},
      {"file:///tmp/../etc", "/etc", false}, /* decoded URIs are canonical too */
      {"file:///tmp/x/..", "/tmp", false},
      {"trash:", "/", true},
      {"trash:///", "/", true},
      {"trash:///a/b", "/a/b", true},
      {"trash:a/b", "/a/b", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    PathPtr p = make(c.id);
    ASSERT_TRUE(p);
    EXPECT_EQ(str(p.get()), c.file);
    EXPECT_EQ(folvan_vfs_path_get_scheme(p.get()),
              c.trash ? FOLVAN_VFS_PATH_SCHEME_TRASH : FOLVAN_VFS_PATH_SCHEME_FILE);
  }
}

TEST_F(Path, BadIdentifiersAreInvalidUris)
{
  // File names have their dots resolved, but a trash URI containing "." or ".." is refused. "%2F"
  // would put a slash inside a single name, and "%zz" is not a hexadecimal escape.
  const char *bad[] = {"", "docs/x", "http://example.com/x", "file:relative", "trash:///a/../../etc",
                       "trash:///.", "trash:///a/./b", "file:///a%2Fb", "file:///a%zz"};
  for (const char *id : bad) {
    SCOPED_TRACE(id);
    ErrorPtr err;
    PathPtr p(folvan_vfs_path_new(id, err.out()));
    EXPECT_FALSE(p);
    ASSERT_TRUE(err);
    EXPECT_TRUE(g_error_matches(err.get(), G_CONVERT_ERROR, G_CONVERT_ERROR_BAD_URI));
    // The identifier is quoted exactly as given, even when it is empty.
    EXPECT_EQ(std::string(err->message), std::string("The URI \"") + id + "\" is invalid");
  }
}

TEST_F(Path, RootsAreDistinctRoots)
{
  PathPtr root = make("/"), trash = make("trash:///");
  EXPECT_TRUE(folvan_vfs_path_is_root(root.get()));
  EXPECT_TRUE(folvan_vfs_path_is_root(trash.get()));
  // Both roots have "/" as their file name, so the scheme has to take part in the comparison.
  EXPECT_FALSE(folvan_vfs_path_equal(root.get(), trash.get()));
  EXPECT_EQ(root.get(), PathPtr(folvan_vfs_path_get_for_root()).get());
  EXPECT_EQ(uri(trash.get()), "trash:///");
  EXPECT_EQ(uri(root.get()), "file:///");
}

TEST_F(Path, HomeIsInternedHoweverBuilt)
{
  PathPtr home(folvan_vfs_path_get_for_home());
  std::string h = qtest::home();
  PathPtr from_name = make(h.c_str());
  PathPtr from_uri = make(("file://" + h).c_str());
  PathPtr from_dots = make((h + "/sub/..").c_str());
  // These compare addresses, so the plain name, the URI and the dotted form must all end at the
  // one home node.
  EXPECT_EQ(from_name.get(), home.get());
  EXPECT_EQ(from_uri.get(), home.get());
  EXPECT_EQ(from_dots.get(), home.get());
  // Step by step from the root with the relative constructor.
  PathPtr cur(folvan_vfs_path_get_for_root());
  // The leading slash is skipped, and the text is copied because strtok() writes terminators into
  // the string it splits.
  CharPtr rel(g_strdup(h.c_str() + 1));
  // Each child is created before reset() lets go of the old handle, so a child has to keep its
  // parent alive by itself for the chain to survive.
  for (char *tok = strtok(rel.get(), "/"); tok != nullptr; tok = strtok(nullptr, "/"))
    cur.reset(folvan_vfs_path_relative(cur.get(), tok));
  EXPECT_EQ(cur.get(), home.get());
  EXPECT_TRUE(folvan_vfs_path_is_home(cur.get()));
  PathPtr child(folvan_vfs_path_relative(home.get(), "notes.txt"));
  EXPECT_EQ(folvan_vfs_path_get_parent(child.get()), home.get());
  EXPECT_FALSE(folvan_vfs_path_is_home(child.get()));
}

TEST_F(Path, UrisEscapeEverythingOutsideThePathSafeSet)
{
  // Escaping works byte by byte and needs no valid UTF-8: the two bytes of an accented letter give
  // two escapes, and a lone 0xff gives %FF. The percent sign is escaped as %25, or reading the URI
  // back would decode it wrongly. The last row lists punctuation that stays as it is.
  struct {
    const char *name;
    const char *uri;
  } cases[] = {
      {"/tmp/a b#1", "file:///tmp/a%20b%231"},
      {"/tmp/\xc3\xa9", "file:///tmp/%C3%A9"},
      {"/tmp/100%", "file:///tmp/100%25"},
      {"/tmp/a;b?c", "file:///tmp/a%3Bb%3Fc"},
      {"/tmp/\xff", "file:///tmp/%FF"},
      {"/tmp/x\ny", "file:///tmp/x%0Ay"},
      {"/tmp/\"<>[\\]^`{|}\x7f", "file:///tmp/%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%7F"},
      {"/tmp/!$&'()*+,-.:=@_~", "file:///tmp/!$&'()*+,-.:=@_~"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PathPtr p = make(c.name);
    ASSERT_TRUE(p);
    EXPECT_EQ(uri(p.get()), c.uri);
    // The URI reads back into an equal path.
    PathPtr back = make(c.uri);
    ASSERT_TRUE(back);
    EXPECT_TRUE(folvan_vfs_path_equal(p.get(), back.get()));
  }
}

TEST_F(Path, BuffersTooSmallFailWithNameTooLong)
{
  PathPtr root = make("/"), p = make("/tmp/ab");
  char buf[64];
  ErrorPtr err;
  // Sizes and results include the terminating NUL, so "/" needs 2 bytes and fails with 1, and
  // "/tmp/ab" needs 8 and fails with 7.
  EXPECT_EQ(folvan_vfs_path_to_string(root.get(), buf, 1, err.out()), -1);
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NAMETOOLONG));
  EXPECT_STREQ(err->message, "Path too long to fit into buffer");
  EXPECT_EQ(folvan_vfs_path_to_string(root.get(), buf, 2, nullptr), 2);
  EXPECT_STREQ(buf, "/");
  EXPECT_EQ(folvan_vfs_path_to_string(p.get(), buf, 8, nullptr), 8);
  EXPECT_STREQ(buf, "/tmp/ab");
  EXPECT_EQ(folvan_vfs_path_to_string(p.get(), buf, 7, nullptr), -1);
  // "file:///tmp/ab" is 14 bytes, 15 with the NUL.
  EXPECT_EQ(folvan_vfs_path_to_uri(p.get(), buf, 15, nullptr), 15);
  EXPECT_STREQ(buf, "file:///tmp/ab");
  // Drops the error of the first failing call, so the message checked below can only come from the
  // URI form.
  err.reset();
  EXPECT_EQ(folvan_vfs_path_to_uri(p.get(), buf, 14, err.out()), -1);
  EXPECT_STREQ(err->message, "URI too long to fit into buffer");
}

TEST_F(Path, EqualityHashAndAncestry)
{
  // Two separately built chains (outside the interned home) compare equal.
  PathPtr a = make("/srv/data/x"), c = make("/srv/data/y");
  PathPtr root0 = make("/");
  PathPtr srv0(folvan_vfs_path_relative(root0.get(), "srv"));
  PathPtr data0(folvan_vfs_path_relative(srv0.get(), "data"));
  PathPtr b(folvan_vfs_path_relative(data0.get(), "x"));
  PathPtr d = make("/srv/other/x"), t = make("trash:///srv/data/x");
  // Confirms that these really are two nodes; otherwise the equality check after it would prove
  // nothing about comparing chains.
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(folvan_vfs_path_equal(a.get(), b.get()));
  EXPECT_EQ(folvan_vfs_path_hash(a.get()), folvan_vfs_path_hash(b.get()));
  EXPECT_FALSE(folvan_vfs_path_equal(a.get(), c.get()));
  EXPECT_FALSE(folvan_vfs_path_equal(a.get(), d.get()));
  EXPECT_FALSE(folvan_vfs_path_equal(a.get(), t.get()));
  // The file parts are identical, so the scheme must enter the hash. Different hashes are not
  // required for unequal paths in general; the check holds for these particular inputs.
  EXPECT_NE(folvan_vfs_path_hash(a.get()), folvan_vfs_path_hash(t.get()));
  // Names that share a four-byte prefix but differ later.
  PathPtr long1 = make("/srv/abcdefgh1"), long2 = make("/srv/abcdefgh2");
  // The names differ only in their ninth character, so a comparison that stopped at a stored
  // prefix would wrongly call them equal.
  EXPECT_FALSE(folvan_vfs_path_equal(long1.get(), long2.get()));

  PathPtr root = make("/"), srv = make("/srv"), data = make("/srv/data");
  // The path comes first and the possible ancestor second. A path is not its own ancestor.
  EXPECT_FALSE(folvan_vfs_path_is_ancestor(a.get(), a.get()));
  EXPECT_TRUE(folvan_vfs_path_is_ancestor(a.get(), data.get()));
  EXPECT_TRUE(folvan_vfs_path_is_ancestor(a.get(), root.get()));
  EXPECT_TRUE(folvan_vfs_path_is_ancestor(srv.get(), root.get()));
  EXPECT_FALSE(folvan_vfs_path_is_ancestor(data.get(), a.get()));
  // A "..": URI can no longer make /tmp an ancestor of /etc.
  PathPtr etc = make("file:///tmp/../etc"), tmp = make("/tmp");
  EXPECT_FALSE(folvan_vfs_path_is_ancestor(etc.get(), tmp.get()));
}

TEST_F(Path, HashSeparatesRecurringNames)
{
  // Equal paths hash equally however they were built; the same name in other folders does not.
  PathPtr a = make("/p1/src/main.c"), b = make("/p2/src/main.c"), c = make("/p1/src/main.c");
  PathPtr root = make("/");
  PathPtr p1(folvan_vfs_path_relative(root.get(), "p1"));
  PathPtr src(folvan_vfs_path_relative(p1.get(), "src"));
  PathPtr d(folvan_vfs_path_relative(src.get(), "main.c"));
  EXPECT_EQ(folvan_vfs_path_hash(a.get()), folvan_vfs_path_hash(c.get()));
  EXPECT_EQ(folvan_vfs_path_hash(a.get()), folvan_vfs_path_hash(d.get()));
  // The last two components, src and main.c, are the same in both, so the hash has to take in
  // names further up, here p1 and p2.
  EXPECT_NE(folvan_vfs_path_hash(a.get()), folvan_vfs_path_hash(b.get()));
  EXPECT_FALSE(folvan_vfs_path_equal(a.get(), b.get()));
  PathPtr t = make("trash:///p1/src/main.c");
  EXPECT_NE(folvan_vfs_path_hash(a.get()), folvan_vfs_path_hash(t.get()));
}

TEST_F(Path, ListsRoundTripThroughText)
{
  PathPtr x = make("/tmp/x"), trash = make("trash:///"), nl = make("/tmp/a\nb");
  GList *list = nullptr;
  // Appending returns the head of the list, so the result must be stored; the first call starts
  // from a null list.
  list = folvan_vfs_path_list_append(list, x.get());
  list = folvan_vfs_path_list_append(list, trash.get());
  list = folvan_vfs_path_list_append(list, nl.get());
  folvan::PathListPtr owned(list);
  CharPtr text(folvan_vfs_path_list_to_string(list));
  // Plain file names are written as they are. A trash path would lose its scheme that way, and a
  // newline in a name would be read as a separator, so these two are written as URIs.
  EXPECT_STREQ(text.get(), "/tmp/x\ntrash:///\nfile:///tmp/a%0Ab");
  ErrorPtr err;
  folvan::PathListPtr back(folvan_vfs_path_list_from_string(text.get(), err.out()));
  ASSERT_FALSE(err);
  // Must be an ASSERT: the loop below tests only the first list for its end and would run off a
  // shorter second one.
  ASSERT_EQ(g_list_length(back.get()), 3u);
  for (GList *a = list, *b = back.get(); a != nullptr; a = a->next, b = b->next)
    EXPECT_TRUE(folvan_vfs_path_equal(a->data, b->data));
  // A name ending in white space would lose it to the reader's trimming: it goes as a URI.
  PathPtr spaced = make("/tmp/x \t");
  folvan::PathListPtr one(folvan_vfs_path_list_append(nullptr, spaced.get()));
  CharPtr spaced_text(folvan_vfs_path_list_to_string(one.get()));
  EXPECT_STREQ(spaced_text.get(), "file:///tmp/x%20%09");
  folvan::PathListPtr spaced_back(folvan_vfs_path_list_from_string(spaced_text.get(), nullptr));
  ASSERT_EQ(g_list_length(spaced_back.get()), 1u);
  EXPECT_TRUE(folvan_vfs_path_equal(spaced_back.get()->data, spaced.get()));
  // An empty list gives an empty string and not null.
  CharPtr empty(folvan_vfs_path_list_to_string(nullptr));
  EXPECT_STREQ(empty.get(), "");
}

TEST_F(Path, ListsReadUriListData)
{
  ErrorPtr err;
  // One entry is left of four kinds of line: "#c" is a comment, the spaces and the carriage return
  // after /tmp/x are trimmed, the bare root "/" is dropped, and blank lines are ignored.
  folvan::PathListPtr one(folvan_vfs_path_list_from_string("#c\n/tmp/x   \r\n/\n\n", err.out()));
  ASSERT_FALSE(err);
  ASSERT_EQ(g_list_length(one.get()), 1u);
  EXPECT_EQ(str(static_cast<FolvanVfsPath *>(one.get()->data)), "/tmp/x");

  folvan::PathListPtr uris(folvan_vfs_path_list_from_string(
      "file:///tmp/a%20b\r\nfile:///tmp/c\r\n", err.out()));
  // The line ending after the last URI does not add an empty entry.
  ASSERT_EQ(g_list_length(uris.get()), 2u);

  // "  #" is not a comment: the whole parse fails with that line's error, leaking nothing.
  folvan::PathListPtr bad(folvan_vfs_path_list_from_string("/tmp/ok\n  #x\n/tmp/y", err.out()));
  // The valid first line is not returned either; the result is the whole list or nothing.
  EXPECT_FALSE(bad);
  ASSERT_TRUE(err);
  // The message shows "#x" without its indentation, so the line was trimmed after the comment test
  // had already looked at its first character.
  EXPECT_STREQ(err->message, "The URI \"#x\" is invalid");
  // Null text is treated as an empty list, not as an error.
  EXPECT_EQ(folvan_vfs_path_list_from_string(nullptr, nullptr), nullptr);
}

TEST_F(Path, CanonicalizeFilename)
{
  // Absolute names cannot climb above the root, but a relative one keeps any ".." it cannot
  // resolve: in "a/../../b" the first cancels a and the second remains, giving "../b". A trailing
  // slash survives, as in "/a/b/", while "/a/." ends without one.
  struct {
    const char *in, *out;
  } cases[] = {
      {"/a//b", "/a/b"},       {"/a/./b", "/a/b"},   {"/./a", "/a"},          {"/a/.", "/a"},
      {"/.", "/"},             {"/a/b/../../c", "/c"}, {"/a/b/..", "/a"},     {"/a/..", "/"},
      {"/..", "/"},            {"/../a", "/a"},       {"/a/b/", "/a/b/"},     {"/..b/...", "/..b/..."},
      {"docs/./x", "docs/x"},  {"../a", "../a"},      {"a/../../b", "../b"},
  };
  for (const auto &c : cases) {
    CharPtr got(folvan_vfs_canonicalize_filename(c.in));
    EXPECT_STREQ(got.get(), c.out) << c.in;
  }
}

TEST_F(Path, DisplayNameIsUtf8)
{
  PathPtr p = make("/tmp/caf\xc3\xa9"), bad = make("/tmp/x\xff");
  EXPECT_STREQ(CharPtr(folvan_vfs_path_dup_display_name(p.get())).get(), "caf\xc3\xa9");
  CharPtr shown(folvan_vfs_path_dup_display_name(bad.get()));
  // The name holds a byte that is not UTF-8. Only the validity of the result is checked, so the
  // way such bytes are shown may change.
  EXPECT_TRUE(g_utf8_validate(shown.get(), -1, nullptr));
}

TEST_F(Path, NamesOfOneFolderShareItsNode)
{
  // Names arrive in clusters; the folders they share are one node, whatever order they come in.
  PathPtr a = make("/srv/w/a/f1"), b = make("/srv/w/a/f2"), c = make("/srv/w/b/g"), d = make("/srv/w/a/f3");
  PathPtr up = make("/srv/w"), same = make("/srv/w/a/f3");
  // Parents are compared by address, so the folder node must be found again and not rebuilt as an
  // equal copy.
  EXPECT_EQ(folvan_vfs_path_get_parent(a.get()), folvan_vfs_path_get_parent(b.get()));
  // The two files lie in different folders, b and a, so it is their grandparents that must be the
  // same /srv/w node.
  EXPECT_EQ(folvan_vfs_path_get_parent(folvan_vfs_path_get_parent(c.get())),
            folvan_vfs_path_get_parent(folvan_vfs_path_get_parent(d.get())));
  EXPECT_EQ(folvan_vfs_path_get_parent(folvan_vfs_path_get_parent(d.get())), up.get());
  // For the file itself only equality is required, not the same node.
  EXPECT_TRUE(folvan_vfs_path_equal(same.get(), d.get()));
  EXPECT_EQ(str(c.get()), "/srv/w/b/g");
  EXPECT_EQ(str(make("/srv/w/bb").get()), "/srv/w/bb"); /* a longer name is not a child */
  EXPECT_EQ(str(make("/srv").get()), "/srv");
}

TEST_F(Path, ThreadsBuildPathsConcurrently)
{
  // Every thread names files in the same folders; each checks what it gets back.
  auto worker = [](gpointer data) -> gpointer {
    auto id = GPOINTER_TO_INT(data);
    int bad = 0;
    for (int i = 0; i < 20000; i++) {
      gchar name[128];
      // The 13 folders are shared by all threads, and the parity of the id picks the prefix, so
      // threads 0 and 2 build identical names, as do 1 and 3. With id 1 and i 14 the name is
      // "/srv/t/d1/x-14".
      g_snprintf(name, sizeof name, "/srv/t/d%d/%s-%d", i % 13, id % 2 ? "x" : "y", i);
      FolvanVfsPath *p = folvan_vfs_path_new(name, nullptr);
      gchar *back = folvan_vfs_path_dup_string(p);
      bad += strcmp(back, name) != 0;
      g_free(back);
      // Released in every round, so nodes are dropped by one thread while others are looking up
      // the same folders.
      folvan_vfs_path_unref(p);
    }
    // Mismatches are counted in the thread and handed back through the join, which leaves all
    // gtest checks to the main thread.
    return GINT_TO_POINTER(bad);
  };
  GThread *threads[4];
  for (int t = 0; t < 4; t++)
    threads[t] = g_thread_new("paths", worker, GINT_TO_POINTER(t));
  for (auto *t : threads)
    EXPECT_EQ(GPOINTER_TO_INT(g_thread_join(t)), 0);
}

// Uses no fixture because it counts starts and stops itself; an extra start in SetUp() would keep
// the layer running at the end. Two starts need two stops, so the layer must still work after the
// first.
TEST(PathLayer, InitIsCounted)
{
  folvan_vfs_init();
  folvan_vfs_init();
  folvan_vfs_shutdown();
  ASSERT_TRUE(folvan_vfs_is_initialized());
  PathPtr p(folvan_vfs_path_new("/tmp", nullptr));
  EXPECT_TRUE(p);
  // Released by hand before the last shutdown, as the handle would otherwise live until the end of
  // the test, after the layer is gone.
  p.reset();
  folvan_vfs_shutdown();
  EXPECT_FALSE(folvan_vfs_is_initialized());
}

} // namespace
