// The row tree. Every change walks from the changed place up to the root, refreshing counts and
// heights and rotating where a subtree leans by two; that walk is O(log n) and keeps the
// counts right without a second pass.

#include "gui/model/folvan-row-tree.h"

#include <algorithm>

namespace folvan
{

namespace
{

// An empty child counts as zero, so callers can add up both sides of a node without testing for
// nullptr.
inline guint32 count_of(const RowNode *n)
{
  return n != nullptr ? n->count : 0;
}

inline gint height_of(const RowNode *n)
{
  return n != nullptr ? n->height : 0;
}

// Looks only at the direct children, so they must already be right: callers go from the bottom up.
inline void update(RowNode *n)
{
  n->count = 1 + count_of(n->left) + count_of(n->right);
  n->height = (gint8)(1 + std::max(height_of(n->left), height_of(n->right)));
}

inline RowNode *leftmost(RowNode *n)
{
  while (n->left != nullptr)
    n = n->left;
  return n;
}

inline RowNode *rightmost(RowNode *n)
{
  while (n->right != nullptr)
    n = n->right;
  return n;
}

// Clears the links and resets the tallies only; the file and counted_size of the row stay as they
// are.
void make_lone(RowNode *n)
{
  n->left = n->right = n->parent = nullptr;
  n->count = 1;
  n->height = 1;
}

} // namespace

RowNode *RowTree::first() const
{
  return root_ != nullptr ? leftmost(root_) : nullptr;
}

RowNode *RowTree::last() const
{
  return root_ != nullptr ? rightmost(root_) : nullptr;
}

// Left subtree sizes steer the descent. With 3 rows on the left, position 3 is the node itself and
// position 5 becomes position 1 of the right subtree (5 - 4).
RowNode *RowTree::nth(guint position) const
{
  RowNode *n = root_;
  while (n != nullptr) {
    guint left = count_of(n->left);
    if (position < left) {
      n = n->left;
    } else if (position == left) {
      return n;
    } else {
      position -= left + 1;
      n = n->right;
    }
  }
  return nullptr;
}

// Without a right subtree, climbs until it leaves a left child; the parent there comes next. After
// the last row this ends as nullptr.
RowNode *RowTree::next(const RowNode *node)
{
  if (node->right != nullptr)
    return leftmost(node->right);
  while (node->parent != nullptr && node == node->parent->right)
    node = node->parent;
  return node->parent;
}

// Starts with the rows on the node's own left, then adds, for each step up out of a right child,
// the parent and the parent's left subtree.
guint RowTree::position(const RowNode *node)
{
  guint position = count_of(node->left);
  for (; node->parent != nullptr; node = node->parent)
    if (node == node->parent->right)
      position += count_of(node->parent->left) + 1;
  return position;
}

// Leaves the links of old_child alone. A null parent means old_child was the root.
void RowTree::replace_child(RowNode *parent, RowNode *old_child, RowNode *new_child)
{
  if (parent == nullptr)
    root_ = new_child;
  else if (parent->left == old_child)
    parent->left = new_child;
  else
    parent->right = new_child;
  if (new_child != nullptr)
    new_child->parent = parent;
}

// Needs a right child. x ends up below y, so x is updated first and y then reads its new numbers.
void RowTree::rotate_left(RowNode *x)
{
  RowNode *y = x->right;
  x->right = y->left;
  if (y->left != nullptr)
    y->left->parent = x;
  replace_child(x->parent, x, y);
  y->left = x;
  x->parent = y;
  update(x);
  update(y);
}

void RowTree::rotate_right(RowNode *x)
{
  RowNode *y = x->left;
  x->left = y->right;
  if (y->right != nullptr)
    y->right->parent = x;
  replace_child(x->parent, x, y);
  y->right = x;
  x->parent = y;
  update(x);
  update(y);
}

// Returns the node now heading the subtree. When the inner grandchild is the taller one, a first
// rotation moves that height to the outside, since a single rotation would only shift the lean to
// the other side.
RowNode *RowTree::rebalance(RowNode *n)
{
  const gint balance = height_of(n->left) - height_of(n->right);
  if (balance > 1) {
    if (height_of(n->left->left) < height_of(n->left->right))
      rotate_left(n->left);
    rotate_right(n);
    return n->parent;
  }
  if (balance < -1) {
    if (height_of(n->right->right) < height_of(n->right->left))
      rotate_right(n->right);
    rotate_left(n);
    return n->parent;
  }
  return n;
}

// Goes on to the root even where heights have settled, because every ancestor's count has changed.
void RowTree::retrace(RowNode *n)
{
  while (n != nullptr) {
    update(n);
    n = rebalance(n)->parent;
  }
}

void RowTree::insert_before(RowNode *before, RowNode *node)
{
  make_lone(node);
  if (root_ == nullptr) {
    root_ = node;
    return;
  }
  RowNode *parent;
  if (before == nullptr) {
    parent = rightmost(root_);
    parent->right = node;
  } else if (before->left == nullptr) {
    // A free left slot is directly before the row; otherwise the slot is to the right of its
    // predecessor, the rightmost node on its left.
    parent = before;
    parent->left = node;
  } else {
    parent = rightmost(before->left);
    parent->right = node;
  }
  node->parent = parent;
  retrace(parent);
}

void RowTree::remove(RowNode *z)
{
  RowNode *from;
  if (z->left == nullptr || z->right == nullptr) {
    RowNode *child = z->left != nullptr ? z->left : z->right;
    // from is the lowest node whose subtree changed, which is where retracing has to begin.
    from = z->parent;
    replace_child(z->parent, z, child);
  } else {
    /* the successor takes z's place; nodes move, never their rows */
    RowNode *s = leftmost(z->right);
    if (s->parent != z) {
      from = s->parent;
      from->left = s->right;
      if (s->right != nullptr)
        s->right->parent = from;
      s->right = z->right;
      z->right->parent = s;
    } else {
      from = s;
    }
    s->left = z->left;
    z->left->parent = s;
    replace_child(z->parent, z, s);
  }
  make_lone(z);
  retrace(from);
}

// Overwrites old links unread. The halves differ by at most one node, which keeps the tree
// balanced: of 4 nodes, index 2 heads 2 on the left and 1 on the right.
RowNode *RowTree::build(RowNode *const *nodes, gsize n, RowNode *parent)
{
  if (n == 0)
    return nullptr;
  const gsize mid = n / 2;
  RowNode *node = nodes[mid];
  node->parent = parent;
  node->left = build(nodes, mid, node);
  node->right = build(nodes + mid + 1, n - mid - 1, node);
  update(node);
  return node;
}

void RowTree::assign(const std::vector<RowNode *> &nodes)
{
  root_ = build(nodes.data(), nodes.size(), nullptr);
}

void RowTree::collect(std::vector<RowNode *> &out) const
{
  out.reserve(out.size() + size());
  for (RowNode *n = first(); n != nullptr; n = next(n))
    out.push_back(n);
}

std::vector<RowNode *> RowTree::take_all()
{
  std::vector<RowNode *> nodes;
  // Collecting comes first, as next() needs the links that make_lone clears.
  collect(nodes);
  root_ = nullptr;
  for (RowNode *n : nodes)
    make_lone(n);
  return nodes;
}

} // namespace folvan
