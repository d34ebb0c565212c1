#pragma once
// The nodes of one parse, made side by side in slabs instead of one heap block each: a page has
// tens of thousands of them, and making and freeing them one by one was a large share of a parse.
// A slab goes back to the heap when the last of its nodes is destroyed, whichever tree or thread
// that node has ended up in.
#include <atomic>

#include "core/html/dom.h"

namespace html {

struct NodeSlab {
  std::atomic<int> refs;  // nodes alive in it, plus one while its maker still fills it
  int capacity;

  Node* slot(int index);
  // `count` nodes (or the maker and the slots it never used) less; the last one frees the slab.
  void release(int count);
};

// Makes the nodes of one parse; not shared between threads.
class NodeMaker {
 public:
  NodeMaker() = default;
  ~NodeMaker() { finish(); }
  NodeMaker(const NodeMaker&) = delete;
  NodeMaker& operator=(const NodeMaker&) = delete;

  Node::Owned make(NodeKind kind);
  // A node on its own (made outside a parse).
  static Node::Owned one(NodeKind kind);

 private:
  void finish();
  static NodeSlab* newSlab(int capacity, int refs);

  NodeSlab* slab = nullptr;
  int used = 0;
  // Slabs grow from a size that suits a short fragment to one that suits a long page.
  int nextCapacity = 16;
};

}  // namespace html
