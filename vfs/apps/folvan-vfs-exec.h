#pragma once
// Command templates: expanding the field codes of a desktop-entry command ("%f", "%U", ...)
// into a command line, and splitting it into the argument vector of a program.
//
// Every value a field code brings in (file names, URIs, names, icons) is quoted for the place
// where the code stands, so that it can never add, split or run words of its own:
//  - outside quotes the value becomes literal text of the line's words (one word per file);
//  - inside '...' or "..." the quoted text is taken as a command string for a shell (sh -c,
//    terminal -e), so the value arrives there shell-quoted, and quoted again for the quotes
//    around it; a file name therefore reaches the program that finally runs as one literal
//    word. Where that command string uses syntax whose quoting cannot be followed safely
//    (command substitution, backquotes, "${", here-documents, "$'"), a code fails the
//    expansion instead of guessing.
// Any thread; no state.

#include <glib.h>
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

/* How the expanded line is read afterwards. */
typedef enum {
  FOLVAN_VFS_EXEC_SYNTAX_ARGV = 0,  /* split into words by g_shell_parse_argv */
  FOLVAN_VFS_EXEC_SYNTAX_SHELL = 1, /* run by the system shell (sh -c) */
} FolvanVfsExecSyntax;

typedef enum {
  FOLVAN_VFS_EXEC_EXPAND_NONE = 0,
  /* for ARGV lines, "$NAME" and "${NAME}" outside quotes become the variable's value split
   * into words, inside "..." its literal text; in '...' and in SHELL lines they are left to
   * the shell that reads them; a backslash escapes as the line's reader says, "\%" is a
   * literal "%" */
  FOLVAN_VFS_EXEC_EXPAND_ENV = 1 << 0,
  /* a "%" at the very end of the template is kept (otherwise it is dropped) */
  FOLVAN_VFS_EXEC_EXPAND_KEEP_TRAILING_PERCENT = 1 << 1,
} FolvanVfsExecExpandFlags;

/* The values of the field code "%<code>": appends newly allocated strings to values (a
 * g_free'ing array); none for a code that is unknown or has no value. Text appended to
 * literal is written before the values as if the template had it (only when there are
 * values). FALSE with error fails the whole expansion. "%%" never reaches it. */
typedef gboolean (*FolvanVfsExecFieldFunc)(gchar code, GPtrArray *values, GString *literal,
                                           gpointer user_data, GError **error);

/* Newly allocated command line: prefix_words (may be NULL) each as one quoted word, then the
 * template with its field codes replaced; NULL with error when a value cannot be placed
 * safely (G_SHELL_ERROR_BAD_QUOTING) or field_func fails. */
gchar *folvan_vfs_exec_expand(const gchar *tmpl, FolvanVfsExecSyntax syntax,
                              FolvanVfsExecExpandFlags flags, gchar **prefix_words,
                              FolvanVfsExecFieldFunc field_func, gpointer user_data,
                              GError **error);

/* Expands a handler's command for paths (may be NULL) with the desktop-entry field codes
 * %f %F %u %U %d %D %n %N %c %i %k, inside a terminal emulator when in_terminal and one is
 * found, and splits it: TRUE and a new argument vector, or FALSE with error. */
gboolean folvan_vfs_exec_parse(const gchar *exec, gboolean expand_env,
                               FolvanVfsPathList *path_list, const gchar *icon,
                               const gchar *name, const gchar *path, gboolean in_terminal,
                               gint *argc, gchar ***argv, GError **error);

/* Newly allocated copy of text with every "%" doubled, so that it stands for itself in a
 * template (a program's own file name may contain "%f"). */
gchar *folvan_vfs_exec_escape_percent(const gchar *text);

/* Newly allocated form of a command that the desktop-entry format accepts as "Exec" and
 * that expands exactly as command does (words double-quoted where needed, unknown codes
 * dropped); NULL when command cannot be split into words. */
gchar *folvan_vfs_exec_quote_for_desktop(const gchar *command);

G_END_DECLS
