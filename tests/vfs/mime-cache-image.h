/*
 * Lays out a binary cache in one growing byte string. Callers fill the public lists, then build()
 * writes a 32-byte header, appends one table after another and stores the offset of each in its
 * header slot. A table that points at later data is reserved as zeros first and patched once that
 * data has its offset. Links are kept as offsets because appending may move the string's memory.
 * Nested suffix nodes and matchlets are written by recursion.
 */
#pragma once
// Builds "mime.cache" images of format 1.0 for the tests and the fuzz seeds (the installed
// update-mime-database writes newer formats only).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qtest
{

class MimeCacheImage
{
public:
  struct Node {
    uint32_t character;
    std::string type; /* empty: no suffix ends here */
    std::vector<Node> children;
  };
  struct Matchlet {
    uint32_t range_start = 0, range_length = 1, word_size = 1;
    std::string value, mask;
    std::vector<Matchlet> children;
  };
  struct Match {
    uint32_t priority;
    std::string type;
    std::vector<Matchlet> matchlets;
  };

  std::vector<std::pair<std::string, std::string>> aliases, literals, globs; /* sorted by caller */
  std::vector<std::pair<std::string, std::vector<std::string>>> parents;
  std::vector<Node> roots;
  std::vector<Match> magic;
  uint32_t max_extent = 0;

  // Enters a suffix (".tar.gz") into the tree; ASCII only.
  void add_suffix(const std::string &suffix, const std::string &type)
  {
    // Walks down one character per level and inserts a missing node before the first larger
    // sibling, so each level stays in ascending order. After ".tar.gz", adding ".gz" reuses the
    // '.' node and puts 'g' ahead of 't'.
    std::vector<Node> *level = &roots;
    Node *node = nullptr;
    for (char c : suffix) {
      auto it = level->begin();
      while (it != level->end() && it->character < (uint32_t)(unsigned char)c)
        ++it;
      if (it == level->end() || it->character != (uint32_t)(unsigned char)c)
        it = level->insert(it, Node{(uint32_t)(unsigned char)c, {}, {}});
      // Taken only after the insertion, which can move the siblings and leave older pointers
      // dangling.
      node = &*it;
      level = &node->children;
    }
    // The suffix needs at least one character, or node is still null here. Adding a suffix again
    // replaces its type.
    node->type = type;
  }

  // The version goes into the header alone; the tables keep the 1.0 layout whatever is passed.
  // Since bytes_ is reset first, one image can be built several times.
  std::string build(uint16_t major = 1, uint16_t minor = 0)
  {
    bytes_.assign(32, '\0');
    bytes_[0] = (char)(major >> 8);
    bytes_[1] = (char)major;
    bytes_[2] = (char)(minor >> 8);
    bytes_[3] = (char)minor;
    set32(4, pairs(aliases));
    set32(8, parent_list());
    set32(12, pairs(literals));
    uint32_t tree = reserve(8);
    set32(16, tree);
    set32(tree, (uint32_t)roots.size());
    set32(tree + 4, nodes(roots));
    set32(20, pairs(globs));
    set32(24, magic_list());
    set32(28, reserve(4)); /* an empty namespace list */
    return bytes_;
  }

private:
  std::string bytes_;

  // Pads to a multiple of four, then appends n zero bytes: at size 37 the block starts at 40. With
  // n = 0 it only aligns.
  uint32_t reserve(size_t n)
  {
    while (bytes_.size() % 4 != 0)
      bytes_.push_back('\0');
    uint32_t at = (uint32_t)bytes_.size();
    bytes_.append(n, '\0');
    return at;
  }
  // Stores the highest byte first, so 300 becomes 00 00 01 2c. The four bytes must have been
  // reserved before.
  void set32(uint32_t at, uint32_t v)
  {
    for (int i = 0; i < 4; i++)
      bytes_[at + i] = (char)(v >> (24 - 8 * i));
  }
  // Texts are not aligned; the next reserve() makes up for that.
  uint32_t text(const std::string &s)
  {
    uint32_t at = (uint32_t)bytes_.size();
    bytes_ += s;
    bytes_.push_back('\0');
    return at;
  }
  // Has no terminator, so the reader depends on a length stored elsewhere. Value and mask share
  // the single length in the matchlet and must be equally long.
  uint32_t blob(const std::string &s)
  {
    uint32_t at = reserve(0);
    bytes_ += s;
    return at;
  }
  uint32_t pairs(const std::vector<std::pair<std::string, std::string>> &list)
  {
    uint32_t at = reserve(4 + 8 * list.size());
    set32(at, (uint32_t)list.size());
    for (size_t i = 0; i < list.size(); i++) {
      uint32_t a = text(list[i].first), b = text(list[i].second);
      set32(at + 4 + 8 * (uint32_t)i, a);
      set32(at + 8 + 8 * (uint32_t)i, b);
    }
    return at;
  }
  uint32_t parent_list()
  {
    uint32_t at = reserve(4 + 8 * parents.size());
    set32(at, (uint32_t)parents.size());
    for (size_t i = 0; i < parents.size(); i++) {
      uint32_t type = text(parents[i].first);
      uint32_t list = reserve(4 + 4 * parents[i].second.size());
      set32(list, (uint32_t)parents[i].second.size());
      for (size_t k = 0; k < parents[i].second.size(); k++) {
        uint32_t name = text(parents[i].second[k]);
        set32(list + 4 + 4 * (uint32_t)k, name);
      }
      set32(at + 4 + 8 * (uint32_t)i, type);
      set32(at + 8 + 8 * (uint32_t)i, list);
    }
    return at;
  }
  // Siblings lie side by side, 16 bytes each, with their texts and children behind them. An empty
  // type still gets an offset, to an empty string, while a node without children gets child offset
  // 0.
  uint32_t nodes(const std::vector<Node> &level)
  {
    uint32_t at = reserve(16 * level.size());
    for (size_t i = 0; i < level.size(); i++) {
      uint32_t node = at + 16 * (uint32_t)i;
      uint32_t type = text(level[i].type);
      set32(node, level[i].character);
      set32(node + 4, type);
      set32(node + 8, (uint32_t)level[i].children.size());
      uint32_t children = level[i].children.empty() ? 0 : nodes(level[i].children);
      set32(node + 12, children);
    }
    return at;
  }
  uint32_t matchlets(const std::vector<Matchlet> &list)
  {
    uint32_t at = reserve(32 * list.size());
    for (size_t i = 0; i < list.size(); i++) {
      const Matchlet &m = list[i];
      uint32_t base = at + 32 * (uint32_t)i;
      uint32_t value = blob(m.value);
      uint32_t mask = m.mask.empty() ? 0 : blob(m.mask);
      set32(base, m.range_start);
      set32(base + 4, m.range_length);
      set32(base + 8, m.word_size);
      set32(base + 12, (uint32_t)m.value.size());
      set32(base + 16, value);
      set32(base + 20, mask);
      set32(base + 24, (uint32_t)m.children.size());
      uint32_t children = m.children.empty() ? 0 : matchlets(m.children);
      set32(base + 28, children);
    }
    return at;
  }
  uint32_t magic_list()
  {
    uint32_t at = reserve(12);
    uint32_t first = reserve(16 * magic.size());
    set32(at, (uint32_t)magic.size());
    set32(at + 4, max_extent);
    set32(at + 8, first);
    for (size_t i = 0; i < magic.size(); i++) {
      uint32_t base = first + 16 * (uint32_t)i;
      uint32_t type = text(magic[i].type);
      set32(base, magic[i].priority);
      set32(base + 4, type);
      set32(base + 8, (uint32_t)magic[i].matchlets.size());
      uint32_t list = matchlets(magic[i].matchlets);
      set32(base + 12, list);
    }
    return at;
  }
};

} // namespace qtest
