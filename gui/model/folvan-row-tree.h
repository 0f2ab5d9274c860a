#pragma once
// The rows of the list model: an AVL tree ordered by row position, each node counting the
// rows below it, so that the row at a position, the position of a row, insertion and removal
// all take logarithmic time. Nodes never move in memory while they are rows, which is what
// lets tree iterators point at them for as long as the row exists. Main thread.

#include <glib.h>
#include <vector>

typedef struct _FolvanFile FolvanFile;

namespace folvan
{

struct RowNode {
  RowNode *left = nullptr;
  RowNode *right = nullptr;
  RowNode *parent = nullptr;
  FolvanFile *file = nullptr; /* the model's reference */
  gint64 counted_size = -1;   /* the size the model's total holds for this row, -1: none */
  guint32 count = 1;          /* nodes in this subtree */
  gint8 height = 1;
};

class RowTree
{
public:
  RowTree() = default;
  RowTree(const RowTree &) = delete;
  RowTree &operator=(const RowTree &) = delete;

  guint size() const { return root_ != nullptr ? root_->count : 0; }
  bool empty() const { return root_ == nullptr; }
  RowNode *first() const;
  RowNode *last() const;
  /* The row at position, or nullptr past the end. */
  RowNode *nth(guint position) const;
  static RowNode *next(const RowNode *node);
  static guint position(const RowNode *node);

  /* Links node in before before (nullptr: at the end). */
  void insert_before(RowNode *before, RowNode *node);
  /* The first row that comes after a new row, given less(row) = "the new row comes before
   * row" on rows that are in order: the new row goes after every row equal to it. */
  template <typename Less> RowNode *upper_bound(const Less &less) const
  {
    RowNode *result = nullptr;
    for (RowNode *n = root_; n != nullptr;) {
      if (less(n)) {
        result = n;
        n = n->left;
      } else {
        n = n->right;
      }
    }
    return result;
  }
  /* Unlinks node (which stays allocated and becomes a lone node). */
  void remove(RowNode *node);
  /* Makes nodes the rows, in their order (every node is relinked). */
  void assign(const std::vector<RowNode *> &nodes);
  /* Appends the rows in order. */
  void collect(std::vector<RowNode *> &out) const;
  /* Unlinks every row and returns them in order. */
  std::vector<RowNode *> take_all();

private:
  RowNode *build(RowNode *const *nodes, gsize n, RowNode *parent);
  void replace_child(RowNode *parent, RowNode *old_child, RowNode *new_child);
  void rotate_left(RowNode *x);
  void rotate_right(RowNode *x);
  RowNode *rebalance(RowNode *node);
  void retrace(RowNode *node);

  RowNode *root_ = nullptr;
};

} // namespace folvan
