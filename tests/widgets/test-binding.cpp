// Property bindings: immediate transfer, following changes, no echo, clamping, and release
// when either object dies (run under the sanitizers by make asan).

#include <gtest/gtest.h>
#include <glib-object.h>

#include "tests/support/quintrel-log-capture.h"
#include "widgets/qel-binding.h"

namespace
{

/* A small object with a truth value, a number in 0..10 and a text, counting its writes. */
struct Thing {
  // The parent instance must be the first member: GObject casts the same address between GObject *
  // and Thing *.
  GObject parent;
  gboolean flag;
  gint count;
  gchar *text;
  // Counts calls of the property setter, so a write that stores the value already there still
  // shows up. The echo checks rest on this.
  int writes;
};
struct ThingClass {
  GObjectClass parent_class;
};

// GObject reserves property id 0, so PROP_0 fills that slot and the real ids start at 1.
enum { PROP_0, PROP_FLAG, PROP_COUNT, PROP_TEXT };

GType thing_get_type();
// Supplies thing_get_type() and the thing_parent_class pointer that thing_finalize chains up
// through, and hooks in thing_class_init and thing_init by name.
G_DEFINE_TYPE(Thing, thing, G_TYPE_OBJECT)
#define THING(o) (G_TYPE_CHECK_INSTANCE_CAST((o), thing_get_type(), Thing))

void thing_set_property(GObject *object, guint id, const GValue *value, GParamSpec *)
{
  Thing *t = THING(object);
  // Counted before the id is looked at, so a write to any of the three properties adds one.
  t->writes++;
  if (id == PROP_FLAG)
    t->flag = g_value_get_boolean(value);
  else if (id == PROP_COUNT)
    t->count = g_value_get_int(value);
  else if (id == PROP_TEXT) {
    // The old text goes first; it is NULL before the first write, which g_free accepts. The new
    // one is a copy because the GValue keeps its own string.
    g_free(t->text);
    t->text = g_value_dup_string(value);
  }
}

void thing_get_property(GObject *object, guint id, GValue *value, GParamSpec *)
{
  Thing *t = THING(object);
  if (id == PROP_FLAG)
    g_value_set_boolean(value, t->flag);
  else if (id == PROP_COUNT)
    g_value_set_int(value, t->count);
  else if (id == PROP_TEXT)
    g_value_set_string(value, t->text);
}

void thing_finalize(GObject *object)
{
  // The text must be freed before chaining up, since the parent's finalize ends the object's life
  // as a GObject.
  g_free(THING(object)->text);
  G_OBJECT_CLASS(thing_parent_class)->finalize(object);
}

void thing_class_init(ThingClass *klass)
{
  auto *oc = G_OBJECT_CLASS(klass);
  oc->set_property = thing_set_property;
  oc->get_property = thing_get_property;
  oc->finalize = thing_finalize;
  // Plain read-write flags without explicit notify: g_object_set emits "notify" after each write,
  // which is the signal a binding can follow.
  g_object_class_install_property(
      oc, PROP_FLAG, g_param_spec_boolean("flag", nullptr, nullptr, FALSE, G_PARAM_READWRITE));
  // The range 0..10 in this spec is what the clamping test runs into.
  g_object_class_install_property(
      oc, PROP_COUNT, g_param_spec_int("count", nullptr, nullptr, 0, 10, 0, G_PARAM_READWRITE));
  g_object_class_install_property(
      oc, PROP_TEXT, g_param_spec_string("text", nullptr, nullptr, nullptr, G_PARAM_READWRITE));
}

// Nothing to set up: GObject hands out zero-filled instances, so flag is FALSE, count and writes
// are 0 and text is NULL.
void thing_init(Thing *) {}

GObject *new_thing()
{
  return G_OBJECT(g_object_new(thing_get_type(), nullptr));
}

void count_destroy(gpointer data)
{
  // Serves as the destroy notification of a binding; the user data is the test's own int, so its
  // value tells how often the binding let go of that data.
  ++*static_cast<int *>(data);
}

TEST(Binding, OneWayFollowsTheSourceAtOnceAndAfter)
{
  GObject *src = new_thing(), *dst = new_thing();
  g_object_set(src, "count", 4, nullptr);
  ASSERT_NE(qel_binding_new(src, "count", dst, "text"), nullptr);
  // The source holds an int and the target a string, so 4 arrives as "4": the two properties need
  // not have the same type.
  EXPECT_STREQ(THING(dst)->text, "4") << "set at creation, before any change";
  g_object_set(src, "count", 7, nullptr);
  EXPECT_STREQ(THING(dst)->text, "7");
  // Changing the target does not travel back.
  g_object_set(dst, "text", "x", nullptr);
  EXPECT_EQ(THING(src)->count, 7);
  g_object_unref(dst);
  g_object_unref(src);
}

TEST(Binding, ValuesOutsideTheTargetRangeAreClamped)
{
  GObject *src = new_thing(), *dst = new_thing();
  g_object_set(src, "text", "999", nullptr);
  // text -> int has no GLib transform: bind count -> count through a custom conversion.
  QelBindingTransform times100 = [](const GValue *s, GValue *d, gpointer) -> gboolean {
    // The local GValue is a plain int without limits, so 3 becomes 300 here and has to be brought
    // down to 10, the top of the target's range, on the way into the property.
    g_value_set_int(d, g_value_get_int(s) * 100);
    return TRUE;
  };
  g_object_set(src, "count", 3, nullptr);
  qel_binding_new_full(src, "count", dst, "count", times100, nullptr, nullptr);
  EXPECT_EQ(THING(dst)->count, 10);
  // 0 * 100 lies inside 0..10 and passes unchanged. The target falls from 10 to 0, which also
  // shows that the custom conversion runs again on later changes.
  g_object_set(src, "count", 0, nullptr);
  EXPECT_EQ(THING(dst)->count, 0);
  g_object_unref(src);
  g_object_unref(dst);
}

TEST(Binding, FailedConversionWarnsAndLeavesTheTarget)
{
  GObject *src = new_thing(), *dst = new_thing();
  g_object_set(dst, "count", 5, nullptr);
  // The capture has to exist before the binding does, because the first transfer, and so the
  // warning, happens inside the constructor.
  qtest::LogCapture log;
  QelBindingTransform refuse = [](const GValue *, GValue *, gpointer) -> gboolean { return FALSE; };
  QelBinding *b = qel_binding_new_full(src, "flag", dst, "count", refuse, nullptr, nullptr);
  // A refused conversion is not a failed construction: the binding is still returned.
  EXPECT_NE(b, nullptr);
  EXPECT_TRUE(log.contains("qel_bind_properties_transfer: assertion 'result' failed"));
  // The 5 was stored beforehand so that a stray write of the default 0 would be noticed.
  EXPECT_EQ(THING(dst)->count, 5);
  g_object_unref(src);
  g_object_unref(dst);
}

TEST(Binding, MutualNegationKeepsTwoTogglesOppositeWithOneWriteEach)
{
  GObject *a = new_thing(), *b = new_thing();
  ASSERT_NE(qel_mutual_binding_new_with_negation(a, "flag", b, "flag"), nullptr);
  // Both flags start FALSE; creation copies from the first object to the second, so b turns TRUE
  // and a keeps its value.
  EXPECT_TRUE(THING(b)->flag);
  // Creating the binding has already written to b, so the counters restart here and cover just the
  // two changes below.
  THING(a)->writes = THING(b)->writes = 0;
  g_object_set(a, "flag", TRUE, nullptr);
  EXPECT_FALSE(THING(b)->flag);
  EXPECT_EQ(THING(b)->writes, 1);
  EXPECT_EQ(THING(a)->writes, 1) << "only the user's own write: nothing echoed back";
  // The same in the other direction: b's counter goes to 2 by this write and a's goes to 2 by the
  // transfer. An echo would push one of them to 3.
  g_object_set(b, "flag", TRUE, nullptr);
  EXPECT_FALSE(THING(a)->flag);
  EXPECT_EQ(THING(a)->writes, 2);
  EXPECT_EQ(THING(b)->writes, 2);
  g_object_unref(a);
  g_object_unref(b);
}

TEST(Binding, OneWayReleasesWhenEitherObjectDies)
{
  // One counter runs through all three parts, so the expected value climbs from 1 to 3, one for
  // each binding released.
  int freed = 0;
  // The target dies first: the source's later changes write nothing and do not fail.
  GObject *src = new_thing(), *dst = new_thing();
  qel_binding_new_full(src, "count", dst, "count", nullptr, count_destroy, &freed);
  // Drops the last reference, so dst is finalized within this call and the release can be checked
  // right after it.
  g_object_unref(dst);
  EXPECT_EQ(freed, 1);
  g_object_set(src, "count", 3, nullptr);
  // The call returns how many handlers it matched. Matching by signal id alone finds any "notify"
  // handler left on src, whoever connected it, so 0 proves that the binding took its own away.
  EXPECT_EQ(g_signal_handlers_disconnect_matched(src, G_SIGNAL_MATCH_ID,
                                                 g_signal_lookup("notify", G_TYPE_OBJECT), 0,
                                                 nullptr, nullptr, nullptr),
            0u)
      << "the notify handler is gone";
  g_object_unref(src);

  // The source dies first: the weak reference on the target is removed.
  src = new_thing();
  dst = new_thing();
  qel_binding_new_full(src, "count", dst, "count", nullptr, count_destroy, &freed);
  g_object_unref(src);
  EXPECT_EQ(freed, 2);
  g_object_unref(dst); // a stale weak reference would run freed memory here

  // Unbinding releases at once; both objects go on.
  src = new_thing();
  dst = new_thing();
  QelBinding *b = qel_binding_new_full(src, "count", dst, "count", nullptr, count_destroy, &freed);
  qel_binding_unbind(b);
  EXPECT_EQ(freed, 3);
  g_object_set(src, "count", 9, nullptr);
  // Creation copied 0 and the later 9 did not arrive.
  EXPECT_EQ(THING(dst)->count, 0);
  g_object_unref(src);
  g_object_unref(dst);
  // The deaths of both objects after the unbinding do not run the destroy notification a second
  // time.
  EXPECT_EQ(freed, 3);
}

TEST(Binding, MutualReleasesOnceWhenEitherObjectDies)
{
  // Three ways to end a mutual binding, each with fresh objects and its own counter; the trace
  // text names the way in a failure message.
  for (int which = 0; which < 3; which++) {
    SCOPED_TRACE(which == 0 ? "first dies" : which == 1 ? "second dies" : "unbound");
    int freed = 0;
    GObject *a = new_thing(), *b = new_thing();
    QelMutualBinding *m = qel_mutual_binding_new_full(a, "count", b, "count", nullptr, nullptr,
                                                      count_destroy, &freed);
    if (which == 0) {
      g_object_unref(a);
      EXPECT_EQ(freed, 1);
      g_object_set(b, "count", 2, nullptr); // nothing to write to any more
      g_object_unref(b);
    } else if (which == 1) {
      g_object_unref(b);
      EXPECT_EQ(freed, 1);
      g_object_set(a, "count", 2, nullptr);
      g_object_unref(a);
    } else {
      qel_mutual_binding_unbind(m);
      EXPECT_EQ(freed, 1);
      g_object_set(a, "count", 6, nullptr);
      // Both counts began at 0, so a 0 here means that the 6 written to a stayed there.
      EXPECT_EQ(THING(b)->count, 0);
      g_object_unref(a);
      g_object_unref(b);
    }
    EXPECT_EQ(freed, 1) << "the destroy notification runs exactly once";
  }
}

TEST(Binding, BadArgumentsWarnAndGiveNothing)
{
  GObject *a = new_thing();
  qtest::LogCapture log;
  // Each rejected argument is recognised by the check's own text in the log, so a message about
  // the wrong argument would not pass.
  EXPECT_EQ(qel_binding_new(nullptr, "flag", a, "flag"), nullptr);
  EXPECT_TRUE(log.contains("G_IS_OBJECT (src_object)"));
  EXPECT_EQ(qel_binding_new(a, "flag", nullptr, "flag"), nullptr);
  EXPECT_TRUE(log.contains("G_IS_OBJECT (dst_object)"));
  EXPECT_EQ(qel_mutual_binding_new(nullptr, "flag", a, "flag"), nullptr);
  EXPECT_TRUE(log.contains("G_IS_OBJECT (object1)"));
  EXPECT_EQ(qel_mutual_binding_new(a, "flag", nullptr, "flag"), nullptr);
  EXPECT_TRUE(log.contains("G_IS_OBJECT (object2)"));
  // Both objects are valid here, in fact the same one; the missing property name alone makes the
  // constructor give NULL.
  EXPECT_EQ(qel_binding_new(a, "flag", a, "no-such-property"), nullptr);
  EXPECT_TRUE(log.contains("no-such-property"));
  g_object_unref(a);
}

} // namespace
