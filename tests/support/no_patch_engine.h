#pragma once
// A patch engine for tests that are not about patches: checks answer unavailable at once.
#include "core/updates/patch_updates.h"

class NoPatchEngine : public PatchEngine {
 public:
  bool available() const override { return false; }
  std::optional<int> currentPatch() const override { return std::nullopt; }
  QCoro::Task<Check> check(QString) override { co_return Check::Unavailable; }
  QCoro::Task<> update(QString) override { co_return; }
  std::optional<int> nextPatch() const override { return std::nullopt; }
};
