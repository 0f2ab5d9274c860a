// The preferences store: text conversions, coalesced stores, round trips through the rc file
// in another process, hand edits picked up through the monitor, and failed writes.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "base/folvan-owned.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-preferences.h"
#include "tests/support/quintrel-log-capture.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs.h"

namespace
{

using Preferences = folvan::ObjectPtr<FolvanPreferences>;

std::string rc_folder()
{
  return qtest::home() + "/.config/Folvan";
}
std::string rc_file()
{
  return rc_folder() + "/folvanrc";
}

/* Counts the times a file of the rc folder is replaced (the atomic write renames). */
class WriteCounter
{
public:
  WriteCounter()
  {
    // The folder has to exist before inotify_add_watch, which fails on a missing path. Creating it
    // here lets a counter start before a store has written anything.
    g_mkdir_with_parents(rc_folder().c_str(), 0700);
    // IN_NONBLOCK lets count() drain the queue and return. With no event left, read gives -1 and
    // the loop ends, where a blocking descriptor would hang the test.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is on the folder and not on the file, because a rename puts a new inode under the
    // name and a watch on the old inode would not report it.
    inotify_add_watch(fd_, rc_folder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~WriteCounter() { close(fd_); }
  // Returns the total since construction, not since the last call. To show that nothing was
  // written, a test compares with the same number again.
  int count()
  {
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0)
      for (char *p = buf; p < buf + n;) {
        auto *ev = reinterpret_cast<inotify_event *>(p);
        // A write in place raises IN_CLOSE_WRITE without IN_MOVED_TO and so is not counted, and
        // neither is a file of another name, such as a lock file.
        if (ev->len > 0 && strcmp(ev->name, "folvanrc") == 0 && (ev->mask & IN_MOVED_TO))
          writes_++;
        // len is the padded size of the name behind the header, so header plus len lands exactly
        // on the next event in the buffer.
        p += sizeof(inotify_event) + ev->len;
      }
    return writes_;
  }

private:
  int fd_ = -1;
  int writes_ = 0;
};

/* The text form a property is stored with. */
std::string text_of(GObject *object, GParamSpec *pspec)
{
  GValue value = G_VALUE_INIT, text = G_VALUE_INIT;
  g_value_init(&value, pspec->value_type);
  g_object_get_property(object, pspec->name, &value);
  g_value_init(&text, G_TYPE_STRING);
  EXPECT_TRUE(g_value_transform(&value, &text)) << pspec->name;
  // A NULL string becomes an empty text, so comparisons built on this function do not tell NULL
  // from "".
  std::string s = g_value_get_string(&text) != nullptr ? g_value_get_string(&text) : "";
  g_value_unset(&text);
  g_value_unset(&value);
  return s;
}

/* A value other than the default, valid for the property. */
void set_to_non_default(GObject *object, GParamSpec *pspec)
{
  GValue value = G_VALUE_INIT;
  g_value_init(&value, pspec->value_type);
  // Starting from the default of the spec and not from the current value makes the result differ
  // from the default whatever the store has loaded.
  g_param_value_set_default(pspec, &value);
  if (G_VALUE_HOLDS_BOOLEAN(&value)) {
    g_value_set_boolean(&value, !g_value_get_boolean(&value));
  } else if (G_VALUE_HOLDS_INT(&value)) {
    // Needs a default at least 7 below the maximum of the property, or g_object_set_property would
    // clamp the result. A height of 480, for example, becomes 487.
    g_value_set_int(&value, g_value_get_int(&value) + 7);
  } else if (G_VALUE_HOLDS_UINT(&value)) {
    g_value_set_uint(&value, g_value_get_uint(&value) + 7);
  } else if (G_VALUE_HOLDS_ENUM(&value)) {
    GEnumClass *klass = G_PARAM_SPEC_ENUM(pspec)->enum_class;
    guint i = 0;
    // The loop has no bound of its own: it ends because the default of an enum property is one of
    // the declared values. The modulo below wraps the last value to the first, so an enum needs
    // two values to get something other than its default.
    while (klass->values[i].value != g_value_get_enum(&value))
      i++;
    g_value_set_enum(&value, klass->values[(i + 1) % klass->n_values].value);
  } else if (G_VALUE_HOLDS_STRING(&value)) {
    // The space and the non-ASCII letter exercise the encoding of the file, and the property name
    // makes each string distinct, so that two swapped entries would show up.
    g_value_take_string(&value, g_strconcat("custom ", pspec->name, " é", nullptr));
  } else {
    ADD_FAILURE() << "unexpected type of " << pspec->name;
  }
  g_object_set_property(object, pspec->name, &value);
  g_value_unset(&value);
}

// Splits each line at its first tab into a name and a text, so further tabs stay in the text. A
// line without a tab is skipped, and a repeated name keeps its last text.
std::map<std::string, std::string> parse_lines(const std::string &out)
{
  std::map<std::string, std::string> m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    if (tab != std::string::npos)
      m[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return m;
}

class PreferencesTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // GLib has no built-in conversion from a string to a number, boolean or enum. Without this
    // registration g_value_transform would return FALSE in the conversion test.
    folvan_preferences_register_transformations();
    folvan_vfs_init();
  }
  static void TearDownTestSuite() { folvan_vfs_shutdown(); }
  // The tests share one home folder, so a file left by one would be loaded by the next. If there
  // is no file the removal just fails, and the result is ignored.
  void SetUp() override { g_remove(rc_file().c_str()); }
};

TEST_F(PreferencesTest, TextConversions)
{
  // The expected column has 64 bits so that it can hold both G_MININT and G_MAXUINT. The latter,
  // 4294967295, does not fit into a gint.
  const struct {
    GType type;
    const char *text;
    gint64 expected; /* as boolean, int, uint or enum value */
  } cases[] = {
      {G_TYPE_BOOLEAN, "FALSE", FALSE},
      {G_TYPE_BOOLEAN, "false", TRUE}, // only the exact upper-case word is false
      {G_TYPE_BOOLEAN, "", TRUE},
      {G_TYPE_BOOLEAN, "TRUE", TRUE},
      {G_TYPE_INT, "170", 170},
      {G_TYPE_INT, "  -42px", -42},
      {G_TYPE_INT, "abc", 0},
      {G_TYPE_INT, "99999999999", G_MAXINT}, // saturated, not wrapped
      {G_TYPE_INT, "-99999999999", G_MININT},
      {G_TYPE_UINT, "4294967295", G_MAXUINT},
      {G_TYPE_UINT, "500ms", 500},
      {G_TYPE_UINT, "-3", 0},
      {FOLVAN_TYPE_COLUMN, "FOLVAN_COLUMN_SIZE", FOLVAN_COLUMN_SIZE},
      // a nick is no value name: the last value in declaration order
      {FOLVAN_TYPE_COLUMN, "Size", FOLVAN_COLUMN_FILE_NAME},
      {GTK_TYPE_SORT_TYPE, "GTK_SORT_DESCENDING", GTK_SORT_DESCENDING},
      {FOLVAN_TYPE_ZOOM_LEVEL, "", FOLVAN_ZOOM_LEVEL_WAV4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(g_type_name(c.type)) + " from \"" + c.text + "\"");
    GValue src = G_VALUE_INIT, dst = G_VALUE_INIT;
    g_value_init(&src, G_TYPE_STRING);
    g_value_set_static_string(&src, c.text);
    g_value_init(&dst, c.type);
    ASSERT_TRUE(g_value_transform(&src, &dst));
    if (c.type == G_TYPE_BOOLEAN)
      EXPECT_EQ(g_value_get_boolean(&dst), c.expected);
    else if (c.type == G_TYPE_INT)
      EXPECT_EQ(g_value_get_int(&dst), c.expected);
    else if (c.type == G_TYPE_UINT)
      EXPECT_EQ(g_value_get_uint(&dst), (guint)c.expected);
    else
      EXPECT_EQ(g_value_get_enum(&dst), c.expected);
    g_value_unset(&dst);
    g_value_unset(&src);
  }
}

TEST_F(PreferencesTest, FirstChangeWritesEveryPropertyOnce)
{
  // The counter is built before the store, so that its watch is in place for the first write.
  WriteCounter writes;
  {
    Preferences prefs(folvan_preferences_get());
    g_object_set(prefs.get(), "last-window-width", 800, "misc-single-click", TRUE, nullptr);
    EXPECT_EQ(writes.count(), 0) << "the store waits for the main loop to be idle";
    // Draining the loop runs the pending idle store. Both properties were set before it, so they
    // end up in the same write.
    qtest::drain_main_loop();
    EXPECT_EQ(writes.count(), 1) << "two changes, one write";
    EXPECT_TRUE(g_file_test(rc_file().c_str(), G_FILE_TEST_EXISTS));

    // Setting the current value is no change: nothing is written or announced.
    int notifications = 0;
    // The signal name has no detail, so a change of any property is counted. Zero after setting
    // 800 again therefore speaks for the whole store.
    g_signal_connect_swapped(prefs.get(), "notify", G_CALLBACK(+[](int *n) { ++*n; }),
                             &notifications);
    g_object_set(prefs.get(), "last-window-width", 800, nullptr);
    qtest::drain_main_loop();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(notifications, 0);
    g_object_set(prefs.get(), "last-window-width", 801, nullptr);
    // The notification comes from within g_object_set, while the write still waits for the main
    // loop. That is why this is checked before draining.
    EXPECT_EQ(notifications, 1);
    qtest::drain_main_loop();
    EXPECT_EQ(writes.count(), 2);
  }
  EXPECT_EQ(writes.count(), 2) << "nothing was pending when the store went away";

  GKeyFile *file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, rc_file().c_str(), G_KEY_FILE_NONE, nullptr));
  gsize n_keys = 0;
  folvan::StrvPtr keys(g_key_file_get_keys(file, "Configuration", &n_keys, nullptr));
  // Two properties were changed, yet the file holds all 43: a store also writes the entries still
  // at their defaults.
  EXPECT_EQ(n_keys, 43u);
  const struct {
    const char *key, *value;
  } expected[] = {
      {"LastWindowWidth", "801"},
      {"MiscSingleClick", "TRUE"},
      {"LastWindowHeight", "480"},
      {"MiscFoldersFirst", "TRUE"},
      {"LastSortOrder", "GTK_SORT_ASCENDING"},
      {"LastSortColumn", "FOLVAN_COLUMN_NAME"},
      {"LastThumbnailsViewZoomLevel", "FOLVAN_ZOOM_LEVEL_WAV2"},
      {"ShortcutsIconSize", "FOLVAN_ICON_SIZE_SMALLER"},
      {"MiscSingleClickTimeout", "500"},
      {"DefaultView", "void"},
      {"LastDetailsViewColumnWidths", ""},
  };
  for (const auto &e : expected) {
    folvan::CharPtr v(g_key_file_get_value(file, "Configuration", e.key, nullptr));
    EXPECT_STREQ(v.get(), e.value) << e.key;
  }
  g_key_file_free(file);
}

TEST_F(PreferencesTest, EveryPreferenceRoundTripsThroughAnotherProcess)
{
  std::map<std::string, std::string> written;
  {
    Preferences prefs(folvan_preferences_get());
    guint n = 0;
    GParamSpec **specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(prefs.get()), &n);
    ASSERT_EQ(n, 43u);
    for (guint i = 0; i < n; i++) {
      set_to_non_default(G_OBJECT(prefs.get()), specs[i]);
      // The text is taken from the store after setting, so it is the value the property accepted,
      // after any clamping, that the other process has to return.
      written[specs[i]->name] = text_of(G_OBJECT(prefs.get()), specs[i]);
    }
    // The caller owns just the array; the specs in it belong to the class.
    g_free(specs);
  } // the last reference writes the pending store

  auto r = qtest::run({qtest::stage_bin("quintrel-vfs"), "prefs"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto read_back = parse_lines(r.out);
  // Comparing whole maps also catches a name that the other process leaves out or adds.
  EXPECT_EQ(read_back, written);

  // And a fresh store in this process reads the same.
  Preferences prefs(folvan_preferences_get());
  for (const auto &[name, text] : written) {
    GParamSpec *pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(prefs.get()), name.c_str());
    EXPECT_EQ(text_of(G_OBJECT(prefs.get()), pspec), text) << name;
  }
}

TEST_F(PreferencesTest, UnreadableEntriesGetTheirFallbacks)
{
  qtest::write_file(rc_file(), "[Configuration]\n"
                               "LastWindowWidth=wide\n"
                               "LastWindowHeight=99999999999\n"
                               "LastSeparatorPosition=-20\n"
                               "MiscFoldersFirst=false\n"
                               "MiscVolumeManagement=FALSE\n"
                               "LastSortColumn=Size\n"
                               "LastSortOrder=sideways\n"
                               "MiscSingleClickTimeout=soon\n"
                               "LastView=FolvanDetailsView\n");
  Preferences prefs(folvan_preferences_get());
  // Enum properties are copied out by g_object_get as an int, so plain gint variables take the
  // column and the order.
  gint width, height, separator;
  gboolean folders_first, volume_management;
  gint column, order;
  guint timeout;
  gchar *view;
  g_object_get(prefs.get(), "last-window-width", &width, "last-window-height", &height,
               "last-separator-position", &separator, "misc-folders-first", &folders_first,
               "misc-volume-management", &volume_management, "last-sort-column", &column,
               "last-sort-order", &order, "misc-single-click-timeout", &timeout, "last-view", &view,
               nullptr);
  EXPECT_EQ(width, 1) << "no digits read as 0, kept inside the property's range";
  EXPECT_EQ(height, G_MAXINT);
  EXPECT_EQ(separator, 0);
  EXPECT_TRUE(folders_first);
  EXPECT_FALSE(volume_management);
  EXPECT_EQ(column, FOLVAN_COLUMN_FILE_NAME);
  EXPECT_EQ(order, GTK_SORT_DESCENDING);
  EXPECT_EQ(timeout, 0u);
  EXPECT_STREQ(view, "FolvanDetailsView");
  g_free(view);
}

TEST_F(PreferencesTest, BooleanShortcutsUseTheSharedStore)
{
  Preferences prefs(folvan_preferences_get());
  // The default has to be FALSE here for the TRUE read back below to prove that the setter did
  // something.
  EXPECT_FALSE(folvan_preferences_get_boolean("show-toolbar"));
  folvan_preferences_set_boolean("show-toolbar", TRUE);
  gboolean value = FALSE;
  g_object_get(prefs.get(), "show-toolbar", &value, nullptr);
  EXPECT_TRUE(value);
  EXPECT_TRUE(folvan_preferences_get_boolean("show-toolbar"));
}

TEST_F(PreferencesTest, TheStoreIsSharedWhileReferencedAndReloadedAfter)
{
  Preferences first(folvan_preferences_get());
  Preferences second(folvan_preferences_get());
  EXPECT_EQ(first.get(), second.get());
  g_object_set(first.get(), "last-view", "FolvanCompactView", nullptr);
  // The object lives on through the second reference, so this reset stores nothing yet. Reading
  // through a new store afterwards shows that the value came from the file and not from memory.
  first.reset();
  second.reset(); // written here
  Preferences fresh(folvan_preferences_get());
  gchar *view = nullptr;
  g_object_get(fresh.get(), "last-view", &view, nullptr);
  EXPECT_STREQ(view, "FolvanCompactView");
  g_free(view);
}

TEST_F(PreferencesTest, FailedWriteKeepsTheOldFileAndSaysSo)
{
  const std::string old_contents = "[Configuration]\nLastWindowWidth=1234\n";
  qtest::write_file(rc_file(), old_contents, 0600);
  // A file-size limit of zero makes every write fail, even for root.
  auto r = qtest::run({"/bin/sh", "-c",
                       "ulimit -f 0; trap '' XFSZ; exec \"$0\" prefs "
                       "last-window-width 777",
                       qtest::stage_bin("quintrel-vfs")});
  EXPECT_NE(r.err.find("Failed to store folvan preferences."), std::string::npos) << r.err;
  EXPECT_EQ(qtest::read_file(rc_file()), old_contents);
  // Nothing half-written is left beside it either.
  GDir *dir = g_dir_open(rc_folder().c_str(), 0, nullptr);
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> names;
  while (const gchar *name = g_dir_read_name(dir))
    names.push_back(name);
  g_dir_close(dir);
  // g_dir_read_name returns names in no defined order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folvanrc", "folvanrc.lock"}));
  EXPECT_NE(r.status, 0) << "a setting that was not stored is a failure of the verb";
}

TEST_F(PreferencesTest, ParallelWritersOfDifferentSettingsLoseNone)
{
  // Each writer loaded the file before the others stored theirs; a store that wrote its whole
  // stale picture back would undo them.
  const std::vector<std::string> names = {"last-details-view-fixed-columns",
                                          "last-show-hidden",
                                          "misc-case-sensitive",
                                          "misc-horizontal-wheel-navigates",
                                          "misc-single-click",
                                          "misc-text-beside-icons",
                                          "always-new-window",
                                          "in-new-process",
                                          "show-toolbar",
                                          "rox-backspace"};
  // Whether the writers overlap depends on scheduling. Repeating the race from a missing file
  // gives a lost update more chances to appear.
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    g_remove(rc_file().c_str());
    // The script takes the program as $0 and the settings as its arguments. It starts one
    // background process for each setting and then waits for each pid by itself, because a bare
    // wait would hide a failed writer; st becomes 1 if one fails.
    std::vector<std::string> argv = {
        "/bin/sh", "-c",
        "vfs=$0; pids=; for n; do \"$vfs\" prefs \"$n\" TRUE & pids=\"$pids $!\"; done; "
        "st=0; for p in $pids; do wait $p || st=1; done; exit $st",
        qtest::stage_bin("quintrel-vfs")};
    argv.insert(argv.end(), names.begin(), names.end());
    auto r = qtest::run(argv);
    ASSERT_EQ(r.status, 0) << r.err;
    auto all = qtest::run({qtest::stage_bin("quintrel-vfs"), "prefs"});
    ASSERT_EQ(all.status, 0) << all.err;
    auto values = parse_lines(all.out);
    // values[n] yields an empty string for a missing name, so a lost setting is reported as a
    // mismatch.
    for (const auto &n : names)
      EXPECT_EQ(values[n], "TRUE") << n << " was lost";
  }
}

TEST_F(PreferencesTest, StoreKeepsWhatAnotherProcessWroteSinceTheLoad)
{
  qtest::write_file(rc_file(), "[Configuration]\nLastWindowWidth=900\n", 0600);
  Preferences prefs(folvan_preferences_get());
  auto r = qtest::run({qtest::stage_bin("quintrel-vfs"), "prefs", "last-window-height", "333"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Before the monitor delivers the other process's write, a change of ours is stored.
  g_object_set(prefs.get(), "last-window-width", 901, nullptr);
  folvan::ErrorPtr err;
  // The flush stores right away instead of waiting for idle. It has to combine the 901 set here
  // with the 333 that is so far only in the file, since this store still holds the height it
  // loaded.
  ASSERT_TRUE(folvan_preferences_flush(prefs.get(), err.out())) << err->message;
  GKeyFile *file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, rc_file().c_str(), G_KEY_FILE_NONE, nullptr));
  EXPECT_EQ(g_key_file_get_integer(file, "Configuration", "LastWindowWidth", nullptr), 901);
  EXPECT_EQ(g_key_file_get_integer(file, "Configuration", "LastWindowHeight", nullptr), 333);
  g_key_file_free(file);
  gint height = 0;
  g_object_get(prefs.get(), "last-window-height", &height, nullptr);
  EXPECT_EQ(height, 333) << "the merged value is also the running store's";
}

TEST_F(PreferencesTest, ReadOnlyConfigurationFolderFailsTheVerb)
{
  // Root writes anywhere; the folder is read-only for the unprivileged user that runs the verb.
  gchar *d = g_strdup("/tmp/quintrel-prefs-XXXXXX");
  ASSERT_NE(g_mkdtemp(d), nullptr);
  std::string home = d;
  g_free(d);
  // g_mkdtemp creates the folder with mode 0700, which the unprivileged user could not enter.
  chmod(home.c_str(), 0755);
  std::string folder = home + "/.config/Folvan";
  ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0755), 0);
  qtest::write_file(folder + "/folvanrc", "[Configuration]\nLastWindowWidth=1234\n", 0644);
  // This comes after the file is written, because mode 0555 stops that user from creating or
  // renaming entries in the folder, which a replacing write needs.
  chmod(folder.c_str(), 0555);
  auto r = qtest::run(
      qtest::as_nobody({qtest::stage_bin("quintrel-vfs"), "prefs", "last-window-width", "777"}),
      qtest::home_env(home));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("quintrel-vfs: prefs: "), std::string::npos) << r.err;
  EXPECT_EQ(qtest::read_file(folder + "/folvanrc"), "[Configuration]\nLastWindowWidth=1234\n");
  qtest::run({"rm", "-rf", home});
}

/* Runs the main loop until pred holds or about two seconds pass. */
template <typename Pred> bool wait_for(Pred pred)
{
  // 400 rounds of 5 ms make the two seconds. The predicate runs again after the loop, so it must
  // give the same answer when repeated.
  for (int i = 0; i < 400 && !pred(); i++) {
    qtest::drain_main_loop();
    g_usleep(5000);
  }
  return pred();
}

TEST_F(PreferencesTest, AnotherProcessWritingTheFileUpdatesTheRunningStore)
{
  qtest::write_file(rc_file(), "[Configuration]\nMiscSingleClick=FALSE\n", 0600);
  Preferences prefs(folvan_preferences_get());
  int notifications = 0;
  g_signal_connect(prefs.get(), "notify::misc-single-click",
                   G_CALLBACK(+[](GObject *, GParamSpec *, gpointer n) { ++*(int *)n; }),
                   &notifications);
  auto single_click = [&] {
    gboolean v = FALSE;
    g_object_get(prefs.get(), "misc-single-click", &v, nullptr);
    return v != FALSE;
  };
  ASSERT_FALSE(single_click());

  // A hand edit, written in place as a shell does.
  auto r = qtest::run(
      {"/bin/sh", "-c", "printf '[Configuration]\\nMiscSingleClick=TRUE\\n' > \"$0\"", rc_file()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(wait_for(single_click));
  // The shell truncates the file and then writes it, which can reach the monitor as more than one
  // event, so the exact number is left open.
  EXPECT_GE(notifications, 1);

  // The program's own client replacing the file (written by rename).
  r = qtest::run({qtest::stage_bin("quintrel-vfs"), "prefs", "last-window-width", "1111"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(wait_for([&] {
    gint w = 0;
    g_object_get(prefs.get(), "last-window-width", &w, nullptr);
    return w == 1111;
  }));

  // Deleting the file changes nothing in memory.
  g_remove(rc_file().c_str());
  // There is no condition to wait for when nothing should happen, so the loop runs for a fixed 60
  // times 5 ms, about 0.3 seconds, to let a late event arrive.
  for (int i = 0; i < 60; i++) {
    qtest::drain_main_loop();
    g_usleep(5000);
  }
  EXPECT_TRUE(single_click());
}

} // namespace
