#pragma once

// The record of play as its file holds it: JSON with a version field, read strictly (anything this
// game would not have written is refused) and written so that a person can read it line by line.

#include "core/record/PlayRecord.h"

#include <QByteArray>

#include <optional>

namespace mogura {

// The record as the file holds it: indented JSON, UTF-8.
QByteArray formatPlayRecord(const PlayRecord& record);
// The record the bytes hold, or nullopt when they are not a record of this version or an earlier
// one that this game could have written (damaged). Never fails otherwise, whatever the bytes.
std::optional<PlayRecord> parsePlayRecord(const QByteArray& bytes);
// The version the bytes say they are a record of, also when the rest is not one this game can read
// (a later version's, or one cut short); nullopt when they name none.
std::optional<int> playRecordVersion(const QByteArray& bytes);

} // namespace mogura
