#pragma once
// CSS selectors over html::Node, compiled once per selector text.
//
// Supported: type and universal selectors, .class, #id, [attr], [attr=v], [attr~=v], [attr^=v],
// [attr$=v], [attr*=v], [attr|=v] (quoted or bare values, compared case-sensitively; names
// ASCII case-insensitive), :not() of simple selectors, the descendant and child combinators and
// selector groups. Anything else is a FormatError.
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

namespace html {

class Node;

class Selector {
 public:
  // A compiled selector, shared through a cache keyed by its text.
  static std::shared_ptr<const Selector> compile(QStringView text);

  bool matches(const Node& element) const;
  Node* first(const Node& scope) const;             // first matching descendant, document order
  std::vector<Node*> all(const Node& scope) const;  // every matching descendant, document order
  Node* closest(const Node& element) const;         // the element itself or its nearest ancestor

  struct Simple;
  struct Compound;
  struct Complex;
  ~Selector();

 private:
  Selector();
  std::vector<Complex> group;
  friend class SelectorParser;
};

}  // namespace html
