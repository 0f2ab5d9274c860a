// The MIME database over a fixture package: typing by name, attribute, content and mode,
// type names, parents, icon-name invalidation, and the application stores.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/mime/folvan-vfs-mime-database-private.h"
#include "vfs/core/folvan-vfs.h"

using folvan::CharPtr;
using folvan::MimeInfoListPtr;
using folvan::MimeInfoPtr;
using folvan::StrvPtr;
using qtest::spin_until;

namespace
{

// Fits the callback of the icon lookup, which hands the theme through as an untyped pointer.
gboolean theme_has_icon(const gchar *name, gpointer theme)
{
  return gtk_icon_theme_has_icon(GTK_ICON_THEME(theme), name);
}

// The system level: the fixture package is compiled here, and the tests put system-wide
// application lists in its "applications" folder.
std::string system_data()
{
  return qtest::sandbox() + "/system/share";
}
// The user level, whose application lists come before those of system_data().
std::string user_data()
{
  return qtest::home() + "/.local/share";
}

// Each test starts the VFS afresh and gets its own folder for files, but the system and user data
// folders outlive a test. Tests that depend on application lists therefore remove what others may
// have left.
class MimeDatabase : public testing::Test
{
protected:
  // Compiled once for all tests, which only read the types.
  static void SetUpTestSuite()
  {
    qtest::compile_mime_package(system_data(),
                                qtest::read_file(qtest::fixture("mime/quintrel-test.xml")));
  }
  // The default database is fetched only after the VFS is up, and this fixture keeps a reference
  // to it until TearDown().
  void SetUp() override
  {
    folvan_vfs_init();
    db_ = folvan_vfs_mime_database_get_default();
    dir_ = qtest::make_temp_dir("files");
  }
  // The reference is given back before the shutdown, so the fixture holds nothing of the VFS while
  // it is taken down.
  void TearDown() override
  {
    g_object_unref(db_);
    folvan_vfs_shutdown();
  }

  // The name is copied into the returned string before info drops its reference. by_file() and
  // by_data() work the same way.
  std::string by_name(const char *name)
  {
    MimeInfoPtr info(folvan_vfs_mime_database_get_info_for_name(db_, name));
    return folvan_vfs_mime_info_get_name(info.get());
  }
  // No display name is passed, so the path's own last part is matched. With quick set, the content
  // is left out.
  std::string by_file(const std::string &path, bool quick = false)
  {
    MimeInfoPtr info(
        folvan_vfs_mime_database_get_info_for_file_po(db_, path.c_str(), nullptr, quick));
    return folvan_vfs_mime_info_get_name(info.get());
  }
  std::string by_data(const std::string &data)
  {
    MimeInfoPtr info(folvan_vfs_mime_database_get_info_for_data(db_, data.data(), data.size()));
    return folvan_vfs_mime_info_get_name(info.get());
  }
  // The mode matters to tests where the execute bit decides the type. A second call with the same
  // name overwrites the file.
  std::string file(const std::string &name, const std::string &contents, int mode = 0644)
  {
    std::string path = dir_ + "/" + name;
    qtest::write_file(path, contents, mode);
    return path;
  }

  FolvanVfsMimeDatabase *db_ = nullptr;
  std::string dir_;
};

// The literal is split after \x7f because E is a hex digit and would be taken into the escape. The
// length 20 keeps the NULs. Byte 16 holds the ELF file type, here 2 for an executable; 40 zero
// bytes fill up the rest.
const std::string kElfExecutable = std::string("\x7f"
                                               "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
                                               20) +
                                   std::string(40, '\0');
// Differs from the executable in byte 16 alone, where 3 means a shared object.
const std::string kElfShared = std::string("\x7f"
                                           "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0",
                                           20) +
                               std::string(40, '\0');
// Holds a NUL and bytes that UTF-8 does not allow, so it does not pass as text. The length is
// explicit because of the NUL.
const std::string kBinary("\x01\x02\x03\xfe\xff\x00\x10\x80", 8);

TEST_F(MimeDatabase, NamesAreTypedByLiteralThenSuffixThenGlob)
{
  // Only the name is known here, so a name without a rule ends as application/octet-stream. The
  // x-extension types appear when a file is typed in full.
  struct {
    const char *name;
    const char *expected;
  } cases[] = {
      {"notes.png", "text/x-notes"}, /* a literal beats the suffix that also fits */
      {"photo.png", "image/png"},
      {"photo.JPG", "image/jpeg"},                  /* folded case finds the lower-case rule */
      {"x.tar.gz", "application/x-compressed-tar"}, /* the longest suffix wins */
      {"x.gz", "application/gzip"},
      {"x.TAR.GZ", "application/x-compressed-tar"},
      {"main.C", "text/x-c++src"}, /* exact case beats folded case */
      {"main.c", "text/x-csrc"},
      {"Makefile", "text/x-makefile"}, /* literals are stored in lower case */
      {"GNUmakefile", "text/x-makefile"},
      {"README", "text/x-readme"},  /* glob */
      {"README.txt", "text/plain"}, /* a suffix beats a glob */
      {"draft~", "application/x-trash"},
      {"nothing-known", "application/octet-stream"},
      {"archive.tar.bz9", "application/octet-stream"},
      {".hidden", "application/octet-stream"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(by_name(c.name), c.expected);
  }
}

TEST_F(MimeDatabase, QuickModeUsesTheNameOnly)
{
  // No rule knows ".qqq", so the two modes differ: the name gives nothing, the content gives PNG.
  std::string png_data = "\x89PNG\r\n\x1a\n";
  std::string unknown = file("picture.qqq", png_data);
  EXPECT_EQ(by_file(unknown, true), "application/octet-stream");
  EXPECT_EQ(by_file(unknown, false), "image/png");
  // The memo of suffixes must not turn a longer suffix into a shorter one's type.
  EXPECT_EQ(by_file(dir_ + "/a.gz", true), "application/gzip");
  // The lookup of "a.gz" just before has put ".gz" to use. If the memo went by the last extension
  // alone, this name would come back as plain gzip. The third lookup checks the other direction.
  // None of these files exists, which quick mode does not mind.
  EXPECT_EQ(by_file(dir_ + "/b.tar.gz", true), "application/x-compressed-tar");
  EXPECT_EQ(by_file(dir_ + "/c.gz", true), "application/gzip");
  // A whole-name rule has to win here as well, although ".png" has a rule of its own.
  EXPECT_EQ(by_file(dir_ + "/notes.png", true), "text/x-notes");
  EXPECT_EQ(by_file(dir_ + "/README", true), "text/x-readme");
  EXPECT_EQ(by_file(dir_ + "/LICENSE", true), "application/octet-stream");
  // A FIFO is never opened in quick mode, and never read in full mode.
  std::string fifo = dir_ + "/pipe.zzz";
  // Opening a FIFO for reading waits for a writer, and there is none, so a wrong open would show
  // as a hanging test and not as a failed comparison.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(by_file(fifo, true), "application/octet-stream");
  EXPECT_EQ(by_file(fifo, false), "application/x-extension-zzz");
}

TEST_F(MimeDatabase, ContentDecidesWhenTheNameDoesNot)
{
  // Apart from x.png, the names have no rule. Magic is tried first. Without a match, readable text
  // is text/plain, an executable file is application/x-executable, and other data goes by its
  // extension. kBinary shows the last steps: 0755 makes "tool.bin" executable, 0644 leaves
  // "data.bin" to its extension, and "data" has none.
  struct {
    const char *name;
    std::string contents;
    int mode;
    const char *expected;
  } cases[] = {
      {"prog", kElfExecutable, 0755, "application/x-executable"},
      {"libthing", kElfShared, 0644, "application/x-sharedlib"}, /* higher priority */
      {"script", "#!/bin/sh\necho hi\n", 0755, "application/x-shellscript"},
      {"image", "\x89PNG\r\n\x1a\nrest", 0644, "image/png"},
      {"packed", "\x1f\x8b\x08\0\0\0\0\0", 0644, "application/gzip"},
      {"letter", "Dear reader,\nhello.\n", 0644, "text/plain"},
      {"utf8", "gr\xc3\xbc\xc3\x9f \xe2\x82", 0644, "text/plain"}, /* cut in the last character */
      {"data.bin", kBinary, 0644, "application/x-extension-bin"},  /* users may give it a handler */
      {"data", kBinary, 0644, "application/octet-stream"},         /* no extension: just data */
      {"data.BIN", kBinary, 0644, "application/x-extension-bin"},
      {"tool.bin", kBinary, 0755, "application/x-executable"},
      {"x.qqq", "", 0644, "text/plain"},                /* empty files are text */
      {"x.png", "not a png at all", 0644, "image/png"}, /* a telling name is not opened */
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(by_file(file(c.name, c.contents, c.mode)), c.expected);
  }
  // Files that cannot be opened are typed by their extension, or by their whole name.
  ASSERT_EQ(symlink("/nonexistent", (dir_ + "/notes.ZZZ").c_str()), 0);
  // The link's target does not exist, so neither its mode nor its content can be read.
  ASSERT_EQ(symlink("/nonexistent", (dir_ + "/NOTES").c_str()), 0);
  // The extension is lowered first, ZZZ to zzz. "NOTES" has no dot and lends its whole name,
  // unlike the readable file "data" above, which stayed application/octet-stream.
  EXPECT_EQ(by_file(dir_ + "/notes.ZZZ"), "application/x-extension-zzz");
  EXPECT_EQ(by_file(dir_ + "/NOTES"), "application/x-extension-notes");
  // The display name, not the file name, is what is matched.
  MimeInfoPtr info(
      folvan_vfs_mime_database_get_info_for_file(db_, file("f0001", "x").c_str(), "Holiday.jpg"));
  EXPECT_STREQ(folvan_vfs_mime_info_get_name(info.get()), "image/jpeg");
}

/* The type the desktop's own tool gives path, with the same data folders; empty without it. */
std::string desktop_type(const std::string &path)
{
  // A missing tool and output without the attribute both give an empty string, which equals no
  // type name.
  folvan::CharPtr gio(g_find_program_in_path("gio"));
  if (!gio)
    return {};
  auto r = qtest::run({gio.get(), "info", "-a", "standard::content-type", path});
  auto at = r.out.find("standard::content-type: ");
  if (at == std::string::npos)
    return {};
  // 24 is the length of the label with its colon and space, so rest begins at the type. If no
  // newline follows, the whole rest is taken.
  std::string rest = r.out.substr(at + 24);
  return rest.substr(0, rest.find('\n'));
}

TEST_F(MimeDatabase, ContentSettlesNamesThatFitSeveralTypesAlike)
{
  // Begins like an OpenType font with CFF outlines. The length 12 keeps the NULs inside the first
  // literal.
  const std::string font =
      std::string("OTTO\0\x0a\0\x80\0\x03\0 ", 12) + "CFF " + std::string(64, '\x01');
  // Imitates the start of an OpenDocument file. 4 signature bytes and 26 zeros fill the 30-byte
  // header of a ZIP entry, so "mimetype" stands at offset 30 and the type's name at 38, where the
  // magic for such files looks.
  const std::string formula = std::string("PK\003\004", 4) + std::string(26, '\0') +
                              "mimetypeapplication/vnd.oasis.opendocument.formula-template" +
                              std::string(20, '\0');
  // The first rule of the tied pair: the answer when the content cannot decide.
  const std::string first_otf = by_name("x.otf"), first_service = by_name("x.service");
  // The expected type is a string, not a literal, because two results are known only at run time:
  // which of two tied rules comes first is asked from the database above.
  struct {
    const char *name;
    std::string contents;
    std::string expected;
  } cases[] = {
      {"Mono-Italic.otf", font, "font/otf"},
      {"Formula.otf", formula, "application/vnd.oasis.opendocument.formula-template"},
      {"FONT.OTF", font, "font/otf"}, /* the case-folded rule ties the same way */
      {"unknown.otf", kBinary, first_otf},
      {"dconf.service", "# a comment first\n[Unit]\nDescription=settings\n\n[Service]\nType=dbus\n",
       "text/x-systemd-unit"},
      {"org.example.service", "[D-BUS Service]\nName=org.example\nExec=/bin/true\n",
       "text/x-dbus-service"},
      {"empty.service", "", first_service},
      {"plain.service", "nothing either would say\n", first_service},
  };
  // Shows that ".otf" has a rule at all. Otherwise first_otf would be the general fallback and say
  // nothing about ties.
  ASSERT_NE(first_otf, "application/octet-stream");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name, c.contents);
    EXPECT_EQ(by_file(path), c.expected);
    // The name alone cannot tell: quick typing takes the first rule.
    bool service = g_str_has_suffix(c.name, ".service");
    // Also holds for "FONT.OTF", whose folded name leads to the same pair of rules.
    EXPECT_EQ(by_file(path, true), service ? first_service : first_otf);
    // The desktop's tool calls every empty file plain text, whatever its name.
    if (!c.contents.empty()) {
      EXPECT_EQ(by_file(path), desktop_type(path)) << "the desktop's tool says otherwise";
    }
  }
}

TEST_F(MimeDatabase, DataWithoutMagicIsTextOnlyWhenItReadsAsText)
{
  EXPECT_EQ(by_data(""), "text/plain");
  EXPECT_EQ(by_data("just words\n"), "text/plain");
  // The length 10 takes in the NUL and the word after it. Every other byte is plain ASCII, so the
  // NUL alone keeps this from being text.
  EXPECT_EQ(by_data(std::string("nul\0inside", 10)), "application/octet-stream");
  EXPECT_EQ(by_data("\xff\xfe\xfd garbage"), "application/octet-stream");
  // These bytes are not valid UTF-8 either, but magic is asked before the text check.
  EXPECT_EQ(by_data("\xff\xd8\xff\xe0"), "image/jpeg");
}

TEST_F(MimeDatabase, TheAttributeCountsOnlyForNamesWithoutRules)
{
  // The contents are plain words each time. So text/plain for a ".zzz" name means the attribute
  // was turned down, and image/png or gzip means it was used. "image/.." has its single slash and
  // is refused all the same.
  struct {
    const char *name;
    const char *value;
    const char *expected;
  } cases[] = {
      {"x.txt", "image/png", "text/plain"},
      {"x.zzz", "image/png", "image/png"},
      {"y.zzz", "application/x-gzip", "application/gzip"}, /* aliases resolve */
      {"z1.zzz", "../../etc/passwd", "text/plain"},        /* not a type: content decides */
      {"z2.zzz", "image/png/x", "text/plain"},
      {"z3.zzz", "image/..", "text/plain"},
      {"z4.zzz", "ab", "text/plain"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = file(c.name, "plain words\n");
    // The value is stored without a terminator, so the reader has to take its length from the
    // attribute.
    ASSERT_EQ(setxattr(path.c_str(), "user.mime_type", c.value, strlen(c.value), 0), 0)
        << "the sandbox file system must support user attributes: " << g_strerror(errno);
    EXPECT_EQ(by_file(path), c.expected);
  }
}

TEST_F(MimeDatabase, TypeNamesResolveToSharedInfos)
{
  // An alias leads to the very same object as the real name, so infos can be compared by pointer.
  MimeInfoPtr gzip(folvan_vfs_mime_database_get_info(db_, "application/gzip"));
  MimeInfoPtr alias(folvan_vfs_mime_database_get_info(db_, "application/x-gzip"));
  EXPECT_EQ(gzip.get(), alias.get());
  // A type the package does not know is shared too. The first reference is still held during the
  // second lookup.
  MimeInfoPtr unknown(folvan_vfs_mime_database_get_info(db_, "application/x-extension-xyz"));
  MimeInfoPtr again(folvan_vfs_mime_database_get_info(db_, "application/x-extension-xyz"));
  EXPECT_EQ(unknown.get(), again.get());
  // With no description in the package, one is made from the extension: "xyz" gives "xyz
  // document".
  EXPECT_STREQ(folvan_vfs_mime_info_get_comment(unknown.get()), "xyz document");
  EXPECT_STREQ(folvan_vfs_mime_info_get_comment(gzip.get()), "Gzip archive");
  // A name with no slash or with two is answered with the shared octet-stream info, not with null.
  for (const char *malformed : {"noslash", "a/b/c"}) {
    MimeInfoPtr info(folvan_vfs_mime_database_get_info(db_, malformed));
    EXPECT_EQ(info.get(), _folvan_vfs_mime_application_octet_stream) << malformed;
  }
  MimeInfoPtr directory(folvan_vfs_mime_database_get_info(db_, "inode/directory"));
  EXPECT_EQ(directory.get(), _folvan_vfs_mime_inode_directory);
}

// Only borrows the list and its infos; the names are copied, so the caller may free the list
// afterwards.
std::vector<std::string> names_of(GList *infos)
{
  std::vector<std::string> names;
  for (GList *l = infos; l != nullptr; l = l->next)
    names.push_back(folvan_vfs_mime_info_get_name(static_cast<FolvanVfsMimeInfo *>(l->data)));
  return names;
}

TEST_F(MimeDatabase, InfosOfATypeListItsParentsAndTheFallbacks)
{
  // The type comes first, then its parents and theirs, then the fallbacks. text/x-c++src reaches
  // text/plain by way of text/x-csrc. An unknown text type still gets text/plain, while image/png
  // gets only application/octet-stream. Nothing is listed twice, so octet-stream stands alone.
  struct {
    const char *type;
    std::vector<std::string> expected;
  } cases[] = {
      {"application/x-shellscript",
       {"application/x-shellscript", "application/x-executable", "text/plain",
        "application/octet-stream"}},
      {"text/x-c++src", {"text/x-c++src", "text/x-csrc", "text/plain", "application/octet-stream"}},
      {"text/x-unknown", {"text/x-unknown", "text/plain", "application/octet-stream"}},
      {"image/png", {"image/png", "application/octet-stream"}},
      {"application/octet-stream", {"application/octet-stream"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    MimeInfoPtr info(folvan_vfs_mime_database_get_info(db_, c.type));
    MimeInfoListPtr infos(folvan_vfs_mime_database_get_infos_for_info(db_, info.get()));
    EXPECT_EQ(names_of(infos.get()), c.expected);
  }
  MimeInfoPtr csrc(folvan_vfs_mime_database_get_info(db_, "text/x-csrc"));
  // The reverse of resolving an alias: from the real type back to its other names.
  StrvPtr aliases(folvan_vfs_mime_database_get_aliases(db_, csrc.get()));
  ASSERT_EQ(g_strv_length(aliases.get()), 1u);
  EXPECT_STREQ(aliases.get()[0], "text/x-c");
}

TEST_F(MimeDatabase, IconNamesAreWorkedOutAgainAfterAThemeChange)
{
  std::string themes = qtest::make_temp_dir("icons");
  std::string theme_dir = themes + "/qtheme";
  qtest::write_file(theme_dir + "/index.theme",
                    "[Icon Theme]\nName=qtheme\nDirectories=16x16\n\n[16x16]\nSize=16\n");
  const char *png = "iVBORw0KGgo="; /* any file will do for has_icon */
  qtest::write_file(theme_dir + "/16x16/image-x-generic.png", png);
  // Each call makes a new theme object that has not looked at the folder before, so it finds icon
  // files added since the last one was made. The caller owns the result.
  auto make_theme = [&themes] {
    GtkIconTheme *theme = gtk_icon_theme_new();
    const gchar *path[] = {themes.c_str()};
    gtk_icon_theme_set_search_path(theme, path, 1);
    gtk_icon_theme_set_custom_theme(theme, "qtheme");
    return theme;
  };
  GtkIconTheme *theme = make_theme();

  MimeInfoPtr jpeg(folvan_vfs_mime_database_get_info(db_, "image/jpeg"));
  MimeInfoPtr directory(folvan_vfs_mime_database_get_info(db_, "inode/directory"));
  MimeInfoPtr video(folvan_vfs_mime_database_get_info(db_, "video/x-q"));
  EXPECT_STREQ(folvan_vfs_mime_info_lookup_icon_name(jpeg.get(), theme_has_icon, theme), "image-x-generic");
  // The folder holds no icon of this name either: when no candidate is found, the last name is
  // returned without one.
  EXPECT_STREQ(folvan_vfs_mime_info_lookup_icon_name(directory.get(), theme_has_icon, theme),
               "gnome-mime-application-octet-stream");
  EXPECT_STREQ(folvan_vfs_mime_info_lookup_icon_name(video.get(), theme_has_icon, theme),
               "gnome-mime-application-octet-stream");

  // Better matches for all three types, added after their names were cached.
  qtest::write_file(theme_dir + "/16x16/image-jpeg.png", png);
  qtest::write_file(theme_dir + "/16x16/gnome-fs-directory.png", png);
  qtest::write_file(theme_dir + "/16x16/gnome-mime-video.png", png);
  // The records cache their names until some theme says it changed.
  GtkIconTheme *changed = make_theme();
  // The new theme does have image-jpeg, but the cached answer is given without asking it.
  EXPECT_STREQ(folvan_vfs_mime_info_lookup_icon_name(jpeg.get(), theme_has_icon, changed), "image-x-generic");
  // The signal comes from the old theme, yet the next lookups go through the new one and are
  // worked out again. The cached names are thus tied to no particular theme.
  g_signal_emit_by_name(theme, "changed");
  g_object_unref(theme);
  theme = changed;
  EXPECT_STREQ(folvan_vfs_mime_info_lookup_icon_name(jpeg.get(), theme_has_icon, theme), "image-jpeg");
  EXPECT_STREQ(folvan_vfs_mime_info_lookup_icon_name(directory.get(), theme_has_icon, theme), "gnome-fs-directory");
  // There is no icon for the full type video/x-q, so the one for its media type is taken.
  EXPECT_STREQ(folvan_vfs_mime_info_lookup_icon_name(video.get(), theme_has_icon, theme), "gnome-mime-video");
  g_object_unref(theme);
}

// Keeps the order of the database, which is the order of preference the tests compare. The
// returned vector must end with a null and may not be null itself.
std::vector<std::string> ids_for(FolvanVfsMimeDatabase *db, const char *type)
{
  MimeInfoPtr info(folvan_vfs_mime_database_get_info(db, type));
  StrvPtr ids(_folvan_vfs_mime_database_get_desktop_ids(db, info.get()));
  std::vector<std::string> list;
  for (gchar **p = ids.get(); *p != nullptr; ++p)
    list.push_back(*p);
  return list;
}

// Replaces a file by rename, as the desktop's tools rewrite these files.
void replace_file(const std::string &path, const std::string &contents)
{
  // The rename puts a new file in place of the old one in a single step, so a half-written list is
  // not seen. It also means that a watch on the old file itself would hear nothing of later
  // changes.
  qtest::write_file(path + ".tmp", contents);
  ASSERT_EQ(g_rename((path + ".tmp").c_str(), path.c_str()), 0);
}

TEST_F(MimeDatabase, ApplicationStoresListIdsAndFollowTheirFiles)
{
  std::string user_apps = user_data() + "/applications";
  std::string system_apps = system_data() + "/applications";
  // Covers the odd forms of the format. The comment line is skipped. In the shellscript line the
  // leading blanks and empty entries are passed over, and the id after the space is dropped, which
  // leaves runner.desktop. The second text/plain line replaces the first, so editor.desktop does
  // not appear below.
  qtest::write_file(system_apps + "/defaults.list",
                    "[Default Applications]\n"
                    "image/png=viewer.desktop;\n"
                    "text/plain=editor.desktop\n"
                    "# comment=ignored.desktop\n"
                    "  application/x-shellscript=;;runner.desktop; trailing.desktop\n"
                    "text/plain=later-editor.desktop;;pager.desktop\n");
  qtest::write_file(system_apps + "/mimeinfo.cache", "[MIME Cache]\n"
                                                     "image/png=paint.desktop;viewer.desktop;\n"
                                                     "application/octet-stream=hexedit.desktop;\n");
  // The user's default goes ahead of the system's. For image/png that gives mine, then viewer; the
  // cache adds only paint, since viewer is already listed, and hexedit follows from the
  // octet-stream fallback.
  qtest::write_file(user_apps + "/defaults.list",
                    "[Default Applications]\nimage/png=mine.desktop\n");

  // Defaults of every store before the caches; the type, then its parents and fallbacks.
  EXPECT_EQ(ids_for(db_, "image/png"),
            (std::vector<std::string>{"mine.desktop", "viewer.desktop", "paint.desktop",
                                      "hexedit.desktop"}));
  // runner is the type's own default, application/x-executable has none, later-editor and pager
  // come from the parent text/plain, and hexedit from application/octet-stream.
  EXPECT_EQ(ids_for(db_, "application/x-shellscript"),
            (std::vector<std::string>{"runner.desktop", "later-editor.desktop", "pager.desktop",
                                      "hexedit.desktop"}));

  // A rewrite by rename is seen through the monitor, in the user's and the system's folder.
  replace_file(user_apps + "/defaults.list", "[Default Applications]\nimage/png=other.desktop\n");
  // The change arrives through the main loop, so the answer is polled. front() needs a list that
  // is not empty; viewer.desktop in the system's defaults sees to that while the user's file is
  // being replaced.
  EXPECT_TRUE(spin_until([&] { return ids_for(db_, "image/png").front() == "other.desktop"; }));
  replace_file(system_apps + "/mimeinfo.cache", "[MIME Cache]\nimage/png=gimp.desktop;\n");
  // The new cache has no octet-stream line, so hexedit goes away together with paint.
  EXPECT_TRUE(spin_until([&] {
    return ids_for(db_, "image/png") ==
           std::vector<std::string>{"other.desktop", "viewer.desktop", "gimp.desktop"};
  }));
  // A second rewrite of the same file is seen too: the watch survived the first.
  replace_file(user_apps + "/defaults.list", "[Default Applications]\nimage/png=third.desktop\n");
  EXPECT_TRUE(spin_until([&] { return ids_for(db_, "image/png").front() == "third.desktop"; }));
  // A deleted file takes its entries with it, and the system's default moves up.
  g_unlink((user_apps + "/defaults.list").c_str());
  EXPECT_TRUE(spin_until([&] { return ids_for(db_, "image/png").front() == "viewer.desktop"; }));
}

// Applications made from the fixture's desktop files by their Exec line: enough to see how the
// database orders, merges and keeps them. The program's loader is the desktop-application unit.
gint g_loads = 0;

// Looks in the user's folder before the system's and takes the first file that has an Exec line.
// Returns null when neither has one; otherwise the caller owns the new object.
FolvanVfsMimeApplication *load_fixture_application(const gchar *desktop_id)
{
  for (const std::string &data : {user_data(), system_data()}) {
    GKeyFile *file = g_key_file_new();
    std::string path = data + "/applications/" + desktop_id;
    gchar *exec = nullptr;
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr))
      exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    // exec is a copy of its own, so it outlives the key file. It is null when the file or the key
    // was missing.
    g_key_file_free(file);
    if (exec == nullptr)
      continue;
    // Counts successful loads only; ids without a desktop file leave the number alone.
    g_atomic_int_inc(&g_loads);
    // A plain GObject takes the place of the application, with id and command attached as data.
    // Both strings are freed together with the object, so unreferencing it is all the cleanup
    // needed.
    GObject *application = static_cast<GObject *>(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_set_data_full(application, "id", g_strdup(desktop_id), g_free);
    g_object_set_data_full(application, "command", exec, g_free);
    return reinterpret_cast<FolvanVfsMimeApplication *>(application);
  }
  return nullptr;
}

// The string belongs to the application and is valid only as long as that lives.
const gchar *fixture_data(FolvanVfsMimeApplication *application, const char *key)
{
  return static_cast<const gchar *>(
      g_object_get_data(reinterpret_cast<GObject *>(application), key));
}

// The entries go by position: load by id, then read the id, then read the command. The command is
// what the database compares when it merges applications.
const FolvanVfsMimeApplicationLoader kFixtureLoader = {
    load_fixture_application,
    [](FolvanVfsMimeApplication *a) { return fixture_data(a, "id"); },
    [](FolvanVfsMimeApplication *a) { return fixture_data(a, "command"); },
};

std::vector<std::string> application_ids(GList *applications)
{
  std::vector<std::string> ids;
  for (GList *l = applications; l != nullptr; l = l->next)
    ids.push_back(fixture_data(static_cast<FolvanVfsMimeApplication *>(l->data), "id"));
  return ids;
}

TEST_F(MimeDatabase, ApplicationsAreMergedByCommandAndKept)
{
  std::string apps = system_data() + "/applications";
  auto entry = [&apps](const char *id, const char *exec) {
    qtest::write_file(apps + "/" + id, std::string("[Desktop Entry]\nType=Application\nName=") +
                                           id + "\nExec=" + exec + "\n");
  };
  // This entry and the next have the same Exec line under different ids, so they count as one
  // application and the one listed first stays.
  entry("viewer.desktop", "viewer %f");
  entry("viewer-copy.desktop", "viewer %f");
  entry("paint.desktop", "paint %U");
  entry("hexedit.desktop", "hexedit %f");
  // missing.desktop has no file here, so the loader returns null for it. It comes first on purpose
  // of the order check: the default must move on to viewer.desktop.
  qtest::write_file(apps + "/defaults.list",
                    "[Default Applications]\nimage/x-apps=missing.desktop;viewer.desktop\n");
  qtest::write_file(apps + "/mimeinfo.cache",
                    "[MIME Cache]\nimage/x-apps=paint.desktop;viewer-copy.desktop\n"
                    "application/octet-stream=hexedit.desktop\n");
  // A list left in the user's folder by another test would otherwise add its own entries.
  g_unlink((user_data() + "/applications/defaults.list").c_str());
  // Set before the first application is asked for. The setting is shared by the whole process, so
  // the test takes it back at the end.
  _folvan_vfs_mime_database_set_application_loader(&kFixtureLoader);

  MimeInfoPtr apps_type(folvan_vfs_mime_database_get_info(db_, "image/x-apps"));
  GList *list = folvan_vfs_mime_database_get_applications(db_, apps_type.get());
  // The default first, one application per command, ids that load nothing skipped.
  EXPECT_EQ(application_ids(list),
            (std::vector<std::string>{"viewer.desktop", "paint.desktop", "hexedit.desktop"}));
  // The list and a reference to each application belong to the caller.
  g_list_free_full(list, g_object_unref);
  auto *chosen = reinterpret_cast<GObject *>(
      folvan_vfs_mime_database_get_default_application(db_, apps_type.get()));
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(static_cast<const char *>(g_object_get_data(chosen, "id")), "viewer.desktop");
  g_object_unref(chosen);
  // Without a default, the first application of the type or its fallbacks.
  MimeInfoPtr other(folvan_vfs_mime_database_get_info(db_, "image/x-no-default"));
  // Neither file names this type, so the answer comes from the octet-stream line of the cache.
  chosen = reinterpret_cast<GObject *>(
      folvan_vfs_mime_database_get_default_application(db_, other.get()));
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(static_cast<const char *>(g_object_get_data(chosen, "id")), "hexedit.desktop");
  g_object_unref(chosen);

  // Applications are loaded once, until mimeinfo.cache changes.
  gint loads = g_atomic_int_get(&g_loads);
  // The list is made anew, but the objects in it are those loaded before, so the counter stands
  // still.
  g_list_free_full(folvan_vfs_mime_database_get_applications(db_, apps_type.get()), g_object_unref);
  EXPECT_EQ(g_atomic_int_get(&g_loads), loads);
  replace_file(apps + "/mimeinfo.cache", "[MIME Cache]\nimage/x-apps=paint.desktop\n");
  // Each round gives back its own list, and the ids are copies that outlive it. hexedit is gone
  // because the new cache has no octet-stream line.
  EXPECT_TRUE(spin_until([&] {
    GList *now = folvan_vfs_mime_database_get_applications(db_, apps_type.get());
    auto ids = application_ids(now);
    g_list_free_full(now, g_object_unref);
    return ids == std::vector<std::string>{"viewer.desktop", "paint.desktop"};
  }));
  // The change of the cache file also dropped the kept applications, so those still listed were
  // loaded again.
  EXPECT_GT(g_atomic_int_get(&g_loads), loads);
  _folvan_vfs_mime_database_set_application_loader(nullptr);
}

TEST_F(MimeDatabase, AnApplicationsFolderMadeLaterIsFollowed)
{
  std::string data = user_data();
  g_mkdir_with_parents(data.c_str(), 0700);
  std::string apps = data + "/applications";
  g_unlink((apps + "/defaults.list").c_str()); /* left over from another test */
  // The test must start without the folder. rmdir() fails if something else is still in it, and
  // only "not there" is accepted as another reason.
  ASSERT_TRUE(rmdir(apps.c_str()) == 0 || errno == ENOENT);
  auto late_first = [this] {
    auto ids = ids_for(db_, "x-late/thing");
    return !ids.empty() && ids.front() == "late.desktop";
  };
  // This query makes the database read its stores while the folder is missing, the state it has to
  // recover from.
  EXPECT_FALSE(late_first());
  g_mkdir(apps.c_str(), 0700);
  // Written right after the folder is made, perhaps before the database has noticed the folder.
  // The file must be found in that case too.
  qtest::write_file(apps + "/defaults.list", "[Default Applications]\nx-late/thing=late.desktop\n");
  EXPECT_TRUE(spin_until(late_first));
}

TEST_F(MimeDatabase, AssociationFilesAreFollowedAtEveryLevel)
{
  // A list of desktop names separated by colons. The second one, in lower case, leads to
  // "qtest-mimeapps.list", so a desktop that is not the first in the list is covered.
  g_setenv("XDG_CURRENT_DESKTOP", "Other:QTest", TRUE);
  const std::string config = qtest::home() + "/.config";
  const std::string system_config = qtest::sandbox() + "/system/etc/xdg";
  g_mkdir_with_parents(config.c_str(), 0700);
  g_mkdir_with_parents((qtest::sandbox() + "/system/etc").c_str(), 0700);
  // Only the parent folder may exist at the start, since the xdg folder is to be made while the
  // stores are in use.
  ASSERT_TRUE(rmdir(system_config.c_str()) == 0 || errno == ENOENT);
  // Only the ids written here: other tests leave ids for the fallback types behind.
  auto ids = [this] {
    std::vector<std::string> mine;
    for (const std::string &id : ids_for(db_, "x-assoc/thing"))
      if (id.rfind("a-", 0) == 0)
        mine.push_back(id);
    return mine;
  };
  // Compares the whole list, so the order and the absence of other "a-" ids are checked as well.
  auto until = [&](std::vector<std::string> want) {
    return spin_until([&] { return ids() == want; });
  };
  // Makes sure the stores have been read before the folder appears.
  EXPECT_TRUE(ids().empty());

  // A system configuration folder made after the stores were read is followed.
  g_mkdir(system_config.c_str(), 0755);
  qtest::write_file(system_config + "/mimeapps.list",
                    "[Default Applications]\nx-assoc/thing=a-system.desktop\n");
  EXPECT_TRUE(until({"a-system.desktop"}));
  // a-gone stands under both headings of the same file and is still listed, because a removal does
  // not reach entries of its own level.
  replace_file(config + "/mimeapps.list",
               "[Added Associations]\nx-assoc/thing=a-added.desktop;a-gone.desktop;\n"
               "[Removed Associations]\nx-assoc/thing=a-gone.desktop;\n");
  EXPECT_TRUE(until({"a-system.desktop", "a-added.desktop", "a-gone.desktop"}));
  // The desktop's own file names defaults, before the general files; nothing else counts there.
  replace_file(config + "/qtest-mimeapps.list",
               "[Default Applications]\nx-assoc/thing=a-mine.desktop\n"
               "[Added Associations]\nx-assoc/thing=a-ignored.desktop\n");
  EXPECT_TRUE(until({"a-mine.desktop", "a-system.desktop", "a-added.desktop", "a-gone.desktop"}));
  // A level removes what the levels below it list, not what it adds itself.
  replace_file(system_config + "/mimeapps.list",
               "[Added Associations]\nx-assoc/thing=a-gone.desktop;a-low.desktop;\n");
  // The system file now adds a-gone and a-low and no longer has a default. The user's removal
  // takes out the system's a-gone; the one listed here is the user's own, ahead of a-low.
  EXPECT_TRUE(until({"a-mine.desktop", "a-added.desktop", "a-gone.desktop", "a-low.desktop"}));
  // With the user's files gone their removal is gone too, so the system's a-gone comes back.
  g_unlink((config + "/qtest-mimeapps.list").c_str());
  g_unlink((config + "/mimeapps.list").c_str());
  EXPECT_TRUE(until({"a-gone.desktop", "a-low.desktop"}));
  // The folders and the environment are shared with the other tests, so both are put back.
  g_unlink((system_config + "/mimeapps.list").c_str());
  g_unsetenv("XDG_CURRENT_DESKTOP");
}

TEST_F(MimeDatabase, TypingIsSafeFromManyThreads)
{
  std::vector<std::string> paths;
  // Odd files are empty and named ".png", so the name decides. Even ones have no extension and
  // must be opened, so the threads go through both ways of typing.
  for (int i = 0; i < 8; i++)
    paths.push_back(file("t" + std::to_string(i) + (i % 2 ? ".png" : ""), i % 2 ? "" : "text\n"));
  std::vector<GThread *> threads;
  // Shared by all threads. The database pointer and the paths are only read; failures is changed
  // atomically.
  struct Work {
    FolvanVfsMimeDatabase *db;
    std::vector<std::string> *paths;
    int failures = 0;
  } work{db_, &paths};
  // Four threads, 200 rounds and eight files make 6400 typings against one database.
  for (int t = 0; t < 4; t++)
    threads.push_back(g_thread_new(
        "typer",
        [](gpointer data) -> gpointer {
          auto *w = static_cast<Work *>(data);
          for (int round = 0; round < 200; round++)
            for (size_t i = 0; i < w->paths->size(); i++) {
              MimeInfoPtr info(folvan_vfs_mime_database_get_info_for_file(
                  w->db, (*w->paths)[i].c_str(), nullptr));
              const char *want = i % 2 ? "image/png" : "text/plain";
              // Mismatches are only counted here and reported by the main thread after the join.
              if (strcmp(folvan_vfs_mime_info_get_name(info.get()), want) != 0)
                g_atomic_int_inc(&w->failures);
              // The text is not looked at; the call makes the threads ask the shared infos for
              // their descriptions at the same time.
              folvan_vfs_mime_info_get_comment(info.get());
            }
          return nullptr;
        },
        &work));
  // work and paths live on this stack, so every thread must have ended before the function
  // returns. After the join, failures can be read without an atomic call.
  for (GThread *t : threads)
    g_thread_join(t);
  EXPECT_EQ(work.failures, 0);
}

} // namespace
