// The properties dialog on real files: the general page's texts and the rename from its
// entry, sizes and the live deep count of a large tree (checked against du and find while
// the main loop keeps running), the permissions page (access, recursion asked and answered
// each way, the folder correction, the group), emblems through the metafile, and
// screenshots of the three pages.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <grp.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-chooser-button.h"
#include "gui/dialogs/folvan-emblem-chooser.h"
#include "gui/dialogs/folvan-permissions-chooser.h"
#include "gui/dialogs/folvan-properties-dialog.h"
#include "gui/dialogs/folvan-size-label.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-file.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-preferences.h"
#include "tests/gui/dialogs/properties-test-util.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs-util.h"
#include "vfs/core/folvan-vfs.h"

using folvan::CharPtr;
using qtest::spin_until;

namespace
{

mode_t mode_of(const std::string &name)
{
  struct stat st;
  EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

class Properties : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    qtest::use_system_mime_data();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    ptest::use_test_theme();
  }
  void SetUp() override
  {
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("props");
    /* held for the whole test: the store is made anew, from its file, once nobody holds it */
    preferences_ = folvan_preferences_get();
    set_recursion(FOLVAN_RECURSIVE_PERMISSIONS_ASK);
  }
  void TearDown() override
  {
    if (dialog_ != nullptr)
      gtk_widget_destroy(dialog_);
    qtest::spin_for(20);
    g_object_unref(preferences_);
    folvan_vfs_shutdown();
  }

  void set_recursion(FolvanRecursivePermissions mode)
  {
    g_object_set(preferences_, "misc-recursive-permissions", mode, NULL);
  }

  FolvanFile *file_of(const std::string &name)
  {
    folvan::PathPtr path(folvan_vfs_path_new(name.c_str(), nullptr));
    folvan::ErrorPtr error;
    FolvanFile *file = folvan_file_get_for_path(path.get(), error.out());
    EXPECT_NE(file, nullptr) << name << ": " << (error ? error->message : "");
    return file;
  }

  FolvanPropertiesDialog *open(const std::string &name)
  {
    folvan::FilePtr file(file_of(name));
    dialog_ = folvan_properties_dialog_new();
    folvan_properties_dialog_set_file(FOLVAN_PROPERTIES_DIALOG(dialog_), file.get());
    gtk_widget_show(dialog_);
    spin_until([&] { return GTK_WIDGET_MAPPED(dialog_); });
    qtest::spin_for(30);
    return FOLVAN_PROPERTIES_DIALOG(dialog_);
  }

  FolvanPermissionsChooser *permissions()
  {
    GtkWidget *notebook = _folvan_properties_dialog_get_notebook(FOLVAN_PROPERTIES_DIALOG(dialog_));
    return FOLVAN_PERMISSIONS_CHOOSER(gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 2));
  }
  const gchar *size_text()
  {
    return folvan_size_label_get_text(FOLVAN_SIZE_LABEL(
        _folvan_properties_dialog_get_value(FOLVAN_PROPERTIES_DIALOG(dialog_), "size")));
  }
  /* Sets an access selector as the user would and waits for the job to end. */
  void choose_access(FolvanPermissionsClass which, int index)
  {
    gtk_combo_box_set_active(
        GTK_COMBO_BOX(_folvan_permissions_chooser_get_access_combo(permissions(), which)), index);
    spin_until([&] { return !_folvan_permissions_chooser_is_busy(permissions()); });
    qtest::spin_for(50);
  }

  std::string dir_;
  GtkWidget *dialog_ = nullptr;
  FolvanPreferences *preferences_ = nullptr;
};

} // namespace

TEST_F(Properties, GeneralPageNamesTheFileAndSelectsTheNameBeforeItsLastExtension)
{
  const std::string name = dir_ + "/report.tar.gz";
  qtest::write_file(name, std::string(1025, 'x'));
  FolvanPropertiesDialog *dialog = open(name);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "report.tar.gz - Properties");
  GtkWidget *entry = _folvan_properties_dialog_get_name_entry(dialog);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "report.tar.gz");
  gint start = -1, end = -1;
  ASSERT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 10) << "\"report.tar\" before the last extension";
  EXPECT_TRUE(gtk_editable_get_editable(GTK_EDITABLE(entry)));
  EXPECT_TRUE(gtk_widget_get_visible(_folvan_properties_dialog_get_value(dialog, "open-with")));
  EXPECT_FALSE(gtk_widget_get_visible(_folvan_properties_dialog_get_value(dialog, "link")));
  EXPECT_FALSE(gtk_widget_get_visible(_folvan_properties_dialog_get_value(dialog, "free")));
  /* the C locale groups no digits; above 1024 the human size comes first */
  EXPECT_STREQ(size_text(), "1.0 kB (1025 Bytes)");
  EXPECT_FALSE(gtk_widget_get_visible(_folvan_properties_dialog_get_icon_button(dialog)))
      << "only launchers get an icon button";

  /* a link shows its target and "link to" its type */
  ASSERT_EQ(symlink("report.tar.gz", (dir_ + "/shortcut").c_str()), 0);
  gtk_widget_destroy(dialog_);
  dialog = open(dir_ + "/shortcut");
  GtkWidget *link = _folvan_properties_dialog_get_value(dialog, "link");
  EXPECT_TRUE(gtk_widget_get_visible(link));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(link)), "report.tar.gz");
  GtkWidget *kind = gtk_bin_get_child(GTK_BIN(_folvan_properties_dialog_get_value(dialog, "kind")));
  EXPECT_TRUE(g_str_has_prefix(gtk_label_get_text(GTK_LABEL(kind)), "link to "))
      << gtk_label_get_text(GTK_LABEL(kind));

  /* a folder: free space, no "Open With:" */
  gtk_widget_destroy(dialog_);
  dialog = open(dir_);
  EXPECT_TRUE(gtk_widget_get_visible(_folvan_properties_dialog_get_value(dialog, "free")));
  EXPECT_FALSE(gtk_widget_get_visible(_folvan_properties_dialog_get_value(dialog, "open-with")));
}

TEST_F(Properties, RenamesFromTheEntryAndPutsTheOldNameBackOnFailure)
{
  qtest::write_file(dir_ + "/draft.txt", "d");
  qtest::write_file(dir_ + "/taken.txt", "t");
  FolvanPropertiesDialog *dialog = open(dir_ + "/draft.txt");
  GtkWidget *entry = _folvan_properties_dialog_get_name_entry(dialog);
  gtk_entry_set_text(GTK_ENTRY(entry), "final.txt");
  gtk_widget_activate(entry);
  ASSERT_TRUE(spin_until([&] { return qtest::exists(dir_ + "/final.txt"); }));
  EXPECT_FALSE(qtest::exists(dir_ + "/draft.txt"));
  EXPECT_TRUE(spin_until([&] {
    return g_strcmp0(gtk_window_get_title(GTK_WINDOW(dialog)), "final.txt - Properties") == 0;
  }));

  /* renaming onto an existing file fails: the error names the old name, the entry returns */
  ptest::Answerer answer(ptest::respond(GTK_RESPONSE_CLOSE), dialog_);
  gtk_entry_set_text(GTK_ENTRY(entry), "taken.txt");
  gtk_widget_activate(entry);
  ASSERT_TRUE(spin_until([&] { return answer.seen; }));
  EXPECT_NE(answer.text.find("Failed to rename \"final.txt\""), std::string::npos) << answer.text;
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "final.txt");
  EXPECT_EQ(qtest::read_file(dir_ + "/taken.txt"), "t");
  EXPECT_EQ(qtest::read_file(dir_ + "/final.txt"), "d");
}

TEST(SizeLabel, GroupsDigitsAsTheLocaleSays)
{
  struct Case {
    guint64 size;
    const char *grouping, *separator, *expected;
  } cases[] = {
      {1234567, "\3", ",", "1,234,567"},     /* two commas: after the first and fourth digit */
      {1234567, "", ",", "1234567"},         /* the C locale: no grouping */
      {1234567, "\3\2", ",", "12,34,567"},   /* the last size repeats */
      {1234567, "\3\177", ".", "1234.567"},  /* 127 ends grouping */
      {999, "\3", ",", "999"},               /* no separator before the first digit */
      {0, "\3", ",", "0"},
      {1000, "\3", "\xc2\xa0", "1\xc2\xa0" "000"}, /* a separator of several bytes */
  };
  for (const Case &c : cases) {
    CharPtr text(_folvan_size_label_group_digits(c.size, c.grouping, c.separator));
    EXPECT_STREQ(text.get(), c.expected) << c.size << " grouped by " << c.grouping;
  }
}

/* 100,000 files in 100 folders: the count runs on the job pool while the dialog's main loop
 * keeps turning, and ends at the numbers du and find give. A second count is stopped by a
 * click on its throbber. */
TEST_F(Properties, DeepCountOfALargeTreeMatchesDuAndFindAndStaysResponsive)
{
  const std::string tree = dir_ + "/tree";
  for (int d = 0; d < 100; d++) {
    const std::string sub = tree + "/d" + std::to_string(d);
    ASSERT_EQ(g_mkdir_with_parents(sub.c_str(), 0755), 0);
    for (int f = 0; f < 1000; f++) {
      const std::string name = sub + "/f" + std::to_string(f);
      int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << name;
      const std::string data(f % 7, 'z');
      ASSERT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
      close(fd);
    }
  }
  qtest::Result find = qtest::run({"sh", "-c", "find '" + tree + "' | wc -l"});
  qtest::Result du = qtest::run({"du", "-s", "--apparent-size", "-B1", tree});
  /* du counts the folders' own sizes too, the deep count only what they hold */
  qtest::Result dirs = qtest::run(
      {"sh", "-c", "find '" + tree + "' -type d -printf '%s\\n' | awk '{s+=$1} END {print s}'"});
  ASSERT_EQ(find.status, 0);
  ASSERT_EQ(du.status, 0);
  const guint items = (guint)std::stoul(find.out) - 1; /* find lists the folder itself */
  const guint64 bytes = std::stoull(du.out) - std::stoull(dirs.out);
  EXPECT_EQ(items, 100100u);

  /* the longest pause of the main loop while the count runs */
  gint64 last = g_get_monotonic_time(), longest = 0;
  auto tick = [&] {
    const gint64 now = g_get_monotonic_time();
    longest = MAX(longest, now - last);
    last = now;
  };
  std::function<void()> tick_fn = tick;
  guint ticker = g_timeout_add(5, [](gpointer data) -> gboolean {
    (*static_cast<std::function<void()> *>(data))();
    return G_SOURCE_CONTINUE;
  }, &tick_fn);
  const gint64 started = g_get_monotonic_time();
  folvan::FilePtr folder(file_of(tree));
  dialog_ = folvan_properties_dialog_new();
  folvan_properties_dialog_set_file(FOLVAN_PROPERTIES_DIALOG(dialog_), folder.get());
  EXPECT_STREQ(size_text(), "Calculating...");
  /* the dialog's first drawing is not the count's doing (under a sanitizer it alone takes
     longer than the bound): the pauses are measured from the moment it is on the screen */
  gtk_widget_show_now(dialog_);
  gdk_window_process_all_updates();
  last = g_get_monotonic_time();
  longest = 0;
  gchar human[64];
  folvan_vfs_humanize_size((gint64)bytes, human, sizeof human);
  const std::string expected = std::to_string(items) + " items, totalling " + human;
  ASSERT_TRUE(spin_until([&] { return expected == size_text(); }, 60)) << size_text();
  const gint64 took = g_get_monotonic_time() - started;
  g_source_remove(ticker);
  EXPECT_LT(longest, 250000) << "the main loop stalled for " << longest / 1000 << " ms of "
                             << took / 1000 << " ms";
  ptest::screenshot(dialog_, "properties-folder-count");

  /* a second count stopped at once by a press on its throbber's box: nothing reported after */
  gtk_widget_destroy(dialog_);
  FolvanPropertiesDialog *dialog = open(tree);
  folvan_file_reload(folder.get());
  auto *label = FOLVAN_SIZE_LABEL(_folvan_properties_dialog_get_value(dialog, "size"));
  ASSERT_STREQ(size_text(), "Calculating...");
  GtkWidget *ebox = _folvan_size_label_get_throbber_box(label);
  GdkEventButton press = {};
  press.type = GDK_BUTTON_PRESS;
  press.button = 1;
  press.window = dialog_->window;
  gboolean handled = FALSE;
  g_signal_emit_by_name(ebox, "button-press-event", &press, &handled);
  EXPECT_TRUE(handled);
  EXPECT_STREQ(size_text(), "Calculation aborted");
  qtest::spin_for(500);
  EXPECT_STREQ(size_text(), "Calculation aborted") << "the stopped job still reported";
  EXPECT_FALSE(gtk_widget_get_visible(ebox));
}

TEST_F(Properties, AccessSelectorsChangeTheModeOfFilesAndFolders)
{
  set_recursion(FOLVAN_RECURSIVE_PERMISSIONS_NEVER);
  qtest::write_file(dir_ + "/f", "x", 0600);
  ASSERT_EQ(g_mkdir(( dir_ + "/d").c_str(), 0700), 0);
  struct Case {
    const char *name;
    FolvanPermissionsClass which;
    int index;
    mode_t expected;
  } cases[] = {
      {"f", FOLVAN_PERMISSIONS_OTHERS, 2, 0604}, /* read only: just the read bit */
      {"f", FOLVAN_PERMISSIONS_GROUP, 3, 0664},  /* read & write */
      {"f", FOLVAN_PERMISSIONS_OWNER, 2, 0464},
      {"d", FOLVAN_PERMISSIONS_OTHERS, 2, 0705}, /* a folder that may be read may be entered */
      {"d", FOLVAN_PERMISSIONS_GROUP, 1, 0725},  /* write only: no entering */
      {"d", FOLVAN_PERMISSIONS_GROUP, 0, 0705},
  };
  std::string open_name;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.which) + " " + std::to_string(c.index));
    if (open_name != c.name) {
      if (dialog_ != nullptr)
        gtk_widget_destroy(dialog_);
      open(dir_ + "/" + c.name);
      open_name = c.name;
    }
    choose_access(c.which, c.index);
    EXPECT_EQ(mode_of(dir_ + "/" + c.name), c.expected);
  }
  /* the selectors show what the file system has */
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(
                _folvan_permissions_chooser_get_access_combo(permissions(), FOLVAN_PERMISSIONS_OTHERS))),
            2);
  EXPECT_TRUE(folvan_permissions_chooser_get_mutable(permissions()));
}

TEST_F(Properties, RecursionIsAskedAndEachAnswerIsHonoured)
{
  const std::string top = dir_ + "/top";
  qtest::write_file(top + "/inner/leaf", "x", 0600);
  chmod((top + "/inner").c_str(), 0700);
  chmod(top.c_str(), 0700);
  open(top);

  struct Case {
    gint response;
    mode_t top_mode, leaf_mode;
  } cases[] = {
      {GTK_RESPONSE_NO, 0750, 0600},     /* the folder alone */
      {GTK_RESPONSE_CANCEL, 0750, 0600}, /* nothing, and the selector goes back */
      {GTK_RESPONSE_YES, 0770, 0660},    /* everything below it too */
  };
  const int indexes[] = {2, 1, 3};
  for (size_t i = 0; i < G_N_ELEMENTS(cases); i++) {
    SCOPED_TRACE(i);
    ptest::Answerer answer(ptest::respond(cases[i].response), dialog_);
    gtk_combo_box_set_active(GTK_COMBO_BOX(_folvan_permissions_chooser_get_access_combo(
                                 permissions(), FOLVAN_PERMISSIONS_GROUP)),
                             indexes[i]);
    ASSERT_TRUE(spin_until([&] { return answer.seen; }));
    EXPECT_NE(answer.text.find("Apply recursively?"), std::string::npos) << answer.text;
    spin_until([&] { return !_folvan_permissions_chooser_is_busy(permissions()); });
    qtest::spin_for(100);
    EXPECT_EQ(mode_of(top), cases[i].top_mode);
    EXPECT_EQ(mode_of(top + "/inner/leaf"), cases[i].leaf_mode);
    const gint shown = gtk_combo_box_get_active(GTK_COMBO_BOX(
        _folvan_permissions_chooser_get_access_combo(permissions(), FOLVAN_PERMISSIONS_GROUP)));
    EXPECT_EQ(shown, ((cases[i].top_mode >> 3) & 4 ? 2 : 0) + ((cases[i].top_mode >> 3) & 2 ? 1 : 0));
  }
  EXPECT_EQ(mode_of(top + "/inner"), 0770u);
}

TEST_F(Properties, InconsistentFolderIsCorrectedToEnterExactlyWhereItMayBeRead)
{
  ASSERT_EQ(g_mkdir((dir_ + "/odd").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ + "/odd").c_str(), 0640), 0);
  open(dir_ + "/odd");
  GtkWidget *fix = _folvan_permissions_chooser_get_fixperm_button(permissions());
  EXPECT_TRUE(gtk_widget_get_visible(fix));
  ptest::Answerer answer(ptest::respond(GTK_RESPONSE_OK), dialog_);
  gtk_button_clicked(GTK_BUTTON(fix));
  EXPECT_TRUE(answer.seen);
  EXPECT_NE(answer.text.find("Correct folder permissions automatically?"), std::string::npos);
  ASSERT_TRUE(spin_until([&] { return mode_of(dir_ + "/odd") == 0750; }))
      << std::oct << mode_of(dir_ + "/odd");
  EXPECT_TRUE(spin_until([&] { return !gtk_widget_get_visible(fix); }));
}

TEST_F(Properties, GroupIsChosenFromTheOwnersGroups)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "a fixture group needs groupadd, which needs root";
  const std::string group = "qtest" + std::to_string(getpid());
  ASSERT_EQ(qtest::run({"groupadd", group}).status, 0);
  qtest::write_file(dir_ + "/shared", "x");
  /* the group cache reads the database when first asked: after the group exists */
  open(dir_ + "/shared");
  GList *rows = _folvan_permissions_chooser_list_groups(permissions());
  ASSERT_NE(rows, nullptr);
  EXPECT_STREQ(static_cast<const gchar *>(rows->data), "root") << "the file's group first";
  ASSERT_NE(rows->next, nullptr);
  EXPECT_STREQ(static_cast<const gchar *>(rows->next->data), "-");
  int index = 0, found = -1;
  for (GList *l = rows; l != nullptr; l = l->next, index++)
    if (group == static_cast<const gchar *>(l->data))
      found = index;
  g_list_free_full(rows, g_free);
  ASSERT_GE(found, 0) << "root may choose every group of the system";
  gtk_combo_box_set_active(GTK_COMBO_BOX(_folvan_permissions_chooser_get_group_combo(permissions())),
                           found);
  const bool changed = spin_until([&] {
    return qtest::run({"stat", "-c", "%G", dir_ + "/shared"}).out == group + "\n";
  });
  qtest::run({"chgrp", "root", dir_ + "/shared"});
  qtest::run({"groupdel", group});
  EXPECT_TRUE(changed);
}

TEST_F(Properties, EmblemsAreTheThemesAndGoToTheMetafile)
{
  qtest::write_file(dir_ + "/tagged", "x");
  FolvanPropertiesDialog *dialog = open(dir_ + "/tagged");
  GtkWidget *notebook = _folvan_properties_dialog_get_notebook(dialog);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 1);
  auto *chooser = FOLVAN_EMBLEM_CHOOSER(gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 1));
  ASSERT_TRUE(spin_until([&] { return GTK_WIDGET_REALIZED(chooser); }));
  GList *buttons = _folvan_emblem_chooser_get_buttons(chooser);
  std::vector<std::string> names, labels;
  for (GList *l = buttons; l != nullptr; l = l->next) {
    names.push_back(static_cast<const gchar *>(g_object_get_data(G_OBJECT(l->data), "folvan-emblem")));
    GList *box = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(l->data))));
    labels.push_back(gtk_label_get_text(GTK_LABEL(g_list_last(box)->data)));
    g_list_free(box);
  }
  /* sorted; the program's own link emblem is left out; labels without the prefix */
  EXPECT_EQ(names, (std::vector<std::string>{"emblem-favorite", "emblem-important", "starred"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"favorite", "important", "starred"}));
  ptest::screenshot(dialog_, "properties-emblems");

  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_list_nth_data(buttons, 2)), TRUE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_list_nth_data(buttons, 0)), TRUE);
  g_list_free(buttons);
  qtest::Result meta = qtest::run({qtest::stage_bin("quintrel-vfs"), "meta", dir_ + "/tagged", "emblems"});
  EXPECT_EQ(meta.status, 0) << meta.err;
  EXPECT_EQ(meta.out, "emblem-favorite;starred\n") << "button order, not click order";
}

/* Choosing the application the "Open With:" row offers makes it the type's default for the
 * whole desktop, as gio sees it (the user's mimeapps.list did not exist before). */
TEST_F(Properties, OpenWithSetsTheDefaultApplicationOfTheType)
{
  const std::string apps = qtest::home() + "/.local/share/applications";
  g_mkdir_with_parents(apps.c_str(), 0755);
  for (const char *id : {"qtest-editor", "qtest-viewer"})
    qtest::write_file(apps + "/" + id + ".desktop",
                      std::string("[Desktop Entry]\nType=Application\nName=") + id +
                          "\nExec=true %f\nMimeType=text/plain;\n");
  qtest::run({"update-desktop-database", apps});
  /* the application stores are read when the layer starts; nothing of the layer may be held
   * across its restart (the preferences hold its file monitor) */
  g_object_unref(preferences_);
  qtest::spin_for(20);
  folvan_vfs_shutdown();
  folvan_vfs_init();
  preferences_ = folvan_preferences_get();
  qtest::write_file(dir_ + "/plain.txt", "words\n");
  FolvanPropertiesDialog *dialog = open(dir_ + "/plain.txt");
  auto *button = FOLVAN_CHOOSER_BUTTON(_folvan_properties_dialog_get_value(dialog, "open-with"));
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(button)));
  const std::string mimeapps = qtest::home() + "/.config/mimeapps.list";
  ASSERT_FALSE(qtest::exists(mimeapps));
  for (const char *want : {"qtest-editor"}) {
    GtkWidget *menu = _folvan_chooser_button_build_menu(button);
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    bool activated = false;
    std::string listed;
    for (GList *l = items; l != nullptr && !activated; l = l->next) {
      GtkWidget *label = gtk_bin_get_child(GTK_BIN(l->data));
      if (GTK_IS_LABEL(label))
        listed += std::string(gtk_label_get_text(GTK_LABEL(label))) + "; ";
      if (GTK_IS_LABEL(label) && g_strcmp0(gtk_label_get_text(GTK_LABEL(label)), want) == 0) {
        gtk_menu_item_activate(GTK_MENU_ITEM(l->data));
        activated = true;
      }
    }
    g_list_free(items);
    g_object_ref_sink(menu);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    ASSERT_TRUE(activated) << "no menu item " << want << " in " << listed;
    qtest::Result gio = qtest::run({"gio", "mime", "text/plain"});
    EXPECT_NE(gio.out.find(std::string("Default application for \u201ctext/plain\u201d: ") + want +
                           ".desktop"),
              std::string::npos)
        << gio.out;
    EXPECT_NE(qtest::read_file(mimeapps).find(std::string("text/plain=") + want + ".desktop"),
              std::string::npos)
        << qtest::read_file(mimeapps);
  }
}

/* A file in the trash: where it came from and when, no permissions page, a fixed name. */
TEST_F(Properties, TrashedFileShowsItsOriginAndHidesPermissions)
{
  const std::string trash = qtest::home() + "/.local/share/Trash";
  qtest::write_file(trash + "/files/old.txt", "abc");
  qtest::write_file(trash + "/info/old.txt.trashinfo",
                    "[Trash Info]\nPath=/elsewhere/old.txt\nDeletionDate=2011-03-13T08:30:05\n",
                    0600);
  g_object_set(preferences_, "misc-date-style", FOLVAN_DATE_STYLE_ISO, NULL);
  /* the trash's files by their listing, as the views get them */
  folvan::FilePtr trash_folder(folvan_file_get_for_uri("trash:///", nullptr));
  ASSERT_TRUE(trash_folder);
  FolvanFolder *folder = folvan_folder_get_for_file(trash_folder.get());
  ASSERT_TRUE(spin_until([&] { return !folvan_folder_get_loading(folder); }));
  GList *files = folvan_folder_get_files(folder);
  ASSERT_EQ(g_list_length(files), 1u);
  folvan::FilePtr file(FOLVAN_FILE(g_object_ref(files->data)));
  g_object_unref(folder);
  dialog_ = folvan_properties_dialog_new();
  auto *dialog = FOLVAN_PROPERTIES_DIALOG(dialog_);
  folvan_properties_dialog_set_file(dialog, file.get());
  gtk_widget_show(dialog_);
  spin_until([&] { return GTK_WIDGET_MAPPED(dialog_); });
  GtkWidget *origin = _folvan_properties_dialog_get_value(dialog, "origin");
  GtkWidget *deleted = _folvan_properties_dialog_get_value(dialog, "deleted");
  EXPECT_TRUE(gtk_widget_get_visible(origin));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(origin)), "/elsewhere/old.txt");
  EXPECT_TRUE(gtk_widget_get_visible(deleted));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(deleted)), "2011-03-13 08:30:05");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(permissions())));
  /* the listing's placeholder is completed meanwhile: the name must survive that */
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(_folvan_properties_dialog_get_name_entry(dialog))), "old.txt");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog_)), "old.txt - Properties");
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(_folvan_properties_dialog_get_name_entry(dialog))));
  EXPECT_FALSE(gtk_widget_get_visible(_folvan_properties_dialog_get_value(dialog, "volume")));
  ptest::screenshot(dialog_, "properties-trashed");
}

TEST_F(Properties, ScreenshotsOfThePagesShowTheirContents)
{
  qtest::write_file(dir_ + "/notes.txt", "some notes\n", 0640);
  FolvanPropertiesDialog *dialog = open(dir_ + "/notes.txt");
  GtkWidget *notebook = _folvan_properties_dialog_get_notebook(dialog);
  const char *names[] = {"properties-general", "properties-emblems-file", "properties-permissions"};
  int last_colours = -1;
  for (int page = 0; page < 3; page++) {
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
    GdkPixbuf *shot = ptest::screenshot(dialog_, names[page]);
    ASSERT_NE(shot, nullptr);
    const int colours = ptest::colour_count(shot);
    EXPECT_GT(colours, 8) << names[page] << " looks blank";
    EXPECT_NE(colours, last_colours);
    last_colours = colours;
    g_object_unref(shot);
  }
}
