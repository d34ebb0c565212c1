#include "core/html/node_slab.h"

#include <algorithm>

namespace html {
namespace {

constexpr int kLargestSlab = 512;

// The nodes start after the slab's header, at their own alignment.
constexpr size_t headerBytes() {
  return (sizeof(NodeSlab) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
}

}  // namespace

Node* NodeSlab::slot(int index) {
  return reinterpret_cast<Node*>(reinterpret_cast<char*>(this) + headerBytes() +
                                 size_t(index) * sizeof(Node));
}

void NodeSlab::release(int count) {
  if (refs.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  const size_t bytes = headerBytes() + size_t(capacity) * sizeof(Node);
  this->~NodeSlab();
  ::operator delete(static_cast<void*>(this), bytes);
}

NodeSlab* NodeMaker::newSlab(int capacity, int refs) {
  void* memory = ::operator new(headerBytes() + size_t(capacity) * sizeof(Node));
  return ::new (memory) NodeSlab{{refs}, capacity};
}

Node::Owned NodeMaker::one(NodeKind kind) {
  NodeSlab* own = newSlab(1, 1);
  Node* node = ::new (own->slot(0)) Node(kind);
  node->slab = own;
  return Node::Owned(node);
}

Node::Owned NodeMaker::make(NodeKind kind) {
  if (!slab || used == slab->capacity) {
    finish();
    const int capacity = nextCapacity;
    nextCapacity = std::min(nextCapacity * 2, kLargestSlab);
    // Every slot counts as taken until the maker moves on, so that destroying the first nodes
    // while the parse goes on never frees the slab under it.
    slab = newSlab(capacity, capacity + 1);
    used = 0;
  }
  Node* node = ::new (slab->slot(used++)) Node(kind);
  node->slab = slab;
  return Node::Owned(node);
}

void NodeMaker::finish() {
  if (!slab) return;
  slab->release(slab->capacity - used + 1);
  slab = nullptr;
}

void Node::operator delete(Node* node, std::destroying_delete_t) {
  NodeSlab* from = node->slab;
  node->~Node();
  from->release(1);
}

}  // namespace html
