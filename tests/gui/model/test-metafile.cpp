// The metafile: the packed record format, the three scopes and their fallbacks, the database
// as other programs and processes see it, and concurrent writers.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tdb.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/model/folvan-metafile.h"
#include "tests/support/quintrel-log-capture.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs.h"

namespace
{

using Metafile = folvan::ObjectPtr<FolvanMetafile>;

std::string database_file()
{
  return qtest::home() + "/.cache/Folvan/metafile.tdb";
}

folvan::PathPtr path_of(const std::string &name)
{
  folvan::PathPtr p(folvan_vfs_path_new(name.c_str(), nullptr));
  EXPECT_TRUE(p) << name;
  return p;
}

std::string bytes(const guint8 *data, gsize length)
{
  return std::string(reinterpret_cast<const char *>(data), length);
}

void free_bytes(guint8 *p)
{
  g_free(p);
}
using BytesPtr = folvan::Owned<guint8, free_bytes>;

/* A record from its raw bytes (C++ string literals with embedded NULs). */
template <size_t N> std::string raw(const char (&s)[N])
{
  return std::string(s, N - 1);
}

TEST(MetafileRecord, Lookup)
{
  const struct {
    std::string record;
    guint key;
    const char *expected; /* NULL: not found */
  } cases[] = {
      {raw("\x01void\0\0\0"), 1, "void"},
      {raw("\x01void\0\0\0"), 2, nullptr},
      // key 0 and an empty text: one word
      {raw("\x00\0\0\0\x02"
           "48\0"),
       0, ""},
      {raw("\x00\0\0\0\x02"
           "48\0"),
       2, "48"},
      // a text of three bytes fills its first word: the entry takes a second one
      {raw("\x04"
           "abc\0\0\0\0\x02"
           "7\0\0"),
       2, "7"},
      // invalid records are not read at all
      {raw("\x01"
           "ab"),
       1, nullptr}, // too short
      {raw("\x01"
           "abc\0"),
       1, nullptr}, // last byte ok, but...
      {raw("\x01"
           "abcd\0\0"),
       1, nullptr}, // length not a multiple of 4
      {raw("\x01"
           "abcdefg"),
       1, nullptr}, // last byte not 0
      // a corrupt entry that never ends runs to the record's end, not past it
      {raw("\x03xyzw\x05"
           "ab\0"),
       5, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.record) + " key " + std::to_string(c.key));
    auto *data = reinterpret_cast<const guint8 *>(c.record.data());
    const gchar *found = _folvan_metafile_record_lookup(data, c.record.size(), c.key);
    if (c.expected == nullptr)
      EXPECT_EQ(found, nullptr);
    else
      EXPECT_STREQ(found, c.expected);
  }
}

TEST(MetafileRecord, ReplaceMovesTheKeyToTheFrontAndDropsDefaults)
{
  const struct {
    std::string old_record;
    guint key;
    const char *value, *default_value;
    std::string expected; /* empty: the record goes away */
  } cases[] = {
      {"", 1, "FolvanIconView", "void",
       raw("\x01"
           "FolvanIconView\0")},
      {"", 1, "void", "void", ""},
      // replaced key moves to the front, others keep their order
      {raw("\x02"
           "48\0\x01"
           "ol\0\x04"
           "7\0\0"),
       1, "new", "void",
       raw("\x01"
           "new\0\0\0\0\x02"
           "48\0\x04"
           "7\0\0")},
      // storing the default removes the entry; removing the last one empties the record
      {raw("\x02"
           "48\0\x01"
           "ol\0"),
       1, "void", "void",
       raw("\x02"
           "48\0")},
      {raw("\x02"
           "48\0"),
       2, "32", "32", ""},
      // an empty text that is not the default is a 4-byte entry
      {"", 3, "", "x", raw("\x03\0\0\0")},
      // every entry of the key is dropped, duplicates included
      {raw("\x02"
           "1\0\0\x02"
           "2\0\0"),
       2, "3", "32",
       raw("\x02"
           "3\0\0")},
      // an invalid old record counts as absent and is replaced
      {raw("\x02"
           "48\0\x01"),
       4, "15", "3",
       raw("\x04"
           "15\0")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.old_record) + " key " + std::to_string(c.key));
    gsize length = 12345;
    BytesPtr record(_folvan_metafile_record_replace(
        reinterpret_cast<const guint8 *>(c.old_record.data()), c.old_record.size(), c.key, c.value,
        c.default_value, &length));
    if (c.expected.empty()) {
      EXPECT_FALSE(record);
      EXPECT_EQ(length, 0u);
    } else {
      ASSERT_TRUE(record);
      EXPECT_EQ(bytes(record.get(), length), c.expected);
      EXPECT_TRUE(_folvan_metafile_record_is_valid(record.get(), length));
    }
  }
}

class MetafileTest : public testing::Test
{
protected:
  static void SetUpTestSuite() { folvan_vfs_init(); }
  static void TearDownTestSuite() { folvan_vfs_shutdown(); }
  void SetUp() override
  {
    // A fresh database per test: no metafile may be open while it is removed.
    ASSERT_TRUE(metafile_ == nullptr);
    g_remove(database_file().c_str());
    metafile_ = folvan_metafile_get_default();
  }
  void TearDown() override { g_clear_object(&metafile_); }

  std::string fetch(const std::string &path, FolvanMetafileKey key)
  {
    return folvan_metafile_fetch(metafile_, path_of(path).get(), key,
                                 folvan_metafile_key_default(key));
  }
  void store(const std::string &path, FolvanMetafileKey key, const char *value, guint scopes)
  {
    folvan_metafile_store(metafile_, path_of(path).get(), key, value,
                          folvan_metafile_key_default(key), scopes);
  }
  /* Closes our database so a raw tdb handle may open the file. */
  void close_metafile() { g_clear_object(&metafile_); }
  void reopen_metafile() { metafile_ = folvan_metafile_get_default(); }

  FolvanMetafile *metafile_ = nullptr;
};

constexpr guint kAllScopes =
    FOLVAN_METAFILE_SCOPE_SELF | FOLVAN_METAFILE_SCOPE_CHILDREN | FOLVAN_METAFILE_SCOPE_DESCENDANTS;

TEST_F(MetafileTest, FolderSettingsFallBackAlongTheScopes)
{
  store("/a", FOLVAN_METAFILE_KEY_VIEW_TYPE, "FolvanDetailsView", kAllScopes);
  store("/a", FOLVAN_METAFILE_KEY_VIEW_FLAGS, "7", kAllScopes);
  store("/a", FOLVAN_METAFILE_KEY_ICON_SIZE, "64", kAllScopes);
  store("/a/b/c", FOLVAN_METAFILE_KEY_ICON_SIZE, "128", FOLVAN_METAFILE_SCOPE_SELF);

  EXPECT_EQ(fetch("/a", FOLVAN_METAFILE_KEY_VIEW_TYPE), "FolvanDetailsView");
  EXPECT_EQ(fetch("/a/b", FOLVAN_METAFILE_KEY_VIEW_TYPE), "FolvanDetailsView") << "via /a/*/";
  EXPECT_EQ(fetch("/a/b/c", FOLVAN_METAFILE_KEY_VIEW_TYPE), "FolvanDetailsView") << "via /a/**/";
  // The own record decides per key: 2 from /a/b/c, 1 and 4 still from /a/**/.
  EXPECT_EQ(fetch("/a/b/c", FOLVAN_METAFILE_KEY_ICON_SIZE), "128");
  EXPECT_EQ(fetch("/a/b/c", FOLVAN_METAFILE_KEY_VIEW_FLAGS), "7");
  EXPECT_EQ(fetch("/a/b/c/d/e", FOLVAN_METAFILE_KEY_VIEW_FLAGS), "7");
  EXPECT_EQ(fetch("/elsewhere", FOLVAN_METAFILE_KEY_VIEW_TYPE), "void");
  EXPECT_EQ(fetch("/", FOLVAN_METAFILE_KEY_VIEW_FLAGS), "3");

  // Descendants only: the direct children look at /x/*/ alone.
  store("/x", FOLVAN_METAFILE_KEY_VIEW_TYPE, "FolvanCompactView",
        FOLVAN_METAFILE_SCOPE_DESCENDANTS);
  EXPECT_EQ(fetch("/x", FOLVAN_METAFILE_KEY_VIEW_TYPE), "void");
  EXPECT_EQ(fetch("/x/y", FOLVAN_METAFILE_KEY_VIEW_TYPE), "void");
  EXPECT_EQ(fetch("/x/y/z", FOLVAN_METAFILE_KEY_VIEW_TYPE), "FolvanCompactView");

  // The root folder's records have their own keys and reach everything below.
  store("/", FOLVAN_METAFILE_KEY_GEOMETRY, "1x2,300x400", FOLVAN_METAFILE_SCOPE_CHILDREN);
  EXPECT_EQ(fetch("/srv", FOLVAN_METAFILE_KEY_GEOMETRY), "1x2,300x400");
  EXPECT_EQ(fetch("/", FOLVAN_METAFILE_KEY_GEOMETRY), "");
}

TEST_F(MetafileTest, EmblemsAreNeverInherited)
{
  store("/p", FOLVAN_METAFILE_KEY_EMBLEMS, "emblem-important;emblem-cool", kAllScopes);
  EXPECT_EQ(fetch("/p", FOLVAN_METAFILE_KEY_EMBLEMS), "emblem-important;emblem-cool");
  EXPECT_EQ(fetch("/p/q", FOLVAN_METAFILE_KEY_EMBLEMS), "");
  EXPECT_EQ(fetch("/p/q/r", FOLVAN_METAFILE_KEY_EMBLEMS), "");
}

TEST_F(MetafileTest, TrashPathsUseTheirUriAndOverlongPathsHaveNoMetadata)
{
  store("trash:///old.txt", FOLVAN_METAFILE_KEY_EMBLEMS, "emblem-urgent",
        FOLVAN_METAFILE_SCOPE_SELF);
  EXPECT_EQ(fetch("trash:///old.txt", FOLVAN_METAFILE_KEY_EMBLEMS), "emblem-urgent");
  EXPECT_EQ(fetch("/old.txt", FOLVAN_METAFILE_KEY_EMBLEMS), "");

  // A trash URI escapes its blanks: this one does not fit the 4102-byte key buffer.
  std::string spaces(120, ' ');
  std::string too_long = "trash:///";
  for (int i = 0; i < 12; i++)
    too_long += spaces + "/";
  too_long += "f";
  store(too_long, FOLVAN_METAFILE_KEY_EMBLEMS, "emblem-urgent", FOLVAN_METAFILE_SCOPE_SELF);
  EXPECT_EQ(fetch(too_long, FOLVAN_METAFILE_KEY_EMBLEMS), "");
  // The longest file name fits with every suffix.
  std::string longest = "/" + std::string(254, 'n');
  while (longest.size() + 256 < 4096)
    longest += "/" + std::string(254, 'n');
  store(longest, FOLVAN_METAFILE_KEY_VIEW_TYPE, "FolvanIconView", kAllScopes);
  EXPECT_EQ(fetch(longest + "/a/b", FOLVAN_METAFILE_KEY_VIEW_TYPE), "FolvanIconView");
}

TEST_F(MetafileTest, TdbDumpShowsTheKeysAndPackedRecords)
{
  store("/srv/photos", FOLVAN_METAFILE_KEY_VIEW_TYPE, "FolvanIconView", kAllScopes);
  store("/srv/photos", FOLVAN_METAFILE_KEY_VIEW_FLAGS, "15", FOLVAN_METAFILE_SCOPE_SELF);
  store("/srv/photos/cat.jpg", FOLVAN_METAFILE_KEY_EMBLEMS, "emblem-favorite",
        FOLVAN_METAFILE_SCOPE_SELF);
  folvan::CharPtr tdbdump(g_find_program_in_path("tdbdump"));
  ASSERT_TRUE(tdbdump) << "tdbdump (tdb-tools) is needed";
  auto r = qtest::run({tdbdump.get(), database_file()});
  ASSERT_EQ(r.status, 0) << r.err;
  const char *expected[] = {
      "key(11) = \"/srv/photos\"\ndata(20) = \"\\0415\\00\\01FolvanIconView\\00\"\n",
      "key(14) = \"/srv/photos/*/\"\ndata(16) = \"\\01FolvanIconView\\00\"\n",
      "key(15) = \"/srv/photos/**/\"\ndata(16) = \"\\01FolvanIconView\\00\"\n",
      "key(19) = \"/srv/photos/cat.jpg\"\ndata(20) = \"\\00emblem-favorite\\00\\00\\00\\00\"\n",
  };
  for (const char *e : expected)
    EXPECT_NE(r.out.find(e), std::string::npos) << e << "\nin\n" << r.out;
}

TEST_F(MetafileTest, RecordsOfAnotherProcessAreRead)
{
  const std::string vfs = qtest::stage_bin("quintrel-vfs");
  auto r = qtest::run({vfs, "meta", "--recursive", "/music", "view-type", "FolvanDetailsView"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = qtest::run({vfs, "meta", "/music/jazz.ogg", "emblems", "emblem-sound;emblem-new"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fetch("/music/rock", FOLVAN_METAFILE_KEY_VIEW_TYPE), "FolvanDetailsView");
  EXPECT_EQ(fetch("/music/jazz.ogg", FOLVAN_METAFILE_KEY_EMBLEMS), "emblem-sound;emblem-new");

  // And the other way round, with the listing and the removal of an entry.
  store("/music/jazz.ogg", FOLVAN_METAFILE_KEY_GEOMETRY, "10x20,640x480",
        FOLVAN_METAFILE_SCOPE_SELF);
  r = qtest::run({vfs, "meta", "/music/jazz.ogg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "emblems\temblem-sound;emblem-new\nview-type\tFolvanDetailsView\n"
                   "geometry\t10x20,640x480\n");
  r = qtest::run({vfs, "meta", "--unset", "/music/jazz.ogg", "emblems"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fetch("/music/jazz.ogg", FOLVAN_METAFILE_KEY_EMBLEMS), "");
  r = qtest::run({vfs, "meta", "/music/jazz.ogg", "geometry"});
  EXPECT_EQ(r.out, "10x20,640x480\n");
  r = qtest::run({vfs, "meta", "/music", "colour"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("quintrel-vfs: meta: unknown key \"colour\""), std::string::npos);
}

TEST_F(MetafileTest, CorruptRecordsAreIgnoredAndReplaced)
{
  close_metafile();
  {
    TDB_CONTEXT *tdb = tdb_open(database_file().c_str(), 0, TDB_DEFAULT, O_RDWR | O_CREAT, 0600);
    ASSERT_NE(tdb, nullptr);
    auto put = [&](const char *key, const std::string &data) {
      TDB_DATA k = {(unsigned char *)key, strlen(key)};
      TDB_DATA d = {(unsigned char *)data.data(), data.size()};
      ASSERT_EQ(tdb_store(tdb, k, d, TDB_REPLACE), 0);
    };
    put("/short", raw("\x01v\0")); // 3 bytes
    put("/odd", raw("\x01"
                    "FolvanIconView\0\0")); // 17 bytes
    put("/open", raw("\x01"
                     "Folv")); // no terminating 0
    put("/ok/*/", raw("\x01"
                      "FolvanCompactView\0\0")); // valid: children of /ok
    put("/ok/kid", raw("\x01"
                       "xyz")); // corrupt own record
    tdb_close(tdb);
  }
  reopen_metafile();
  EXPECT_EQ(fetch("/short", FOLVAN_METAFILE_KEY_VIEW_TYPE), "void");
  EXPECT_EQ(fetch("/odd", FOLVAN_METAFILE_KEY_VIEW_TYPE), "void");
  EXPECT_EQ(fetch("/open", FOLVAN_METAFILE_KEY_VIEW_TYPE), "void");
  // A corrupt own record counts as absent: the parent's record for children still counts.
  EXPECT_EQ(fetch("/ok/kid", FOLVAN_METAFILE_KEY_VIEW_TYPE), "FolvanCompactView");
  store("/odd", FOLVAN_METAFILE_KEY_ICON_SIZE, "48", FOLVAN_METAFILE_SCOPE_SELF);
  EXPECT_EQ(fetch("/odd", FOLVAN_METAFILE_KEY_ICON_SIZE), "48");
  EXPECT_EQ(fetch("/odd", FOLVAN_METAFILE_KEY_VIEW_TYPE), "void") << "the corrupt rest is gone";
}

TEST_F(MetafileTest, TwoProcessesWritingAtOnceLoseNothing)
{
  // The writers store different keys into the same records in the same order, released
  // together; a store that read the old record before another's write landed would drop the
  // other's entry for good, since each record is written once by each writer.
  close_metafile();
  constexpr int kPaths = 3000;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  auto child = [&](FolvanMetafileKey key, const char *value) {
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      if (read(gate[0], &c, 1) < 0)
        _exit(3);
      FolvanMetafile *mf = folvan_metafile_get_default();
      for (int i = 0; i < kPaths; i++) {
        FolvanVfsPath *p = folvan_vfs_path_new(("/race/" + std::to_string(i)).c_str(), nullptr);
        folvan_metafile_store(mf, p, key, value, folvan_metafile_key_default(key),
                              FOLVAN_METAFILE_SCOPE_SELF);
        folvan_vfs_path_unref(p);
      }
      g_object_unref(mf);
      _exit(0);
    }
    return pid;
  };
  pid_t pids[] = {child(FOLVAN_METAFILE_KEY_VIEW_TYPE, "FolvanDetailsView"),
                  child(FOLVAN_METAFILE_KEY_VIEW_FLAGS, "11"),
                  child(FOLVAN_METAFILE_KEY_ICON_SIZE, "96")};
  close(gate[0]);
  close(gate[1]); // end of file releases all of them at once
  for (pid_t pid : pids) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  reopen_metafile();
  int lost = 0;
  for (int i = 0; i < kPaths; i++) {
    std::string p = "/race/" + std::to_string(i);
    lost += fetch(p, FOLVAN_METAFILE_KEY_VIEW_TYPE) != "FolvanDetailsView";
    lost += fetch(p, FOLVAN_METAFILE_KEY_VIEW_FLAGS) != "11";
    lost += fetch(p, FOLVAN_METAFILE_KEY_ICON_SIZE) != "96";
  }
  EXPECT_EQ(lost, 0);
}

TEST(MetafileWithoutDatabase, EveryKeyReadsItsDefault)
{
  // A file where the cache folder of the program should be: no database can be made.
  std::string cache = qtest::make_temp_dir("cache");
  qtest::write_file(cache + "/Folvan", "not a folder");
  auto r = qtest::run({qtest::stage_bin("quintrel-vfs"), "meta", "/srv", "view-type", "X"},
                      {"XDG_CACHE_HOME=" + cache});
  EXPECT_EQ(r.status, 1) << "nothing could be stored";
  EXPECT_NE(r.err.find("Failed to create the Folvan cache directory in " + cache + "/Folvan/"),
            std::string::npos)
      << r.err;
  r = qtest::run({qtest::stage_bin("quintrel-vfs"), "meta", "/srv", "view-flags"},
                 {"XDG_CACHE_HOME=" + cache});
  EXPECT_EQ(r.out, "3\n");

  // A folder in the database's place is skipped, and the warning says why.
  std::string cache2 = qtest::make_temp_dir("cache");
  g_mkdir_with_parents((cache2 + "/Folvan/metafile.tdb").c_str(), 0700);
  r = qtest::run({qtest::stage_bin("quintrel-vfs"), "meta", "/srv", "view-type"},
                 {"XDG_CACHE_HOME=" + cache2});
  EXPECT_EQ(r.out, "void\n");
  EXPECT_NE(r.err.find("Skipping \"" + cache2 + "/Folvan/metafile.tdb\": it is not a regular file"),
            std::string::npos)
      << r.err;
}

/* A fresh cache folder for a child's database, readable by the unprivileged user. */
std::string shared_cache()
{
  gchar *d = g_strdup("/tmp/quintrel-meta-XXXXXX");
  EXPECT_NE(g_mkdtemp(d), nullptr);
  std::string cache = d;
  g_free(d);
  chmod(cache.c_str(), 0755);
  g_mkdir_with_parents((cache + "/Folvan").c_str(), 0755);
  return cache;
}

TEST(MetafileDamaged, StoresThatCannotBeWrittenFailTheVerb)
{
  std::string vfs = qtest::stage_bin("quintrel-vfs");
  std::string cache = shared_cache();
  std::string db = cache + "/Folvan/metafile.tdb";
  std::vector<std::string> env = {"XDG_CACHE_HOME=" + cache};
  TDB_CONTEXT *tdb = tdb_open(db.c_str(), 0, TDB_DEFAULT, O_RDWR | O_CREAT, 0600);
  ASSERT_NE(tdb, nullptr);
  std::string view = raw("\x01V\0\0");
  for (int i = 0; i < 200; i++) {
    std::string key = "/srv/" + std::to_string(i);
    TDB_DATA k = {reinterpret_cast<unsigned char *>(key.data()), key.size()};
    TDB_DATA v = {reinterpret_cast<unsigned char *>(view.data()), view.size()};
    ASSERT_EQ(tdb_store(tdb, k, v, TDB_REPLACE), 0);
  }
  tdb_close(tdb);

  // Read-only for the user running the verb: reads go on, a store says why it failed.
  chmod(db.c_str(), 0644);
  auto read = qtest::run(qtest::as_nobody({vfs, "meta", "/srv/7", "view-type"}), env);
  EXPECT_EQ(read.out, "V\n") << read.err;
  auto r = qtest::run(qtest::as_nobody({vfs, "meta", "/srv/7", "view-type", "W"}), env);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("quintrel-vfs: meta: "), std::string::npos) << r.err;

  // A database cut short after its header: the record area it points into is gone.
  ASSERT_EQ(truncate(db.c_str(), 5000), 0);
  r = qtest::run({vfs, "meta", "/srv/8", "view-type", "W"}, env);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Failed to store metadata in " + db), std::string::npos) << r.err;
  qtest::run({"rm", "-rf", cache});
}

TEST(MetafileDamaged, AFileThatIsNoDatabaseIsKeptAside)
{
  std::string vfs = qtest::stage_bin("quintrel-vfs");
  const struct {
    const char *what;
    std::string contents;
  } cases[] = {
      {"another program's text", "my notes, not a database\n"},
      {"a tdb header cut short", std::string("TDB file\n", 9) + std::string(191, '\0')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string cache = shared_cache();
    std::string db = cache + "/Folvan/metafile.tdb";
    qtest::write_file(db, c.contents, 0600);
    auto r = qtest::run({vfs, "meta", "/srv", "view-type", "X"}, {"XDG_CACHE_HOME=" + cache});
    EXPECT_EQ(r.status, 0) << r.err;
    r = qtest::run({vfs, "meta", "/srv", "view-type"}, {"XDG_CACHE_HOME=" + cache});
    EXPECT_EQ(r.out, "X\n") << r.err;
    GDir *dir = g_dir_open((cache + "/Folvan").c_str(), 0, nullptr);
    ASSERT_NE(dir, nullptr);
    int aside = 0;
    while (const gchar *name = g_dir_read_name(dir))
      if (g_str_has_prefix(name, "metafile.tdb.broken-")) {
        aside++;
        EXPECT_EQ(qtest::read_file(cache + "/Folvan/" + name), c.contents);
      }
    g_dir_close(dir);
    EXPECT_EQ(aside, 1);
    qtest::run({"rm", "-rf", cache});
  }
}

} // namespace
