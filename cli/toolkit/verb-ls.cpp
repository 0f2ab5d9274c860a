// Verb "ls": a folder as the file manager's views show it. The folder is read through the
// folder object into the list model, and its rows are printed in the model's order with the
// model's cell texts, one row a line, then the statusbar text. With --watch the rows that come,
// go and change afterwards follow as "added", "removed" and "changed" lines until interrupted.

#include "cli/quintrel-vfs-cli.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <glib-unix.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-file.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-list-model.h"

namespace
{

struct ColumnName {
  const char *name;
  FolvanColumn column;
};

constexpr ColumnName kColumns[] = {
    {"name", FOLVAN_COLUMN_NAME},
    {"size", FOLVAN_COLUMN_SIZE},
    {"type", FOLVAN_COLUMN_TYPE},
    {"date-modified", FOLVAN_COLUMN_DATE_MODIFIED},
    {"date-accessed", FOLVAN_COLUMN_DATE_ACCESSED},
    {"group", FOLVAN_COLUMN_GROUP},
    {"owner", FOLVAN_COLUMN_OWNER},
    {"permissions", FOLVAN_COLUMN_PERMISSIONS},
    {"mime-type", FOLVAN_COLUMN_MIME_TYPE},
    {"file-name", FOLVAN_COLUMN_FILE_NAME},
    {"meta-info", FOLVAN_COLUMN_METAINFO},
    {"none", FOLVAN_COLUMN_NONE},
};

bool column_from_name(const char *name, FolvanColumn *column)
{
  for (const auto &c : kColumns)
    if (strcmp(c.name, name) == 0) {
      *column = c.column;
      return true;
    }
  return false;
}

bool parse_column_list(const char *text, std::vector<FolvanColumn> &columns)
{
  folvan::StrvPtr names(g_strsplit(text, ",", -1));
  for (gchar **n = names.get(); *n != nullptr; n++) {
    FolvanColumn column;
    if (!column_from_name(*n, &column) || column == FOLVAN_COLUMN_NONE)
      return false;
    columns.push_back(column);
  }
  return !columns.empty();
}

/* What a running --watch needs in its handlers. */
struct Watch {
  GtkTreeModel *model;
  const std::vector<FolvanColumn> *columns;
  GMainLoop *loop;
  bool folder_gone = false;
};

void append_row(std::string &out, GtkTreeModel *model, GtkTreeIter *iter,
                const std::vector<FolvanColumn> &columns)
{
  for (gsize i = 0; i < columns.size(); i++) {
    if (i > 0)
      out += '\t';
    GValue value = G_VALUE_INIT;
    gtk_tree_model_get_value(model, iter, columns[i], &value);
    const gchar *text = g_value_get_string(&value);
    if (text != nullptr && cli::escapes(stdout))
      cli::append_escaped(out, text);
    else
      out += text != nullptr ? text : "";
    g_value_unset(&value);
  }
  out += '\n';
}

void print_event(const char *what, GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *iter,
                 const std::vector<FolvanColumn> &columns)
{
  std::string line = what;
  line += '\t';
  line += std::to_string(gtk_tree_path_get_indices(path)[0]);
  line += '\t';
  append_row(line, model, iter, columns);
  fputs(line.c_str(), stdout);
  fflush(stdout);
}

void on_row_inserted(GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *iter, Watch *watch)
{
  print_event("added", model, path, iter, *watch->columns);
}

void on_row_changed(GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *iter, Watch *watch)
{
  print_event("changed", model, path, iter, *watch->columns);
}

/* Runs before the model removes the rows, so their places and texts are still there. */
void on_files_removed(FolvanFolder *, GList *files, Watch *watch)
{
  for (GList *l = files; l != nullptr; l = l->next) {
    GtkTreeIter iter;
    if (!folvan_list_model_get_iter_for_file(FOLVAN_LIST_MODEL(watch->model), FOLVAN_FILE(l->data),
                                             &iter))
      continue;
    GtkTreePath *path = gtk_tree_model_get_path(watch->model, &iter);
    print_event("removed", watch->model, path, &iter, *watch->columns);
    gtk_tree_path_free(path);
  }
}

void on_folder_destroyed(FolvanFolder *folder, Watch *watch)
{
  folvan::CharPtr name(folvan_vfs_path_dup_string(
      folvan_file_get_path(folvan_folder_get_corresponding_file(folder))));
  printf("deleted\t%s\n", cli::shown(name.get()).c_str());
  fflush(stdout);
  /* Nothing is left to follow: a script waiting on the watch learns it ended by itself. */
  cli::fail("ls", "the folder \"%s\" was deleted; the watch ended", name.get());
  watch->folder_gone = true;
  g_main_loop_quit(watch->loop);
}

gboolean quit(gpointer loop)
{
  g_main_loop_quit(static_cast<GMainLoop *>(loop));
  return G_SOURCE_REMOVE;
}

void print_rows(FolvanListModel *model, const std::vector<FolvanColumn> &columns)
{
  GtkTreeModel *tree_model = GTK_TREE_MODEL(model);
  std::string out;
  out.reserve(1 << 20);
  GtkTreeIter iter;
  for (gboolean valid = gtk_tree_model_get_iter_first(tree_model, &iter); valid;
       valid = gtk_tree_model_iter_next(tree_model, &iter)) {
    append_row(out, tree_model, &iter, columns);
    if (out.size() > (1 << 20) - 8192) {
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  folvan::CharPtr status(folvan_list_model_get_statusbar_text(model, nullptr));
  out += status.get();
  out += '\n';
  fwrite(out.data(), 1, out.size(), stdout);
  fflush(stdout);
}

int verb_ls(int argc, char **argv)
{
  gchar *sort = nullptr, *date_style = nullptr, *column_list = nullptr;
  gboolean descending = FALSE, folders_first = FALSE, hidden = FALSE, ignore_case = FALSE,
           watch = FALSE;
  GOptionEntry entries[] = {
      {"sort", 's', 0, G_OPTION_ARG_STRING, &sort,
       "Sort by COLUMN: name (the default), size, type, date-modified, date-accessed, group, "
       "owner, permissions, mime-type, file-name, or none (the order the folder was read in)",
       "COLUMN"},
      {"descending", 'r', 0, G_OPTION_ARG_NONE, &descending, "Sort in descending order", nullptr},
      {"folders-first", 'f', 0, G_OPTION_ARG_NONE, &folders_first,
       "Folders before other files, in either order", nullptr},
      {"hidden", 'a', 0, G_OPTION_ARG_NONE, &hidden, "Show hidden files", nullptr},
      {"ignore-case", 'i', 0, G_OPTION_ARG_NONE, &ignore_case, "Sort names without case", nullptr},
      {"date-style", 'd', 0, G_OPTION_ARG_STRING, &date_style,
       "Dates as simple (the default), short, long or iso", "STYLE"},
      {"columns", 'c', 0, G_OPTION_ARG_STRING, &column_list,
       "The cells of a row, comma-separated (name,size,type,date-modified by default; any "
       "sort column but none, and meta-info)",
       "LIST"},
      {"watch", 'w', 0, G_OPTION_ARG_NONE, &watch,
       "Then print added, removed and changed rows until interrupted", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  bool parsed = cli::parse_options("ls", entries, &argc, &argv);
  folvan::CharPtr sort_owner(sort), style_owner(date_style), columns_owner(column_list);
  if (!parsed)
    return 2;
  if (argc != 2)
    return cli::usage("ls", "give exactly one folder");

  FolvanColumn sort_column = FOLVAN_COLUMN_NAME;
  if (sort != nullptr &&
      (!column_from_name(sort, &sort_column) || sort_column == FOLVAN_COLUMN_METAINFO))
    return cli::usage("ls", "unknown sort column \"%s\"", sort);
  FolvanDateStyle style = FOLVAN_DATE_STYLE_SIMPLE;
  if (date_style != nullptr) {
    auto *klass = static_cast<GEnumClass *>(g_type_class_ref(FOLVAN_TYPE_DATE_STYLE));
    GEnumValue *value = g_enum_get_value_by_nick(klass, date_style);
    if (value != nullptr)
      style = (FolvanDateStyle)value->value;
    g_type_class_unref(klass);
    if (value == nullptr)
      return cli::usage("ls", "unknown date style \"%s\"", date_style);
  }
  std::vector<FolvanColumn> columns;
  if (!parse_column_list(column_list != nullptr ? column_list : "name,size,type,date-modified",
                         columns))
    return cli::usage("ls", "bad column list \"%s\"", column_list);

  folvan::ErrorPtr err;
  folvan::FilePtr file(
      folvan_file_get_for_uri(cli::absolute_identifier(argv[1]).c_str(), err.out()));
  if (!file)
    return cli::fail("ls", "%s", err->message);
  if (!folvan_file_is_directory(file.get()))
    return cli::fail("ls", "\"%s\" is not a folder", argv[1]);
  folvan::FolderPtr folder(folvan_folder_get_for_file(file.get()));
  if (const GError *error = folvan_folder_get_error(folder.get()))
    return cli::fail("ls", "%s", error->message);

  folvan::ListModelPtr model(folvan_list_model_new());
  folvan_list_model_set_case_sensitive(model.get(), !ignore_case);
  folvan_list_model_set_folders_first(model.get(), folders_first);
  folvan_list_model_set_show_hidden(model.get(), hidden);
  folvan_list_model_set_date_style(model.get(), style);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model.get()), sort_column,
                                       descending ? GTK_SORT_DESCENDING : GTK_SORT_ASCENDING);

  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
  Watch state{GTK_TREE_MODEL(model.get()), &columns, loop};
  if (watch) {
    /* before the model's own handler: the rows are still there */
    g_signal_connect(folder.get(), "files-removed", G_CALLBACK(on_files_removed), &state);
    g_signal_connect(folder.get(), "destroy", G_CALLBACK(on_folder_destroyed), &state);
  }
  folvan_list_model_set_folder(model.get(), folder.get());
  /* the order and the statusbar as a window shows them once the records are read */
  g_free(folvan_list_model_get_statusbar_text(model.get(), nullptr));
  while (folvan_list_model_get_completing(model.get()))
    g_main_context_iteration(nullptr, TRUE);
  print_rows(model.get(), columns);

  if (watch) {
    g_signal_connect(model.get(), "row-inserted", G_CALLBACK(on_row_inserted), &state);
    g_signal_connect(model.get(), "row-changed", G_CALLBACK(on_row_changed), &state);
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_main_loop_run(loop);
    g_signal_handlers_disconnect_by_data(folder.get(), &state);
    g_signal_handlers_disconnect_by_data(model.get(), &state);
  }
  g_main_loop_unref(loop);
  return state.folder_gone ? 1 : 0;
}

} // namespace

QUINTREL_VFS_VERB(ls, "ls",
                  "[--sort COLUMN] [--descending] [--folders-first] [--hidden] [--ignore-case] "
                  "[--date-style STYLE] [--columns LIST] [--watch] DIR",
                  "List a folder as the views show it: rows in the model's order with its cell "
                  "texts, then the statusbar text",
                  verb_ls);
