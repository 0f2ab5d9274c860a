// The built-in property pages through the provider, as the properties dialog gets them: which
// files get which page, the launcher page's edits (valid for desktop-file-validate, only the
// edited key changed, translations kept, mode kept, read-only files left alone, a full disk
// leaving the old launcher whole) and the image page against identify.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-property-page-provider.h"
#include "folvanx/folvanx-property-page.h"
#include "folvanx/folvanx-provider-factory.h"
#include "gui/model/folvan-file.h"
#include "plugins/apr/folvan-apr-provider.h"
#include "tests/gui/dialogs/properties-test-util.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test-namespace.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs.h"

using folvan::CharPtr;
using qtest::spin_until;

namespace
{

// Only GenericName carries a translation, and the hand-written remark stands between the keys, so
// a save that dropped remarks, reordered keys or wrote to the wrong language shows up as an extra
// line in changed_lines.
constexpr const char *kLauncher = "[Desktop Entry]\n"
                                  "# edited by hand\n"
                                  "Type=Application\n"
                                  "Name=Fixture\n"
                                  "GenericName=Viewer\n"
                                  "GenericName[de]=Betrachter\n"
                                  "Comment=Shows things\n"
                                  "Exec=true %f\n"
                                  "Icon=qtest-app\n"
                                  "Terminal=false\n";

/* The page's widgets of type in the order of their table rows. */
std::vector<GtkWidget *> widgets_of(GtkWidget *page, GType type)
{
  std::vector<std::pair<guint, GtkWidget *>> found;
  // A std::function and not an auto lambda, because walk calls itself.
  std::function<void(GtkWidget *)> walk = [&](GtkWidget *w) {
    // Only direct children of a table count. A widget packed deeper inside a cell is passed over,
    // but the walk still goes down into it.
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && GTK_IS_TABLE(gtk_widget_get_parent(w))) {
      guint top = 0;
      // The row is a child property: it belongs to the link between table and widget, so the
      // parent has to be asked for it.
      gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(w)), w, "top-attach", &top, NULL);
      found.emplace_back(top, w);
    }
    if (GTK_IS_CONTAINER(w)) {
      // The list is newly allocated but its widgets are borrowed, hence g_list_free without an
      // unref.
      GList *children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList *l = children; l != nullptr; l = l->next)
        walk(GTK_WIDGET(l->data));
      g_list_free(children);
    }
  };
  walk(page);
  // Pairs sort by row first and by pointer second, so two widgets of one row come out in arbitrary
  // order. Callers that expect two per row must tell them apart themselves, as the image test
  // does.
  std::sort(found.begin(), found.end());
  std::vector<GtkWidget *> result;
  for (auto &f : found)
    result.push_back(f.second);
  return result;
}

/* The lines of a file that differ from before, as "-old" and "+new". */
std::vector<std::string> changed_lines(const std::string &before, const std::string &after)
{
  // The two paths follow the -c text and become $0 and $1, so they need no quoting. grep drops
  // headers such as "8c8" and keeps the lines marked "< " or "> ". diff exits with 1 when files
  // differ, so the status is not looked at.
  qtest::Result d = qtest::run({"sh", "-c", "diff \"$0\" \"$1\" | grep '^[<>]'",
                                before, after});
  return qtest::split_lines(d.out);
}

// Fixture that gives each test a running VFS layer and a directory of its own. A test writes a
// file, gets its page through show_page, finds the page's widgets by row with widgets_of, edits
// them through save_entry and then reads the file back from disk.
class PropertyPages : public testing::Test
{
protected:
  // GTK and the built-in provider are set up once for the whole suite; pages_for later reaches the
  // provider through the factory and not by calling it directly.
  static void SetUpTestSuite()
  {
    qtest::use_system_mime_data();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    ptest::use_test_theme();
    folvan_apr_register_builtin();
  }
  void SetUp() override
  {
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("pages");
  }
  void TearDown() override
  {
    // The window goes first and takes its page along. The loop then runs briefly, so that work the
    // page left queued is handled while the VFS layer still exists.
    if (window_ != nullptr)
      gtk_widget_destroy(window_);
    qtest::spin_for(20);
    folvan_vfs_shutdown();
  }

  /* The pages the providers give for the files (new references held by the test). */
  std::vector<GtkWidget *> pages_for(const std::vector<std::string> &names)
  {
    // The list owns one reference for each file, dropped by g_list_free_full at the end.
    GList *files = nullptr;
    for (const auto &name : names) {
      folvan::PathPtr path(folvan_vfs_path_new(name.c_str(), nullptr));
      FolvanFile *file = folvan_file_get_for_path(path.get(), nullptr);
      // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function
      // cannot do.
      EXPECT_NE(file, nullptr) << name;
      files = g_list_append(files, file);
    }
    FolvanxProviderFactory *factory = folvanx_provider_factory_get_default();
    GList *providers =
        folvanx_provider_factory_list_providers(factory, FOLVANX_TYPE_PROPERTY_PAGE_PROVIDER);
    std::vector<GtkWidget *> pages;
    for (GList *l = providers; l != nullptr; l = l->next) {
      GList *got = folvanx_property_page_provider_get_pages(FOLVANX_PROPERTY_PAGE_PROVIDER(l->data), files);
      // A new widget has a floating reference; ref_sink turns it into a real one owned by the
      // test. The caller must drop it, either after packing the page as show_page does or after
      // destroying it.
      for (GList *p = got; p != nullptr; p = p->next)
        pages.push_back(GTK_WIDGET(g_object_ref_sink(p->data)));
      g_list_free(got);
    }
    g_list_free_full(providers, g_object_unref);
    g_object_unref(factory);
    g_list_free_full(files, g_object_unref);
    return pages;
  }

  /* The one page for name, shown in a window of its own. */
  GtkWidget *show_page(const std::string &name)
  {
    // EXPECT records a wrong count but goes on, so the empty case returns null and callers check
    // for it.
    std::vector<GtkWidget *> pages = pages_for({name});
    EXPECT_EQ(pages.size(), 1u) << name;
    if (pages.empty())
      return nullptr;
    // A second call in one test replaces the first window. Widget pointers taken from the earlier
    // page are dead after that and have to be fetched again.
    if (window_ != nullptr)
      gtk_widget_destroy(window_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 420, 260);
    // The container takes its own reference, so the test's can be dropped next. The returned
    // pointer is then borrowed and good only until window_ is destroyed.
    gtk_container_add(GTK_CONTAINER(window_), pages[0]);
    g_object_unref(pages[0]);
    gtk_widget_show_all(window_);
    spin_until([&] { return GTK_WIDGET_MAPPED(window_); });
    qtest::spin_for(30);
    return pages[0];
  }

  // Setting the text is not enough to save; activating the entry stands for pressing Enter. Tests
  // read the file right afterwards without running the main loop, so they rely on the save being
  // finished when this returns.
  static void save_entry(GtkWidget *entry, const char *text)
  {
    gtk_entry_set_text(GTK_ENTRY(entry), text);
    gtk_widget_activate(entry);
  }

  std::string dir_;
  // Null while no page is shown. A test that destroys the window itself must reset this, or
  // TearDown would destroy it twice.
  GtkWidget *window_ = nullptr;
};

} // namespace

TEST_F(PropertyPages, LaunchersAndImagesGetPagesAndNothingElseDoes)
{
  qtest::write_file(dir_ + "/app.desktop", kLauncher);
  ptest::save_png(dir_ + "/pic.png", 4, 4, 0xff0000ff);
  qtest::write_file(dir_ + "/notes.txt", "text\n");
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> labels;
  } cases[] = {
      {{dir_ + "/app.desktop"}, {"Launcher"}},
      {{dir_ + "/pic.png"}, {"Image"}},
      {{dir_ + "/notes.txt"}, {}},
      {{dir_ + "/app.desktop", dir_ + "/pic.png"}, {}}, /* several files: no page */
  };
  // The label lists are compared whole, so a second page for the launcher fails just as a missing
  // one does.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.files[0]);
    std::vector<std::string> labels;
    for (GtkWidget *page : pages_for(c.files)) {
      labels.push_back(folvanx_property_page_get_label(FOLVANX_PROPERTY_PAGE(page)));
      // These pages never enter a window, so nothing else disposes of them: destroy takes the
      // widget apart and the unref drops the reference pages_for took.
      gtk_widget_destroy(page);
      g_object_unref(page);
    }
    EXPECT_EQ(labels, c.labels);
  }
}

/* Edits keep the launcher valid and change exactly the edited key; the description goes into
 * the translation of the user's language when there is one. */
TEST_F(PropertyPages, LauncherEditsChangeOnlyTheirKeys)
{
  // The second file is an untouched copy that the edited launcher is compared with.
  const std::string launcher = dir_ + "/app.desktop", before = dir_ + "/before.desktop";
  // The executable bits make the later mode check mean something: a replacement file created with
  // plain default permissions would lose them.
  qtest::write_file(launcher, kLauncher, 0755);
  qtest::write_file(before, kLauncher);
  struct stat st_before;
  ASSERT_EQ(stat(launcher.c_str(), &st_before), 0);
  GtkWidget *page = show_page(launcher);
  ASSERT_NE(page, nullptr);
  std::vector<GtkWidget *> entries = widgets_of(page, GTK_TYPE_ENTRY);
  // Hidden entries are counted too, since widgets_of does not look at visibility. That keeps the
  // indices the same for applications and links.
  ASSERT_EQ(entries.size(), 4u); /* description, command, URL, comment */
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[0])), "Viewer");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[1])), "true %f");
  EXPECT_TRUE(gtk_widget_get_visible(entries[1]));
  EXPECT_FALSE(gtk_widget_get_visible(entries[2])) << "no URL for an application";
  ptest::screenshot(window_, "property-page-launcher");

  save_entry(entries[1], "true --new %F");
  EXPECT_EQ(changed_lines(before, launcher),
            (std::vector<std::string>{"< Exec=true %f", "> Exec=true --new %F"}));
  qtest::Result valid = qtest::run({"desktop-file-validate", launcher});
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  struct stat st_after;
  ASSERT_EQ(stat(launcher.c_str(), &st_after), 0);
  // The mask keeps the permission, setuid, setgid and sticky bits and leaves out the file type.
  EXPECT_EQ(st_after.st_mode & 07777, 0755u) << "the launcher kept its mode";
  // Writing in place would keep the inode number. Old and new file exist side by side until the
  // rename, so their numbers have to differ.
  EXPECT_NE(st_after.st_ino, st_before.st_ino) << "written beside it and renamed over it";
  // ls -A also lists dot files, so a hidden temporary file would be found as well.
  std::vector<std::string> leftovers = qtest::split_lines(
      qtest::run({"sh", "-c", "ls -A '" + dir_ + "' | grep -v -e '^app.desktop$' -e '^before.desktop$'"}).out);
  // gtest evaluates the streamed text only on failure, so leftovers[0] is not touched when the
  // list is empty.
  EXPECT_TRUE(leftovers.empty()) << leftovers[0];

  /* the toggle writes a boolean; the reload it causes keeps the typed texts */
  std::vector<GtkWidget *> checks = widgets_of(page, GTK_TYPE_CHECK_BUTTON);
  ASSERT_EQ(checks.size(), 2u);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checks[1]), TRUE);
  EXPECT_NE(qtest::read_file(launcher).find("Terminal=true\n"), std::string::npos);
  // Gives the reload time to happen; without the wait the next check could pass before the page
  // had read the file again.
  qtest::spin_for(200);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[1])), "true --new %F");

  /* German for Germany, German, C: the German translation takes the new description */
  g_setenv("LANGUAGE", "de_DE:de", TRUE);
  // The copy is brought up to date first, otherwise the earlier Exec and Terminal edits would
  // appear in the next comparison too.
  qtest::write_file(before, qtest::read_file(launcher));
  // The launcher has no GenericName[de_DE], so the search goes on to de, which it has. The plain
  // GenericName=Viewer must stay out of the difference.
  save_entry(entries[0], "Anzeige");
  // The variable belongs to the whole process, so it is cleared before later checks and tests run.
  g_unsetenv("LANGUAGE");
  EXPECT_EQ(changed_lines(before, launcher),
            (std::vector<std::string>{"< GenericName[de]=Betrachter", "> GenericName[de]=Anzeige"}));
  EXPECT_EQ(qtest::run({"desktop-file-validate", launcher}).status, 0);
}

TEST_F(PropertyPages, LauncherWithoutTypeIsAnApplicationAndReadOnlyOnesStayUnchanged)
{
  const std::string launcher = dir_ + "/plain.desktop";
  qtest::write_file(launcher, "[Desktop Entry]\nName=Plain\nExec=true\n", 0444);
  GtkWidget *page = show_page(launcher);
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(folvanx_property_page_get_label(FOLVANX_PROPERTY_PAGE(page)), "Launcher");
  std::vector<GtkWidget *> entries = widgets_of(page, GTK_TYPE_ENTRY);
  std::vector<GtkWidget *> checks = widgets_of(page, GTK_TYPE_CHECK_BUTTON);
  ASSERT_EQ(entries.size(), 4u);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_TRUE(gtk_widget_get_visible(entries[1]));
  EXPECT_TRUE(gtk_widget_get_visible(checks[0]) && gtk_widget_get_visible(checks[1]));
  /* root may write a file of mode 0444: an immutable one is read-only for root too */
  bool immutable = false;
  if (geteuid() == 0) {
    // Setting the flag needs support from the file system and the right privilege. Without it root
    // could write the file and the test would prove nothing.
    if (qtest::run({"chattr", "+i", launcher}).status != 0)
      GTEST_SKIP() << "no immutable flag on this file system, and root writes read-only files";
    immutable = true;
    page = show_page(launcher); /* the page tests access when it loads */
    ASSERT_NE(page, nullptr);
  }
  // For root the page was built anew, so the widgets found above went away with the old window.
  entries = widgets_of(page, GTK_TYPE_ENTRY);
  checks = widgets_of(page, GTK_TYPE_CHECK_BUTTON);
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(entries[1])));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(checks[0]));
  // gtk_entry_set_text works on a non-editable entry too, so this tries a save past the locked
  // interface and the file itself must stay unchanged.
  save_entry(entries[1], "false");
  qtest::spin_for(50);
  // An immutable file cannot be deleted either, so the flag has to go before the directory can be
  // cleaned up.
  if (immutable)
    qtest::run({"chattr", "-i", launcher});
  EXPECT_EQ(qtest::read_file(launcher), "[Desktop Entry]\nName=Plain\nExec=true\n");
}

TEST_F(PropertyPages, LinkShowsItsUrl)
{
  const std::string link = dir_ + "/site.desktop";
  qtest::write_file(link, "[Desktop Entry]\nType=Link\nName=Site\nURL=http://example.invalid/\n");
  GtkWidget *page = show_page(link);
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(folvanx_property_page_get_label(FOLVANX_PROPERTY_PAGE(page)), "Link");
  std::vector<GtkWidget *> entries = widgets_of(page, GTK_TYPE_ENTRY);
  ASSERT_EQ(entries.size(), 4u);
  // The reverse of an application: the command row is hidden and the URL row shown, with all four
  // entries still present.
  EXPECT_FALSE(gtk_widget_get_visible(entries[1]));
  EXPECT_TRUE(gtk_widget_get_visible(entries[2]));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[2])), "http://example.invalid/");
  ptest::screenshot(window_, "property-page-link");
}

/* On a full file system the new contents cannot be written: the save fails with an error
 * dialog and the launcher keeps every byte it had. */
TEST_F(PropertyPages, FullDiskLeavesTheOldLauncherWhole)
{
  std::string reason;
  // Only kInside goes on to the mount below. kRan returns at once, and the skip macro returns as
  // well, so no case falls through.
  switch (qtest::in_private_mount_namespace(&reason)) {
  case qtest::MountNamespace::kRan:
    return;
  case qtest::MountNamespace::kUnavailable:
    GTEST_SKIP() << reason;
  case qtest::MountNamespace::kInside:
    break;
  }
  const std::string disk = dir_ + "/disk";
  ASSERT_EQ(g_mkdir(disk.c_str(), 0755), 0);
  // The small size lets the filler use up the disk quickly, while the launcher of a few hundred
  // bytes fits before that.
  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0) << g_strerror(errno);
  const std::string launcher = disk + "/app.desktop";
  qtest::write_file(launcher, kLauncher, 0755);
  // The page loads while there is still room; just the save has to meet the full disk.
  GtkWidget *page = show_page(launcher);
  ASSERT_NE(page, nullptr);
  /* fill what is left */
  qtest::run({"sh", "-c", "cat /dev/zero > '" + disk + "/filler'"});
  std::vector<GtkWidget *> entries = widgets_of(page, GTK_TYPE_ENTRY);
  // Set up before the save, because the error dialog opens and has to be answered while save_entry
  // is still running.
  ptest::Answerer answer(ptest::respond(GTK_RESPONSE_CLOSE), window_);
  // Entry 3 is the comment. Its 20000 characters make the new contents far larger than the old, so
  // they cannot fit on the filled disk.
  save_entry(entries[3], std::string(20000, 'c').c_str());
  EXPECT_TRUE(answer.seen) << "a failed save must say so";
  EXPECT_NE(answer.text.find("Failed to save \"" + launcher + "\"."), std::string::npos) << answer.text;
  EXPECT_EQ(qtest::read_file(launcher), kLauncher);
  qtest::Result left = qtest::run({"sh", "-c", "ls -A '" + disk + "'"});
  // ls sorts by name and -A includes dot files, so this exact text rules out any third file.
  EXPECT_EQ(left.out, "app.desktop\nfiller\n") << "the temporary file was removed";
  // The page is taken down before its disk disappears.
  gtk_widget_destroy(window_);
  window_ = nullptr;
  // A lazy unmount succeeds even if something still holds a file on the disk open.
  umount2(disk.c_str(), MNT_DETACH);
}

/* The image page against identify on each format; a truncated file gets an error text. */
TEST_F(PropertyPages, ImagePageAgreesWithIdentify)
{
  struct Case {
    const char *name, *make, *format;
  } cases[] = {
      {"photo.png", "convert -size 640x480 xc:red photo.png", "PNG"},
      {"photo.jpg", "convert -size 300x200 xc:blue photo.jpg", "JPEG"},
      {"anim.gif", "convert -size 50x40 xc:green anim.gif", "GIF"},
      {"shape.svg",
       "printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">"
       "<rect width=\"120\" height=\"80\" fill=\"orange\"/></svg>' > shape.svg",
       "SVG"},
      {"cut.png", "convert -size 400x300 plasma:fractal full.png && head -c 3000 full.png > cut.png",
       nullptr},
  };
  // A null format marks the damaged file. Its first 3000 bytes still hold the PNG header with the
  // dimensions, so the fault shows only when the image data is decoded.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The commands use bare file names, so they run with dir_ as the working directory.
    ASSERT_EQ(qtest::run({"sh", "-c", c.make}, {}, {}, dir_).status, 0) << c.make;
    const std::string file = dir_ + "/" + c.name;
    GtkWidget *page = show_page(file);
    ASSERT_NE(page, nullptr);
    std::vector<GtkWidget *> labels = widgets_of(page, GTK_TYPE_LABEL);
    ASSERT_EQ(labels.size(), 4u); /* two captions, two values, row by row */
    /* in each row the selectable label is the value */
    GtkWidget *type = gtk_label_get_selectable(GTK_LABEL(labels[0])) ? labels[0] : labels[1];
    // Caption and value share a row, and widgets_of leaves their order open, so being selectable
    // decides which is which.
    GtkWidget *size = gtk_label_get_selectable(GTK_LABEL(labels[2])) ? labels[2] : labels[3];
    /* the decode check runs on its own thread; let it answer */
    qtest::spin_for(300);
    qtest::Result id = qtest::run({"identify", "-format", "%w %h", file});
    if (c.format != nullptr) {
      ASSERT_EQ(id.status, 0) << id.err;
      int w = 0, h = 0;
      // Both numbers must be read. For photo.png "640 480" gives 640 and 480, and the page has to
      // say "640x480 pixels".
      ASSERT_EQ(sscanf(id.out.c_str(), "%d %d", &w, &h), 2);
      EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(size))),
                std::to_string(w) + "x" + std::to_string(h) + " pixels");
      const std::string type_text = gtk_label_get_text(GTK_LABEL(type));
      // The comparison ignores the case in which the page writes the format's name.
      CharPtr upper(g_ascii_strup(type_text.c_str(), -1));
      EXPECT_TRUE(g_str_has_prefix(upper.get(), c.format)) << type_text;
      EXPECT_NE(type_text.find(" ("), std::string::npos) << "the format's description follows";
      std::string shot = std::string("property-page-image-") + c.format;
      ptest::screenshot(window_, shot);
    } else {
      /* identify finds it damaged too; the page says why and shows no dimensions */
      const std::string text = gtk_label_get_text(GTK_LABEL(size));
      // The value label has to hold some text, but not a size: the header alone would have been
      // enough to show one.
      EXPECT_EQ(text.find(" pixels"), std::string::npos) << text;
      EXPECT_FALSE(text.empty());
      ptest::screenshot(window_, "property-page-image-truncated");
    }
  }
}
