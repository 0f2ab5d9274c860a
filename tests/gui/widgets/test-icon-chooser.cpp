// The icon chooser on a small icon theme the test writes: contexts and the combo box, names
// selected across contexts, the OK button following the choice, image files; and the
// thumbnail preview's cache, which must notice an image that changed since its thumbnail.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <utime.h>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "widgets/qel-icon-chooser-dialog.h"
#include "widgets/qel-icon-chooser-model.h"
#include "widgets/qel-icon-view.h"
#include "widgets/qel-thumbnail-preview.h"

using folvan::CharPtr;

namespace
{

// The dialog tests share a theme written to disk once and get a new dialog each, which they drive
// through the combo box, the setter, the file chooser and keys, then check by what the view lists
// and whether OK is sensitive. The file chooser and the key events work through the main loop, so
// their results are awaited and not read at once. The thumbnail test stands apart from the
// fixture, does its own setup and compares files on disk. The PNG helper here serves both the
// theme and the images under test, with colours given as 0xRRGGBBAA.
void save_png(const std::string &path, int width, int height, guint32 rgba)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, NULL)) << path;
  g_object_unref(pixbuf);
}

/* A theme "qtest" with one icon per listed context and one in a folder without context. */
void write_theme()
{
  const std::string root = qtest::home() + "/.local/share/icons/qtest";
  struct Dir {
    // A null context leaves the Context line out of that folder's section, which is how the orphan
    // icon comes about.
    const char *name, *context, *icon;
  } dirs[] = {
      {"actions", "Actions", "document-new"},
      {"devices", "Devices", "drive-harddisk"},
      {"emblems", "Emblems", "emblem-favorite"},
      {"misc", nullptr, "orphan-icon"},
  };
  // The folder list belongs to the first section, so it is finished before the folders get their
  // own sections. It comes out as 48/actions,48/devices,48/emblems,48/misc, with a closing comma.
  std::string index = "[Icon Theme]\nName=qtest\nDirectories=";
  for (const Dir &d : dirs)
    index += std::string("48/") + d.name + ",";
  index += "\n";
  for (const Dir &d : dirs) {
    // The section name must equal the entry in Directories, or the folder's settings are not
    // found. For devices this gives [48/devices] with Size=48, Type=Fixed and Context=Devices.
    index += std::string("[48/") + d.name + "]\nSize=48\nType=Fixed\n";
    if (d.context != nullptr)
      index += std::string("Context=") + d.context + "\n";
    const std::string folder = root + "/48/" + d.name;
    // Saving a pixbuf does not create folders, so the path has to exist first.
    g_mkdir_with_parents(folder.c_str(), 0755);
    save_png(folder + "/" + d.icon + ".png", 48, 48, 0x3060c0ff);
  }
  qtest::write_file(root + "/index.theme", index);
}

class IconChooser : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    qtest::use_system_mime_data();
    // The theme is on disk before the toolkit starts and before the setting below names it, so no
    // lookup can find it half written.
    write_theme();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", "qtest", NULL);
  }

  void SetUp() override
  {
    dialog = QEL_ICON_CHOOSER_DIALOG(qel_icon_chooser_dialog_new(
        "Icon", nullptr, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OK, GTK_RESPONSE_OK,
        NULL));
    gtk_widget_show(GTK_WIDGET(dialog));
    qtest::spin_until([&] { return GTK_WIDGET_MAPPED(dialog); });
  }
  void TearDown() override { gtk_widget_destroy(GTK_WIDGET(dialog)); }

  GtkComboBox *combo() { return GTK_COMBO_BOX(qel_icon_chooser_dialog_get_combo(dialog)); }
  GtkTreeModel *shown()
  {
    // Asks the view each time, so the tests count and search the rows the view really has,
    // whatever model it holds at that moment.
    return qel_icon_view_get_model(QEL_ICON_VIEW(qel_icon_chooser_dialog_get_icon_view(dialog)));
  }
  bool shows(const char *name)
  {
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_get_iter_first(shown(), &iter); ok;
         ok = gtk_tree_model_iter_next(shown(), &iter)) {
      // gtk_tree_model_get hands out a newly allocated string, so each row gets its own holder.
      // g_strcmp0 below accepts a row whose name is null.
      CharPtr icon;
      gtk_tree_model_get(shown(), &iter, QEL_ICON_CHOOSER_MODEL_COLUMN_ICON_NAME, icon.out(), -1);
      if (g_strcmp0(icon.get(), name) == 0)
        return true;
    }
    return false;
  }
  bool ok_sensitive()
  {
    // The button is found by its response id, as the test has no pointer to it. Without an OK
    // button the result is false. The flag read is the button's own and leaves out the state of
    // its parents.
    GtkWidget *area = GTK_DIALOG(dialog)->action_area;
    GList *buttons = gtk_container_get_children(GTK_CONTAINER(area));
    bool sensitive = false;
    for (GList *lp = buttons; lp != nullptr; lp = lp->next)
      if (gtk_dialog_get_response_for_widget(GTK_DIALOG(dialog), GTK_WIDGET(lp->data)) ==
          GTK_RESPONSE_OK)
        sensitive = GTK_WIDGET_SENSITIVE(lp->data);
    // Only the list belongs to the caller; the buttons stay with the dialog.
    g_list_free(buttons);
    return sensitive;
  }

  QelIconChooserDialog *dialog = nullptr;
};

} // namespace

TEST_F(IconChooser, ContextsFilterTheIconsAndAllShowsEvery)
{
  /* the dialog starts at "Application Icons", of which the theme has none */
  EXPECT_EQ(gtk_combo_box_get_active(combo()), QEL_ICON_CHOOSER_CONTEXT_APPLICATIONS);
  EXPECT_EQ(gtk_tree_model_iter_n_children(shown(), nullptr), 0);
  EXPECT_FALSE(ok_sensitive());

  gtk_combo_box_set_active(combo(), QEL_ICON_CHOOSER_CONTEXT_OTHER);
  // An icon whose folder names no context has to appear here, and icons with another context must
  // not.
  EXPECT_TRUE(shows("orphan-icon"));
  EXPECT_FALSE(shows("document-new"));
  EXPECT_FALSE(shows("drive-harddisk"));

  gtk_combo_box_set_active(combo(), QEL_ICON_CHOOSER_COMBO_ALL);
  for (const char *name : {"document-new", "drive-harddisk", "emblem-favorite", "orphan-icon"})
    EXPECT_TRUE(shows(name)) << name;
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(qel_icon_chooser_dialog_get_icon_view(dialog)));
  // Showing all icons still uses the icon view; only the entry for image files swaps it for the
  // file chooser.
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(qel_icon_chooser_dialog_get_file_chooser(dialog)));

  /* rows are in name order, and a name without a display name shows the name itself */
  GtkTreeIter iter;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(shown(), &iter));
  CharPtr first, display;
  gtk_tree_model_get(shown(), &iter, QEL_ICON_CHOOSER_MODEL_COLUMN_ICON_NAME, first.out(),
                     QEL_ICON_CHOOSER_MODEL_COLUMN_DISPLAY_NAME, display.out(), -1);
  // Among the theme's names this one leads, as "do" sorts before "dr", and the others start with e
  // and o.
  EXPECT_STREQ(first.get(), "document-new");
  EXPECT_STREQ(display.get(), "document-new");
}

TEST_F(IconChooser, NameFromAnotherContextSwitchesTheComboAndEnablesOk)
{
  // Starts in a context that does not list the drive icon, so the call below can only succeed by
  // moving the combo box.
  gtk_combo_box_set_active(combo(), QEL_ICON_CHOOSER_CONTEXT_ACTIONS);
  ASSERT_TRUE(qel_icon_chooser_dialog_set_icon(dialog, "drive-harddisk"));
  EXPECT_EQ(gtk_combo_box_get_active(combo()), QEL_ICON_CHOOSER_CONTEXT_DEVICES);
  CharPtr icon(qel_icon_chooser_dialog_get_icon(dialog));
  EXPECT_STREQ(icon.get(), "drive-harddisk");
  EXPECT_TRUE(ok_sensitive());

  EXPECT_FALSE(qel_icon_chooser_dialog_set_icon(dialog, "no-such-icon"));
  /* the failed lookup keeps the choice */
  icon.reset(qel_icon_chooser_dialog_get_icon(dialog));
  EXPECT_STREQ(icon.get(), "drive-harddisk");
}

TEST_F(IconChooser, ImageFilesAcceptOnlyImages)
{
  const std::string folder = qtest::make_temp_dir("images");
  const std::string png = folder + "/blue.png", text = folder + "/notes.txt";
  save_png(png, 16, 16, 0x0000ffff);
  qtest::write_file(text, "not a picture\n");
  auto *chooser = GTK_FILE_CHOOSER(qel_icon_chooser_dialog_get_file_chooser(dialog));

  ASSERT_TRUE(qel_icon_chooser_dialog_set_icon(dialog, png.c_str()));
  EXPECT_EQ(gtk_combo_box_get_active(combo()), QEL_ICON_CHOOSER_COMBO_FILES);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(GTK_WIDGET(chooser)));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(qel_icon_chooser_dialog_get_icon_view(dialog)));
  // The file chooser loads folders in the background, so the selection may arrive later. Until
  // then the icon can be null, which must be ruled out before the comparison with the string.
  ASSERT_TRUE(qtest::spin_until([&] {
    CharPtr icon(qel_icon_chooser_dialog_get_icon(dialog));
    return icon && png == icon.get();
  }));
  EXPECT_TRUE(qtest::spin_until([&] { return ok_sensitive(); }));

  /* the filter hides the text file; selecting it anyway gives no icon and OK goes off */
  GtkFileFilter *everything = gtk_file_filter_new();
  gtk_file_filter_add_pattern(everything, "*");
  // The chooser takes over the floating reference of the new filter, so the test does not release
  // it.
  gtk_file_chooser_add_filter(chooser, everything);
  gtk_file_chooser_set_filter(chooser, everything);
  gtk_file_chooser_unselect_all(chooser);
  gtk_file_chooser_select_filename(chooser, text.c_str());
  // Waits for the chooser's own file name, not for the dialog's icon. The icon is expected to be
  // null, and a null read before the selection arrived would pass without testing anything.
  ASSERT_TRUE(qtest::spin_until([&] {
    CharPtr name(gtk_file_chooser_get_filename(chooser));
    return name && text == name.get();
  }));
  CharPtr icon(qel_icon_chooser_dialog_get_icon(dialog));
  EXPECT_EQ(icon.get(), nullptr);
  EXPECT_TRUE(qtest::spin_until([&] { return !ok_sensitive(); }));

  EXPECT_FALSE(qel_icon_chooser_dialog_set_icon(dialog, (folder + "/missing.png").c_str()));

  /* a name pasted into the location entry (no key comes with it) turns OK on too */
  gtk_file_chooser_set_filter(chooser, everything);
  gtk_file_chooser_unselect_all(chooser);
  // OK must be seen off first, or the later wait for it to come on could end at once on the old
  // state.
  ASSERT_TRUE(qtest::spin_until([&] { return !ok_sensitive(); }));
  /* Control+L, as bound inside the chooser, shows its location entry */
  GList *inside = gtk_container_get_children(GTK_CONTAINER(chooser));
  ASSERT_NE(inside, nullptr);
  // The key binding belongs to the widget inside the chooser, not to the chooser itself, so it is
  // activated on the first child.
  EXPECT_TRUE(gtk_bindings_activate(GTK_OBJECT(inside->data), GDK_l, GDK_CONTROL_MASK));
  g_list_free(inside);
  GtkWidget *entry = nullptr;
  // The location entry is private to the chooser, so the test recognises it as the entry that
  // receives the focus.
  ASSERT_TRUE(qtest::spin_until([&] {
    entry = gtk_window_get_focus(GTK_WINDOW(dialog));
    return entry != nullptr && GTK_IS_ENTRY(entry);
  }));
  gtk_entry_set_text(GTK_ENTRY(entry), png.c_str());
  EXPECT_TRUE(qtest::spin_until([&] { return ok_sensitive(); }));
  CharPtr pasted(qel_icon_chooser_dialog_get_icon(dialog));
  EXPECT_STREQ(pasted.get(), png.c_str());
}

/* The preview makes a thumbnail once, reuses it while the image is unchanged, and makes a new
 * one when the image's time no longer matches, although the URI still does. */
TEST(ThumbnailPreview, CachesThumbnailsAndReplacesStaleOnes)
{
  qtest::use_system_mime_data();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget *preview_widget = GTK_WIDGET(g_object_new(QEL_TYPE_THUMBNAIL_PREVIEW, NULL));
  g_object_ref_sink(preview_widget);
  auto *preview = QEL_THUMBNAIL_PREVIEW(preview_widget);

  const std::string folder = qtest::make_temp_dir("photos");
  const std::string photo = folder + "/photo.png";
  save_png(photo, 400, 300, 0xff0000ff);
  CharPtr uri(g_filename_to_uri(photo.c_str(), nullptr, nullptr));
  CharPtr thumb(qel_thumbnail_preview_thumbnail_path(uri.get()));
  // The file name is the MD5 sum of the URI, not of the contents. A changed image therefore maps
  // to the same thumbnail file, and only the data stored inside can tell that it is stale.
  EXPECT_EQ(std::string(thumb.get()),
            qtest::home() + "/.thumbnails/normal/" + CharPtr(g_compute_checksum_for_string(
                                                         G_CHECKSUM_MD5, uri.get(), -1)).get() + ".png");
  // Were a thumbnail already there, its existence after the next call would prove nothing.
  ASSERT_FALSE(qtest::exists(thumb.get()));

  qel_thumbnail_preview_set_uri(preview, uri.get());
  EXPECT_STREQ(qel_thumbnail_preview_get_name_text(preview), "photo.png");
  ASSERT_TRUE(qtest::exists(thumb.get()));
  struct stat st;
  ASSERT_EQ(stat(photo.c_str(), &st), 0);
  {
    GdkPixbuf *made = gdk_pixbuf_new_from_file(thumb.get(), nullptr);
    ASSERT_NE(made, nullptr);
    // The longer side is scaled to 128 and the other follows: 400 x 300 becomes 128 x 96, as 300 *
    // 128 / 400 = 96.
    EXPECT_EQ(gdk_pixbuf_get_width(made), 128);
    EXPECT_EQ(gdk_pixbuf_get_height(made), 96);
    EXPECT_STREQ(gdk_pixbuf_get_option(made, "tEXt::Thumb::URI"), uri.get());
    EXPECT_EQ(std::string(gdk_pixbuf_get_option(made, "tEXt::Thumb::MTime")),
              std::to_string(st.st_mtime));
    g_object_unref(made);
  }
  struct stat thumb_st;
  ASSERT_EQ(stat(thumb.get(), &thumb_st), 0);
  // The expected text below is in kB, so the image has to be larger than 1024 bytes; 1536 bytes
  // would read "1.5 kB".
  ASSERT_GT(st.st_size, 1024);
  CharPtr size_text(g_strdup_printf("%0.1f kB", st.st_size / 1024.0));
  EXPECT_STREQ(qel_thumbnail_preview_get_size_text(preview), size_text.get());

  /* unchanged: the same file is reused (a new one would be a new inode, renamed over it) */
  qel_thumbnail_preview_set_uri(preview, uri.get());
  struct stat again;
  ASSERT_EQ(stat(thumb.get(), &again), 0);
  EXPECT_EQ(again.st_ino, thumb_st.st_ino);

  /* the image changes (other size, other time): its old thumbnail must not be shown */
  save_png(photo, 100, 200, 0x00ff00ff);
  // Stored times are whole seconds and both saves may fall within one, so the time is moved 100
  // seconds past the first. This follows the save, which would otherwise set the time again.
  struct utimbuf times = {st.st_atime, st.st_mtime + 100};
  ASSERT_EQ(utime(photo.c_str(), &times), 0);
  qel_thumbnail_preview_set_uri(preview, uri.get());
  {
    GdkPixbuf *made = gdk_pixbuf_new_from_file(thumb.get(), nullptr);
    ASSERT_NE(made, nullptr);
    // Here the height is the longer side: 100 x 200 becomes 64 x 128, which cannot be mistaken for
    // the old 128 x 96.
    EXPECT_EQ(gdk_pixbuf_get_width(made), 64);
    EXPECT_EQ(gdk_pixbuf_get_height(made), 128);
    EXPECT_EQ(std::string(gdk_pixbuf_get_option(made, "tEXt::Thumb::MTime")),
              std::to_string(st.st_mtime + 100));
    g_object_unref(made);
  }

  /* folders, nothing selected, and a URI that is no local file */
  CharPtr folder_uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  qel_thumbnail_preview_set_uri(preview, folder_uri.get());
  EXPECT_STREQ(qel_thumbnail_preview_get_size_text(preview), "Folder");
  qel_thumbnail_preview_set_uri(preview, nullptr);
  EXPECT_STREQ(qel_thumbnail_preview_get_name_text(preview), "No file selected");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(preview_widget));
  qel_thumbnail_preview_set_uri(preview, "http://example.invalid/pics/cat.jpg");
  // For a remote URI the name comes from its last part, and the size stays empty.
  EXPECT_STREQ(qel_thumbnail_preview_get_name_text(preview), "cat.jpg");
  EXPECT_STREQ(qel_thumbnail_preview_get_size_text(preview), "");
  gtk_widget_destroy(preview_widget);
  g_object_unref(preview_widget);
}

TEST_F(IconChooser, ControlWClosesAsTheWindowManagerWould)
{
  // GTK's predefined responses are negative, so 0 can stand for no response yet.
  gint response = 0;
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *, gint r, gint *out) { *out = r; }),
                   &response);
  // This key travels through the X server as real input does, so the response arrives only once
  // the main loop runs.
  ASSERT_TRUE(gtk_test_widget_send_key(GTK_WIDGET(dialog), GDK_w, GDK_CONTROL_MASK));
  EXPECT_TRUE(qtest::spin_until([&] { return response != 0; }));
  EXPECT_EQ(response, GTK_RESPONSE_DELETE_EVENT);
}
