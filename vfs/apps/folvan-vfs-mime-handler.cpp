// FolvanVfsMimeHandler: the base of applications and desktop actions. Its four properties
// are set once at construction; the program name is derived from the command so that a
// handler without an icon of its own can still be shown with its program's icon.

#include "vfs/apps/folvan-vfs-mime-handler.h"
#include "vfs/apps/folvan-vfs-mime-handler-private.h"

#include <cstring>

// Keeps a handler's command, flags, icon and name as GObject properties that can be set only
// during construction, and answers lookups from them. The property setter derives as it stores: a
// command also yields the base name of its program, and a relative PNG icon name loses its suffix.
// The icon lookup tries the stored icon first and then that base name. A separate scan turns a
// command's field codes into flags; the object does not run it on its own command, so the flags
// have to be passed in as a property.
enum {
  PROP_0,
  PROP_COMMAND,
  PROP_FLAGS,
  PROP_ICON,
  PROP_NAME,
  N_PROPS,
};

G_DEFINE_TYPE(FolvanVfsMimeHandler, folvan_vfs_mime_handler, G_TYPE_OBJECT)

static GParamSpec *props[N_PROPS];

namespace {

// Keeps command and binary in step, since binary is derived from command alone. The command
// "/opt/bin/view %F" gives the binary "view".
void set_command(FolvanVfsMimeHandler *handler, const gchar *command)
{
  g_free(handler->command);
  g_free(handler->binary);
  handler->command = g_strdup(command);
  handler->binary = nullptr;

  gint argc = 0;
  gchar **argv = nullptr;
  // Parsing by shell rules lets a quoted program path contain spaces. It fails on an empty command
  // or an unclosed quote, and binary then stays NULL while the command text is still kept. On
  // success there is at least one word, so argv[0] exists.
  if (command != nullptr && g_shell_parse_argv(command, &argc, &argv, nullptr)) {
    handler->binary = g_path_get_basename(argv[0]);
    g_strfreev(argv);
  }
}

/* A relative "foo.png" names the theme icon "foo"; files and other suffixes stay whole. */
void set_icon(FolvanVfsMimeHandler *handler, const gchar *icon)
{
  // The suffix is cut from the handler's own copy, so the caller's string is left as it was.
  // Reading the property back gives the shortened name.
  g_free(handler->icon);
  handler->icon = g_strdup(icon);
  if (icon == nullptr || g_path_is_absolute(icon))
    return;
  const size_t len = strlen(icon);
  // The length test keeps a bare ".png" from becoming an empty name. For "foo.png" the length is 7
  // and the terminator lands at index 3.
  if (len > 4 && g_str_has_suffix(icon, ".png"))
    handler->icon[len - 4] = '\0';
}

} // namespace

static void folvan_vfs_mime_handler_get_property(GObject *object, guint prop_id, GValue *value,
                                                 GParamSpec *pspec)
{
  FolvanVfsMimeHandler *handler = FOLVAN_VFS_MIME_HANDLER(object);
  switch (prop_id) {
  case PROP_COMMAND:
    g_value_set_string(value, handler->command);
    break;
  case PROP_FLAGS:
    g_value_set_flags(value, handler->flags);
    break;
  case PROP_ICON:
    g_value_set_string(value, handler->icon);
    break;
  case PROP_NAME:
    g_value_set_string(value, handler->name);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Runs during construction only, as every property is construct-only. Instance memory starts
// zeroed, so freeing an old value here is harmless the first time.
static void folvan_vfs_mime_handler_set_property(GObject *object, guint prop_id,
                                                 const GValue *value, GParamSpec *pspec)
{
  FolvanVfsMimeHandler *handler = FOLVAN_VFS_MIME_HANDLER(object);
  switch (prop_id) {
  case PROP_COMMAND:
    set_command(handler, g_value_get_string(value));
    break;
  case PROP_FLAGS:
    handler->flags = static_cast<FolvanVfsMimeHandlerFlags>(g_value_get_flags(value));
    break;
  case PROP_ICON:
    set_icon(handler, g_value_get_string(value));
    break;
  case PROP_NAME:
    g_free(handler->name);
    handler->name = g_value_dup_string(value);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Any of the strings may be NULL, which g_free accepts. The parent's finalize has to run last,
// after this class has released its own fields.
static void folvan_vfs_mime_handler_finalize(GObject *object)
{
  FolvanVfsMimeHandler *handler = FOLVAN_VFS_MIME_HANDLER(object);
  g_free(handler->command);
  g_free(handler->binary);
  g_free(handler->icon);
  g_free(handler->name);
  G_OBJECT_CLASS(folvan_vfs_mime_handler_parent_class)->finalize(object);
}

static void folvan_vfs_mime_handler_init(FolvanVfsMimeHandler *) {}

static void folvan_vfs_mime_handler_class_init(FolvanVfsMimeHandlerClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_vfs_mime_handler_get_property;
  gobject_class->set_property = folvan_vfs_mime_handler_set_property;
  gobject_class->finalize = folvan_vfs_mime_handler_finalize;

  // Construct-only makes GObject set each property while the object is built, with the default if
  // the caller gives none, and refuse later writes. The names and descriptions are literals, so
  // GObject need not copy them.
  const GParamFlags flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY
                                                     | G_PARAM_STATIC_STRINGS);
  props[PROP_COMMAND] = g_param_spec_string("command", "Command",
                                            "The command to run the mime handler", nullptr, flags);
  props[PROP_FLAGS] = g_param_spec_flags("flags", "Flags", "The flags for the mime handler",
                                         FOLVAN_VFS_TYPE_VFS_MIME_HANDLER_FLAGS, 0, flags);
  props[PROP_ICON] = g_param_spec_string("icon", "Icon", "The icon of the mime handler", nullptr,
                                         flags);
  props[PROP_NAME] = g_param_spec_string("name", "Name", "The name of the mime handler", nullptr,
                                         flags);
  // Property id 0 is reserved by GObject, so props[PROP_0] stays NULL and the real ids start at 1.
  g_object_class_install_properties(gobject_class, N_PROPS, props);
}

const gchar *folvan_vfs_mime_handler_get_command(FolvanVfsMimeHandler *mime_handler)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_HANDLER(mime_handler), NULL);
  return mime_handler->command;
}

const gchar *folvan_vfs_mime_handler_get_name(FolvanVfsMimeHandler *mime_handler)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_HANDLER(mime_handler), NULL);
  return mime_handler->name;
}

FolvanVfsMimeHandlerFlags folvan_vfs_mime_handler_get_flags(FolvanVfsMimeHandler *mime_handler)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_HANDLER(mime_handler), (FolvanVfsMimeHandlerFlags)0);
  return mime_handler->flags;
}

const gchar *folvan_vfs_mime_handler_lookup_icon_name(FolvanVfsMimeHandler *mime_handler,
                                                      FolvanVfsIconTest has_icon,
                                                      gpointer user_data)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_HANDLER(mime_handler), NULL);
  g_return_val_if_fail(has_icon != NULL, NULL);
  const gchar *icon = mime_handler->icon;
  // An absolute path is returned without asking has_icon or looking at the disk; only theme names
  // are put to the test. A NULL or empty icon goes straight on to the program name.
  if (icon != nullptr && *icon != '\0'
      && (g_path_is_absolute(icon) || has_icon(icon, user_data)))
    return icon;
  if (mime_handler->binary != nullptr && has_icon(mime_handler->binary, user_data))
    return mime_handler->binary;
  return nullptr;
}

FolvanVfsMimeHandlerFlags _folvan_vfs_mime_handler_command_flags(const gchar *command)
{
  guint flags = 0;
  for (const gchar *p = command; p != nullptr && *p != '\0'; ++p) {
    // A "%" at the very end has no code after it and is ignored. A NULL command never enters the
    // loop and gives no flags.
    if (*p != '%' || p[1] == '\0')
      continue;
    // Stepping onto the code character consumes it, so "%%U" reads as a literal percent followed
    // by "U" and sets nothing, while "view %U" sets both flags.
    switch (*++p) {
    case 'F':
      flags |= FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI;
      break;
    case 'U':
      flags |= FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI | FOLVAN_VFS_MIME_HANDLER_SUPPORTS_URIS;
      break;
    case 'u':
      flags |= FOLVAN_VFS_MIME_HANDLER_SUPPORTS_URIS;
      break;
    default: /* "%%" included: its second "%" is not a code */
      break;
    }
  }
  return static_cast<FolvanVfsMimeHandlerFlags>(flags);
}
