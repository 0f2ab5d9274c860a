// The row tree of the list model against a plain vector: random insertions, removals and
// rebuilds keep positions, order and the logarithmic height.

#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

#include "gui/model/folvan-row-tree.h"

using folvan::RowNode;
using folvan::RowTree;

namespace
{

/* Checks links, counts and AVL balance below n; returns the subtree's height. */
int check_subtree(const RowNode *n, const RowNode *parent, guint *count)
{
  // An empty subtree has height 0 and count 0, which gives a leaf height 1 and count 1 in the sums
  // below.
  if (n == nullptr) {
    *count = 0;
    return 0;
  }
  EXPECT_EQ(n->parent, parent);
  guint left_count, right_count;
  int hl = check_subtree(n->left, n, &left_count);
  int hr = check_subtree(n->right, n, &right_count);
  EXPECT_LE(std::abs(hl - hr), 1) << "a subtree leans by two";
  EXPECT_EQ(n->count, 1 + left_count + right_count);
  EXPECT_EQ(n->height, 1 + std::max(hl, hr));
  *count = n->count;
  return n->height;
}

void check(const RowTree &tree, const std::vector<RowNode *> &expected)
{
  // The sizes are asserted first, because the loop below uses indexes of the vector on the tree.
  ASSERT_EQ(tree.size(), expected.size());
  std::vector<RowNode *> in_order;
  tree.collect(in_order);
  ASSERT_EQ(in_order, expected);
  for (guint i = 0; i < expected.size(); i++) {
    ASSERT_EQ(tree.nth(i), expected[i]) << i;
    ASSERT_EQ(RowTree::position(expected[i]), i);
  }
  EXPECT_EQ(tree.nth((guint)expected.size()), nullptr);
  if (!expected.empty()) {
    RowNode *root = expected[0];
    while (root->parent != nullptr)
      root = root->parent;
    guint count;
    int height = check_subtree(root, nullptr, &count);
    // For 7 rows the bound is 1.45 * log2(9), about 4.6, so a height of 4 passes and 5 fails.
    EXPECT_LE(height, 1.45 * std::log2((double)expected.size() + 2)) << "AVL height bound";
    EXPECT_EQ(tree.first(), expected.front());
    EXPECT_EQ(tree.last(), expected.back());
  } else {
    EXPECT_EQ(tree.first(), nullptr);
  }
}

TEST(RowTree, RandomEditsKeepPositionsAndBalance)
{
  // The fixed seed makes the generator produce the same numbers on each run, so a failing step can
  // be reached again.
  std::mt19937 random(7);
  RowTree tree;
  std::vector<RowNode *> reference;
  for (int step = 0; step < 4000; step++) {
    // Six in ten steps insert, three remove and one reorders, so the tree grows by about 0.3 rows
    // a step.
    const unsigned op = random() % 10;
    if (op < 6 || reference.empty()) {
      auto *node = new RowNode;
      gsize at = random() % (reference.size() + 1);
      // A null successor appends the node. This happens when at equals the size, and also for the
      // first node of an empty tree.
      tree.insert_before(at < reference.size() ? reference[at] : nullptr, node);
      reference.insert(reference.begin() + (gssize)at, node);
    } else if (op < 9) {
      gsize at = random() % reference.size();
      // The node is unlinked before it is deleted, since its neighbours still point to it until
      // then.
      tree.remove(reference[at]);
      delete reference[at];
      reference.erase(reference.begin() + (gssize)at);
    } else {
      /* a re-sort: the same nodes relinked in a new order */
      std::shuffle(reference.begin(), reference.end(), random);
      tree.assign(reference);
    }
    if (step % 97 == 0 || step > 3990)
      check(tree, reference);
  }
  check(tree, reference);
  // take_all hands the nodes back and leaves the tree empty; the caller deletes them.
  for (RowNode *n : tree.take_all())
    delete n;
  EXPECT_TRUE(tree.empty());
}

TEST(RowTree, UpperBoundFindsThePlaceAfterEqualRows)
{
  RowTree tree;
  std::vector<RowNode *> nodes;
  const int keys[] = {1, 2, 2, 2, 3, 5};
  for (int k : keys) {
    auto *n = new RowNode;
    n->counted_size = k; /* the key, for this test */
    nodes.push_back(n);
  }
  tree.assign(nodes);
  const struct {
    int key;
    guint position; /* where a new row of key goes */
  } cases[] = {{0, 0}, {1, 1}, {2, 4}, {4, 5}, {5, 6}, {9, 6}};
  for (const auto &c : cases) {
    // The predicate must be false for a first run of rows and true for the rest. For key 2 it
    // first holds at the 3, position 4; for key 9 it holds nowhere, and the null result stands for
    // the end, 6.
    RowNode *before = tree.upper_bound([&](RowNode *n) { return c.key < n->counted_size; });
    guint position = before != nullptr ? RowTree::position(before) : tree.size();
    EXPECT_EQ(position, c.position) << c.key;
  }
  for (RowNode *n : tree.take_all())
    delete n;
}

} // namespace
