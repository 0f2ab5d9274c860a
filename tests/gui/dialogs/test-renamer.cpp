// The bulk renamer: the model's new names and clashes as files change, and the stand-alone
// program driven by keys on its own X server.

#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <regex.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "gui/dialogs/folvan-renamer-model.h"
#include "gui/dialogs/folvan-renamer-pair.h"
#include "gui/dialogs/folvan-renamer-progress.h"
#include "app/folvan-extensions.h"
#include "tests/gui/model/model-test-util.h"

namespace
{

struct Row {
  std::string old_name, new_name;
  bool conflict;
  bool operator==(const Row &o) const
  {
    return old_name == o.old_name && new_name == o.new_name && conflict == o.conflict;
  }
};

std::ostream &operator<<(std::ostream &out, const Row &row)
{
  return out << "{" << row.old_name << " -> " << row.new_name << (row.conflict ? " !" : "")
             << "}";
}

class RenamerModel : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    folvan_register_builtin_extensions();
  }

  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    model_.reset(folvan_renamer_model_new());
  }

  void TearDown() override
  {
    model_.reset();
    mtest::VfsTest::TearDown();
  }

  /* New reference: the built-in renamer of the type called type_name. */
  static FolvanxRenamer *renamer(const char *type_name)
  {
    folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
    GList *providers =
        folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_RENAMER_PROVIDER);
    FolvanxRenamer *found = nullptr;
    for (GList *p = providers; p != nullptr; p = p->next) {
      GList *list = folvanx_renamer_provider_get_renamers(FOLVANX_RENAMER_PROVIDER(p->data));
      for (GList *r = list; r != nullptr; r = r->next) {
        g_object_ref_sink(r->data);
        if (found == nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(r->data), type_name) == 0)
          found = FOLVANX_RENAMER(g_object_ref(r->data));
        g_object_unref(r->data);
      }
      g_list_free(list);
    }
    g_list_free_full(providers, g_object_unref);
    EXPECT_NE(found, nullptr) << type_name;
    return found;
  }

  void add(const std::string &name)
  {
    if (!qtest::exists(dir_ + "/" + name))
      qtest::write_file(dir_ + "/" + name, name);
    folvan_renamer_model_append(model_.get(), mtest::file_of(dir_ + "/" + name).get());
  }

  std::vector<Row> rows()
  {
    /* the idle task does the work the dialog sees */
    EXPECT_TRUE(mtest::spin_until([&] { return !pending(); }));
    std::vector<Row> out;
    GtkTreeModel *tree = GTK_TREE_MODEL(model_.get());
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(tree, &iter); ok;
         ok = gtk_tree_model_iter_next(tree, &iter)) {
      gchar *old_name = nullptr, *new_name = nullptr;
      gboolean conflict = FALSE;
      gtk_tree_model_get(tree, &iter, FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME, &old_name,
                         FOLVAN_RENAMER_MODEL_COLUMN_NEWNAME, &new_name,
                         FOLVAN_RENAMER_MODEL_COLUMN_CONFLICT, &conflict, -1);
      out.push_back({old_name, new_name, conflict != FALSE});
      g_free(old_name);
      g_free(new_name);
    }
    return out;
  }

  /* Whether new names are still to be worked out: "can-rename" is false meanwhile. */
  bool pending()
  {
    folvan::ObjectPtr<FolvanRenamerModel> probe = folvan::ref_object(model_.get());
    mtest::spin_for(0);
    return g_main_context_pending(nullptr);
  }

  folvan::ObjectPtr<FolvanRenamerModel> model_;
};

TEST_F(RenamerModel, SwapsAreNoClashButDuplicatesMarkEveryRowInvolved)
{
  add("b");
  add("a");
  add("c");
  folvan::ObjectPtr<FolvanxRenamer> number(renamer("FolvanSbrNumberRenamer"));
  g_object_set(number.get(), "start", "a", "mode", 4 /* letters */, "text", "", "text-mode",
               3 /* number, text */, nullptr);
  folvan_renamer_model_set_renamer(model_.get(), number.get());
  /* b and a change places; c keeps its name */
  EXPECT_EQ(rows(), (std::vector<Row>{{"b", "a", false}, {"a", "b", false}, {"c", "", false}}));
  EXPECT_TRUE(folvan_renamer_model_get_can_rename(model_.get()));

  /* from "y" the letters stop at z: the last two clash, both marked */
  g_object_set(number.get(), "start", "y", nullptr);
  EXPECT_EQ(rows(), (std::vector<Row>{{"b", "y", false}, {"a", "z", true}, {"c", "z", true}}));
  EXPECT_FALSE(folvan_renamer_model_get_can_rename(model_.get()));

  /* dropping one of them clears the other */
  GtkTreePath *last = gtk_tree_path_new_from_indices(2, -1);
  folvan_renamer_model_remove(model_.get(), last);
  gtk_tree_path_free(last);
  EXPECT_EQ(rows(), (std::vector<Row>{{"b", "y", false}, {"a", "z", false}}));
  EXPECT_TRUE(folvan_renamer_model_get_can_rename(model_.get()));
}

TEST_F(RenamerModel, ListChangesFromTheDiskAndTheUserRenumber)
{
  add("one.txt");
  add("two.txt");
  add("one.txt"); /* listed once */
  folvan::ObjectPtr<FolvanxRenamer> number(renamer("FolvanSbrNumberRenamer"));
  folvan_renamer_model_set_renamer(model_.get(), number.get());
  EXPECT_EQ(rows(), (std::vector<Row>{{"one.txt", "1. one.txt", false},
                                      {"two.txt", "2. two.txt", false}}));
  /* a file deleted by another program leaves the list, and the rest renumber */
  add("three.txt");
  mtest::shell("rm " + dir_ + "/one.txt");
  EXPECT_TRUE(mtest::spin_until([&] { return rows().size() == 2; }));
  EXPECT_EQ(rows(), (std::vector<Row>{{"two.txt", "1. two.txt", false},
                                      {"three.txt", "2. three.txt", false}}));
  /* moving the last row to the front */
  GtkTreePath *path = gtk_tree_path_new_from_indices(1, -1);
  GList *paths = g_list_append(nullptr, path);
  folvan_renamer_model_reorder(model_.get(), paths, 0);
  g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  EXPECT_EQ(rows(), (std::vector<Row>{{"three.txt", "1. three.txt", false},
                                      {"two.txt", "2. two.txt", false}}));
  /* only the suffix: none for a name without one */
  add("README");
  folvan_renamer_model_set_mode(model_.get(), FOLVAN_RENAMER_MODE_SUFFIX);
  EXPECT_EQ(rows(), (std::vector<Row>{{"three.txt", "three.1. txt", false},
                                      {"two.txt", "two.2. txt", false},
                                      {"README", "", false}}));
}

/* Borrowed: the entry below widget that shows text, or NULL. */
GtkWidget *entry_showing(GtkWidget *widget, const char *text)
{
  if (GTK_IS_ENTRY(widget) && g_strcmp0(gtk_entry_get_text(GTK_ENTRY(widget)), text) == 0)
    return widget;
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget *found = nullptr;
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
    found = entry_showing(GTK_WIDGET(l->data), text);
  g_list_free(children);
  return found;
}

/* Whether the entry is drawn as invalid (its own base colour, the warning red). */
bool drawn_invalid(GtkWidget *entry)
{
  GtkRcStyle *style = gtk_widget_get_modifier_style(entry);
  return (style->color_flags[GTK_STATE_NORMAL] & GTK_RC_BASE) != 0 &&
         style->base[GTK_STATE_NORMAL].red == 0xffff &&
         style->base[GTK_STATE_NORMAL].green == 0x6666;
}

TEST_F(RenamerModel, PanelsMarkAStartOrPatternThatCannotWork)
{
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *box = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  folvan::ObjectPtr<FolvanxRenamer> number(renamer("FolvanSbrNumberRenamer"));
  folvan::ObjectPtr<FolvanxRenamer> replace(renamer("FolvanSbrReplaceRenamer"));
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(number.get()), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(replace.get()), FALSE, FALSE, 0);
  gtk_widget_show_all(window);

  g_object_set(number.get(), "start", "1a", nullptr);
  GtkWidget *start = entry_showing(GTK_WIDGET(number.get()), "1a");
  ASSERT_NE(start, nullptr) << "the entry follows the setting";
  EXPECT_TRUE(drawn_invalid(start));
  g_object_set(number.get(), "mode", 4 /* letters */, "start", "q", nullptr);
  EXPECT_FALSE(drawn_invalid(start));

  g_object_set(replace.get(), "regexp", TRUE, "pattern", "(unclosed", nullptr);
  GtkWidget *pattern = entry_showing(GTK_WIDGET(replace.get()), "(unclosed");
  ASSERT_NE(pattern, nullptr);
  EXPECT_TRUE(drawn_invalid(pattern));
  gchar *tip = gtk_widget_get_tooltip_text(pattern);
  /* the C library's own words for the fault */
  regex_t re;
  char expected[256] = "";
  const int code = regcomp(&re, "(unclosed", REG_EXTENDED | REG_ICASE);
  regerror(code, &re, expected, sizeof(expected));
  EXPECT_STREQ(tip, expected);
  g_free(tip);
  qtest::write_file(dir_ + "/unclosed", "");
  folvan::FilePtr file = mtest::file_of(dir_ + "/unclosed");
  folvan::CharPtr same(
      folvanx_renamer_process(replace.get(), FOLVANX_FILE_INFO(file.get()), "unclosed", 0));
  EXPECT_STREQ(same.get(), "unclosed") << "a pattern that does not compile changes nothing";
  g_object_set(replace.get(), "pattern", "(closed)", nullptr);
  EXPECT_FALSE(drawn_invalid(pattern));
  gtk_widget_destroy(window);
}

/* Answers the next message dialog with response, recording its text. */
struct Answer {
  gint response;
  std::string text;
  guint source = 0;
  explicit Answer(gint r) : response(r) { source = g_timeout_add(20, poll, this); }
  ~Answer()
  {
    if (source != 0)
      g_source_remove(source);
  }
  static gboolean poll(gpointer data)
  {
    auto *self = static_cast<Answer *>(data);
    GList *windows = gtk_window_list_toplevels();
    for (GList *l = windows; l != nullptr; l = l->next) {
      if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data)))
        continue;
      gchar *text = nullptr;
      g_object_get(l->data, "text", &text, nullptr);
      self->text = text != nullptr ? text : "";
      g_free(text);
      gtk_dialog_response(GTK_DIALOG(l->data), self->response);
      self->source = 0;
      g_list_free(windows);
      return FALSE;
    }
    g_list_free(windows);
    return TRUE;
  }
};

TEST_F(RenamerModel, AFailedRenameCanRevertOrSkipAndNeverReplacesAFile)
{
  struct {
    const char *what;
    gint response; /* 1 revert, 2 skip */
    std::vector<std::string> after;
  } cases[] = {
      {"revert", 1, {"a", "b", "c", "y"}},
      {"skip", 2, {"b", "x", "y", "z"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    mtest::shell("rm -rf " + dir_ + " && mkdir " + dir_);
    std::vector<folvan::FilePtr> files;
    GList *pairs = nullptr;
    const std::vector<std::pair<std::string, std::string>> plan = {{"a", "x"}, {"b", "y"},
                                                                   {"c", "z"}};
    for (const auto &[from, to] : plan) {
      qtest::write_file(dir_ + "/" + from, from);
      files.push_back(mtest::file_of(dir_ + "/" + from));
      pairs = g_list_append(pairs, folvan_renamer_pair_new(files.back().get(), to.c_str()));
    }
    /* another program takes b's new name after the names were checked */
    qtest::write_file(dir_ + "/y", "not ours");
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *progress = folvan_renamer_progress_new();
    gtk_container_add(GTK_CONTAINER(window), progress);
    gtk_widget_show_all(window);
    Answer answer(c.response);
    folvan_renamer_progress_run(FOLVAN_RENAMER_PROGRESS(progress), pairs);
    EXPECT_EQ(answer.text, "Failed to rename \"b\" to \"y\".");
    EXPECT_FALSE(folvan_renamer_progress_running(FOLVAN_RENAMER_PROGRESS(progress)));
    EXPECT_EQ(qtest::split_lines(qtest::run({"ls", dir_}).out), c.after);
    EXPECT_EQ(qtest::read_file(dir_ + "/y"), "not ours");
    folvan_renamer_pair_list_free(pairs);
    gtk_widget_destroy(window);
  }
}

/* --- the stand-alone program --- */

class RenamerProgram : public testing::Test
{
protected:
  std::string dir_ = qtest::make_temp_dir("bulk");
  GPid pid_ = 0;

  void start(const std::vector<std::string> &names)
  {
    std::vector<std::string> args = {qtest::stage_bin("quintrel"), "-B"};
    for (const std::string &name : names)
      args.push_back(dir_ + "/" + name);
    std::vector<gchar *> argv;
    for (std::string &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr,
                              GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                          G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, &pid_, nullptr));
  }

  std::string window()
  {
    qtest::Result r = qtest::run({"timeout", "20", "xdotool", "search", "--sync", "--name",
                                  "^Bulk Rename - Rename Multiple Files$"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
  }

  void keys(const std::string &w, const std::vector<std::string> &names)
  {
    for (const std::string &key : names) {
      qtest::Result r = qtest::run({"xdotool", "key", "--window", w, key});
      EXPECT_EQ(r.status, 0) << r.err;
      mtest::spin_for(150);
    }
  }

  void stop()
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
      pid_ = 0;
    }
  }

  void TearDown() override { stop(); }

  bool listed(const std::vector<std::string> &names)
  {
    for (const std::string &name : names)
      if (!qtest::exists(dir_ + "/" + name))
        return false;
    return true;
  }
};

TEST_F(RenamerProgram, KeysChooseTheMethodReturnRenamesAndTheSettingsStay)
{
  const std::string rc = qtest::home() + "/.config/Folvan/renamerrc";
  for (const char *name : {"apple", "pear", "fig"})
    qtest::write_file(dir_ + "/" + name, name);
  start({"apple", "pear", "fig"});
  const std::string w = window();
  ASSERT_FALSE(w.empty());
  /* the methods are sorted by name: two down from the first is numbering */
  keys(w, {"Down", "Down", "Return"});
  EXPECT_TRUE(mtest::spin_until([&] { return listed({"1. apple", "2. pear", "3. fig"}); }))
      << qtest::run({"ls", dir_}).out;
  EXPECT_EQ(qtest::read_file(dir_ + "/2. pear"), "pear");
  const std::string saved = qtest::read_file(rc);
  EXPECT_NE(saved.find("LastActiveRenamer=FolvanSbrNumberRenamer"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[FolvanSbrNumberRenamer]"), std::string::npos) << saved;
  stop();

  /* the next start comes back to numbering with the stored settings, the blank after the
   * dot included */
  std::string changed = saved;
  changed.replace(changed.find("Start=1"), 7, "Start=7");
  qtest::write_file(rc, changed);
  for (const char *name : {"x", "y"})
    qtest::write_file(dir_ + "/" + name, name);
  start({"x", "y"});
  const std::string w2 = window();
  ASSERT_FALSE(w2.empty());
  keys(w2, {"Return"});
  EXPECT_TRUE(mtest::spin_until([&] { return listed({"7. x", "8. y"}); }))
      << qtest::run({"ls", dir_}).out;
}

} // namespace
