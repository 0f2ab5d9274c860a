// quintrel-vfs thumbnail as the rest of the desktop sees its results: the shared cache's
// names, keys and modes, checked with the desktop's own tools (identify, stat), staleness,
// failure markers, JPEG thumbnails with embedded previews and orientation, and fonts.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-jpeg.h"
#include "tests/support/quintrel-test.h"

namespace
{

using folvan::CharPtr;
namespace jpeg = qtest::jpeg;

// Runs the thumbnail verb on pictures, photos and fonts, then checks what it leaves in the cache
// below the test's home. The fixture makes the sources and works out, apart from the program under
// test, where each thumbnail must lie: the MD5 of the source's URI names the file, and the size or
// failure folder comes before it. The tests compare that path with the printed line, then read the
// stored keys, dimensions and modes with outside tools. Later tests change, move or delete a
// source and look at what became of its cached file.
const char *kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// GoogleTest builds a new fixture object for each test, so the member initialisers below run again
// every time and each test asks for its own picture folder.
class CliThumbnail : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // File types and the image library's format detection come from the system's MIME data.
    qtest::use_system_mime_data();
  }

  std::string dir = qtest::make_temp_dir("pics");
  std::string cache = qtest::home() + "/.cache/thumbnails";

  // Both words go in front of the arguments, so a test may pass options such as --size before the
  // file names.
  qtest::Result thumbnail(std::vector<std::string> args)
  {
    args.insert(args.begin(), {qtest::stage_bin("quintrel-vfs"), "thumbnail"});
    return qtest::run(args);
  }
  // The pixbuf has no alpha channel, so the last byte of the fill colour has no effect. A failed
  // save is recorded but the path is still returned, and the test then runs on without a proper
  // source.
  std::string png(const std::string &name, int w, int h)
  {
    GdkPixbuf *p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(p, 0x4080c0ff);
    std::string path = dir + "/" + name;
    EXPECT_TRUE(gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(p);
    return path;
  }
  // Needs an absolute path: g_filename_to_uri returns NULL for a relative one, and no string can
  // be built from that.
  static std::string uri_of(const std::string &file)
  {
    CharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    return uri.get();
  }
  // The hash covers the text of the URI, not the content of the file, so a rewritten file keeps
  // its thumbnail path while a renamed one gets another. Failure markers use the same name in a
  // different folder.
  std::string thumb_path(const std::string &file, const char *folder = "normal",
                         const char *ext = ".png")
  {
    CharPtr md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri_of(file).c_str(), -1));
    return cache + "/" + folder + "/" + md5.get() + ext;
  }
  // Strips every trailing newline so that output compares directly with plain values. A non-zero
  // status marks the test as failed but does not stop it.
  static std::string tool(std::vector<std::string> argv)
  {
    auto r = qtest::run(argv);
    EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }
  // Shifts the modification time relative to its present value, in whole seconds, so a test need
  // not sleep to make a file look changed. A failing assertion here leaves only this helper, not
  // the calling test.
  static void age(const std::string &file, int seconds)
  {
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    struct utimbuf t = {st.st_atime, st.st_mtime + seconds};
    ASSERT_EQ(utime(file.c_str(), &t), 0);
  }
};

// The -1 for a file that cannot be read by stat never equals a real mode, since those are masked
// to 07777.
int mode_of(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

TEST_F(CliThumbnail, NamesKeysAndModesFollowTheDesktopStandard)
{
  const char *names[] = {"with space.png",        "hash#1.png",
                         "semi;colon.png",        "[bracket].png",
                         "\xc3\xa9t\xc3\xa9.png", "all # ; [ \xc3\xa9.png"};
  std::vector<std::string> args, files;
  for (const char *n : names) {
    files.push_back(png(n, 300, 200));
    args.push_back(files.back());
  }
  auto r = thumbnail(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // The lines must come in the order of the arguments, and comparing the whole output also rules
  // out extra lines.
  std::string expected;
  for (const auto &f : files)
    expected += f + "\t" + thumb_path(f) + "\n";
  EXPECT_EQ(r.out, expected);

  for (const auto &f : files) {
    SCOPED_TRACE(f);
    std::string t = thumb_path(f);
    EXPECT_EQ(tool({"identify", "-format", "%[Thumb::URI] %[Thumb::MTime]", t}),
              uri_of(f) + " " + tool({"stat", "-c", "%Y", f}));
    // 300x200 is scaled to fit 128x128: the width becomes 128 and the height 200 * 128 / 300 =
    // 85.3, so 85.
    EXPECT_EQ(tool({"identify", "-format", "%w %h", t}), "128 85");
    EXPECT_EQ(mode_of(t), 0600);
  }
  EXPECT_EQ(mode_of(cache), 0700);
  EXPECT_EQ(mode_of(cache + "/normal"), 0700);
}

TEST_F(CliThumbnail, ValidThumbnailIsReusedAndAChangedFileGetsANewOne)
{
  std::string f = png("changing.png", 200, 200);
  ASSERT_EQ(thumbnail({f}).status, 0);
  std::string t = thumb_path(f);
  std::string first = tool({"identify", "-format", "%[Thumb::MTime]", t});
  struct stat before;
  ASSERT_EQ(stat(t.c_str(), &before), 0);

  // Nothing changed: the same file is handed out, not made again.
  auto r = thumbnail({f});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, f + "\t" + t + "\n");
  struct stat again;
  ASSERT_EQ(stat(t.c_str(), &again), 0);
  // A new file put in place of the old one would normally show another inode, even with identical
  // content.
  EXPECT_EQ(again.st_ino, before.st_ino);

  // touch makes it stale: regenerated, recording the new time.
  ASSERT_EQ(tool({"touch", "-d", "@" + std::to_string(std::stoll(first) + 10), f}), "");
  r = thumbnail({f});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, f + "\t" + t + "\n");
  EXPECT_EQ(tool({"identify", "-format", "%[Thumb::MTime]", t}), tool({"stat", "-c", "%Y", f}));
  // The line above would also pass if touch had done nothing. With a first time of 1000 the file
  // is now at 1010, and the thumbnail must have moved on with it.
  EXPECT_NE(tool({"identify", "-format", "%[Thumb::MTime]", t}), first);
}

TEST_F(CliThumbnail, CorruptImageLeavesAValidFailureMarker)
{
  std::string f = dir + "/corrupt.png";
  // The PNG signature is genuine, so the file looks like a PNG by name and by content, but nothing
  // after it can be decoded.
  qtest::write_file(f, std::string("\x89PNG\r\n\x1a\n", 8) + "garbage, not an image");
  auto r = thumbnail({f});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, f + "\tfailed\n");
  // The marker is itself a small PNG, 1x1, which carries the URI and time of the source that
  // failed. That time is what ties the failure to one state of the file.
  std::string marker = thumb_path(f, "fail/folvan-vfs");
  ASSERT_TRUE(qtest::exists(marker));
  EXPECT_EQ(tool({"identify", "-format", "%[Thumb::URI] %[Thumb::MTime] %w %h", marker}),
            uri_of(f) + " " + tool({"stat", "-c", "%Y", f}) + " 1 1");
  EXPECT_FALSE(qtest::exists(thumb_path(f)));

  // Not tried again while the file stays as it is; tried again once it changed.
  struct stat st;
  ASSERT_EQ(stat(marker.c_str(), &st), 0);
  EXPECT_EQ(thumbnail({f}).out, f + "\tfailed\n");
  struct stat st2;
  ASSERT_EQ(stat(marker.c_str(), &st2), 0);
  EXPECT_EQ(st2.st_ino, st.st_ino);
  age(f, 10);
  // Rewriting the file sets its time back to the present, which may be the very second the marker
  // recorded. The shift is therefore applied again afterwards, so that the times are sure to
  // differ.
  png("corrupt.png", 40, 40);
  age(f, 20);
  r = thumbnail({f});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, f + "\t" + thumb_path(f) + "\n");
}

// Every kind of thumbnail the factory makes is a PNG in the shared cache, with the standard
// keys, where the desktop's own lookup finds it (fault table: JPEG sources were stored as
// .jpeg, which nothing else reads).
TEST_F(CliThumbnail, EveryKindIsAPngWithTheStandardKeysThatTheDesktopFinds)
{
  const std::string preview = jpeg::encode(160, 120);
  struct {
    const char *name;
    // Empty also for the font, whose absolute name marks it as an existing file to be used where
    // it is.
    std::string bytes; /* empty: a PNG made by png() */
    const char *size;
    const char *folder;
    // NULL leaves the size unchecked, as for the font. The others follow from the source: 300x200
    // at large gives 256 by 170.7, rounded to 171, and orientation 6 swaps the sides, so 400x300
    // gives 96x128 instead of 128x96. An embedded 160x120 preview keeps its size although it is
    // wider than 128.
    const char *dims;
    const char *type;
  } rows[] = {
      {"picture.png", {}, "normal", "normal", "128 85", "image/png"},
      {"picture-large.png", {}, "large", "large", "256 171", "image/png"},
      /* no preview: the whole photo is decoded by the image thumbnailer */
      {"photo #1.jpg", jpeg::encode(640, 480), "normal", "normal", "128 96", "image/jpeg"},
      /* the camera's preview, decoded at its own small size */
      {"IMG_0001.JPG", jpeg::with_segments(jpeg::encode(1600, 1200), jpeg::exif_segment(1, preview)),
       "normal", "normal", "160 120", "image/jpeg"},
      /* the preview turned by the orientation */
      {"IMG_0002.JPG", jpeg::with_segments(jpeg::encode(1600, 1200), jpeg::exif_segment(6, preview)),
       "normal", "normal", "120 160", "image/jpeg"},
      {"IMG_0003.jpg", jpeg::with_segments(jpeg::encode(400, 300), jpeg::exif_segment(6, {})),
       "normal", "normal", "96 128", "image/jpeg"},
      {kDejaVu, {}, "normal", "normal", nullptr, "font/ttf"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    std::string f = row.name[0] == '/' ? std::string(row.name) : dir + "/" + row.name;
    if (row.name[0] != '/' && row.bytes.empty())
      png(row.name, 300, 200);
    else if (row.name[0] != '/')
      qtest::write_file(f, row.bytes);
    auto r = thumbnail({"--size", row.size, f});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string t = thumb_path(f, row.folder);
    EXPECT_EQ(r.out, f + "\t" + t + "\n");
    const std::string verbose = tool({"identify", "-verbose", t});
    EXPECT_NE(verbose.find("Format: PNG"), std::string::npos) << verbose;
    // Each key is looked for as text in the verbose listing. For Software only the presence of the
    // key counts, not its value.
    for (const std::string &key :
         {"Thumb::URI: " + uri_of(f), "Thumb::MTime: " + tool({"stat", "-c", "%Y", f}),
          "Thumb::Size: " + tool({"stat", "-c", "%s", f}),
          std::string("Thumb::Mimetype: ") + row.type, std::string("Software: ")})
      EXPECT_NE(verbose.find(key), std::string::npos) << key;
    if (row.dims != nullptr) {
      EXPECT_EQ(tool({"identify", "-format", "%w %h", t}), row.dims);
    }
    EXPECT_EQ(mode_of(t), 0600);
    const std::string gio = tool({"gio", "info", "-a", "thumbnail::path", f});
    // The leading newline and indent make the attribute match as a whole line, and tool() has
    // already removed the final newline, so it must be the last one printed.
    EXPECT_TRUE(g_str_has_suffix(gio.c_str(), ("\n  thumbnail::path: " + t).c_str())) << gio;
  }
}

TEST_F(CliThumbnail, JpegThumbnailsOfOlderVersionsAreStillRead)
{
  std::string f = dir + "/old.jpg";
  qtest::write_file(f, jpeg::encode(640, 480));
  // The segment records the URI, size and time of the source as it is now, so the source has to be
  // written first. These values are what lets the old thumbnail count as valid.
  const std::string old = jpeg::with_segments(
      jpeg::encode(128, 96), jpeg::source_segment(uri_of(f), tool({"stat", "-c", "%s", f}),
                                                  tool({"stat", "-c", "%Y", f})));
  const std::string t = thumb_path(f, "normal", ".jpeg");
  qtest::write_file(t, old, 0600);
  auto r = thumbnail({f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, f + "\t" + t + "\n"); /* valid: taken as it is */
  // Reusing the old file must not leave a PNG beside it.
  EXPECT_FALSE(qtest::exists(thumb_path(f)));
  // Once the file changes, the new thumbnail is a PNG.
  age(f, 10);
  r = thumbnail({f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, f + "\t" + thumb_path(f) + "\n");
}

TEST_F(CliThumbnail, ShellSyntaxInANameReachesTheBuiltInThumbnailerAsText)
{
  // The built-in image thumbnailer is started without a shell: nothing in the name runs.
  std::string f = png("$(touch PWNED) it's;`touch BQ`.png", 300, 200);
  auto r = thumbnail({f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, f + "\t" + thumb_path(f) + "\n");
  // With -regard-warnings identify also fails on mere warnings, which tool() then reports.
  EXPECT_EQ(tool({"identify", "-regard-warnings", "-format", "%w %h", thumb_path(f)}), "128 85");
  // A relative touch would leave its file in the working folder of whichever process ran it, so
  // both this process's folder and that of the pictures are searched.
  CharPtr cwd(g_get_current_dir());
  for (const std::string &folder : {dir, std::string(cwd.get())})
    for (const char *planted : {"/PWNED", "/BQ"})
      EXPECT_FALSE(qtest::exists(folder + planted)) << folder + planted;
}

TEST_F(CliThumbnail, FontsTypedByTheirCanonicalTypeGetThumbnailsAndAFakeFontFails)
{
  // .ttf is font/ttf here, which the table lists under its alias application/x-font-ttf.
  std::string fake = dir + "/fake.ttf";
  qtest::write_file(fake, "this is text, not a font");
  // One bad file makes the status 1 for the whole run, yet both fonts before it are still done and
  // printed.
  auto r = thumbnail({kDejaVu, kDejaVuBold, fake});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, std::string(kDejaVu) + "\t" + thumb_path(kDejaVu) + "\n" + kDejaVuBold + "\t" +
                       thumb_path(kDejaVuBold) + "\n" + fake + "\tfailed\n");
  EXPECT_NE(r.err.find("Could not open the input file"), std::string::npos) << r.err;
  for (const char *font : {kDejaVu, kDejaVuBold}) {
    std::string t = thumb_path(font);
    EXPECT_EQ(tool({"identify", "-format", "%[Thumb::URI]", t}), uri_of(font));
    GdkPixbuf *p = gdk_pixbuf_new_from_file(t.c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    // Only the upper bound is checked, because the exact size depends on how the sample text is
    // drawn.
    EXPECT_LE(gdk_pixbuf_get_width(p), 128);
    EXPECT_LE(gdk_pixbuf_get_height(p), 128);
    g_object_unref(p);
  }
  EXPECT_TRUE(qtest::exists(thumb_path(fake, "fail/folvan-vfs")));
}

TEST_F(CliThumbnail, SizesChooseTheirFoldersAndBadArgumentsAreUsageErrors)
{
  // Larger than 512 on both sides, so every size below has to shrink it, and at 4:3 the heights
  // come out whole: 128 * 3 / 4 = 96.
  std::string f = png("big.png", 1200, 900);
  const struct {
    const char *size;
    const char *folder;
    const char *dims;
  } cases[] = {{"normal", "normal", "128 96"},
               {"large", "large", "256 192"},
               {"larger", "larger", "512 384"}};
  for (const auto &c : cases) {
    auto r = thumbnail({"--size", c.size, f});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, f + "\t" + thumb_path(f, c.folder) + "\n");
    EXPECT_EQ(tool({"identify", "-format", "%w %h", thumb_path(f, c.folder)}), c.dims);
  }
  EXPECT_EQ(thumbnail({"--size", "huge", f}).status, 2);
  EXPECT_EQ(thumbnail({}).status, 2);
  // A missing file gets no line in the output, unlike a corrupt one, which is listed as failed. It
  // is reported on the error stream only, and the good file after it is still handled.
  auto r = thumbnail({dir + "/missing.png", f});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, f + "\t" + thumb_path(f) + "\n");
  EXPECT_NE(r.err.find("missing.png: No such file or directory"), std::string::npos) << r.err;
}

TEST_F(CliThumbnail, MovingAFileThroughTheVfsRemovesTheThumbnailsOfItsOldName)
{
  std::string from = png("before.png", 64, 64);
  ASSERT_EQ(thumbnail({from}).status, 0);
  ASSERT_TRUE(qtest::exists(thumb_path(from)));
  std::string to = dir + "/after.png";
  // The move has to go through the program: the cache is keyed by URI, so a rename made elsewhere
  // would leave the old entry behind.
  auto r = qtest::run({qtest::stage_bin("quintrel-vfs"), "move", from, to});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(qtest::exists(thumb_path(from)));
  r = thumbnail({to});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, to + "\t" + thumb_path(to) + "\n");
}

TEST_F(CliThumbnail, DeletingAFileThroughTheVfsRemovesItsThumbnails)
{
  std::string gone = png("gone.png", 64, 64), kept = png("kept.png", 64, 64);
  ASSERT_EQ(thumbnail({gone, kept}).status, 0);
  // A second size puts another entry in a different folder, so the deletion must clean more than
  // the default one. The file that is kept shows that other entries are left alone.
  ASSERT_EQ(thumbnail({"--size", "large", gone}).status, 0);
  ASSERT_TRUE(qtest::exists(thumb_path(gone)));
  ASSERT_TRUE(qtest::exists(thumb_path(gone, "large")));
  auto r = qtest::run({qtest::stage_bin("quintrel-vfs"), "delete", gone});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(qtest::exists(thumb_path(gone)));
  EXPECT_FALSE(qtest::exists(thumb_path(gone, "large")));
  EXPECT_TRUE(qtest::exists(thumb_path(kept)));
}

} // namespace
