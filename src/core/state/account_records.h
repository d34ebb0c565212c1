#pragma once
// Per-account records in the settings map: a section (a settings key) maps the user id as decimal
// text to that account's record. Read as copies, written back whole; saving the file is the
// caller's (AppState::persist).
#include <QtGlobal>

#include "base/json.h"

namespace account_records {

// The record of `uid` in `section`, always an object (empty when none).
Json read(const Json& settings, const char* section, qint64 uid);
void write(Json& settings, const char* section, qint64 uid, Json record);

}  // namespace account_records
