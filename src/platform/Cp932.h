#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace mogura {

// Code page 932 (Windows Shift_JIS) through glibc iconv. "CP932" rather than "SHIFT_JIS": the strict
// JIS table fails on characters such as ～ and turns 0x5C into a yen sign.

// Characters the code page cannot hold become '?'. nullopt when the converter cannot be opened or
// fails: then cp932Error() says why.
std::optional<QByteArray> toCp932(const QString& text);
// nullopt when the bytes are not valid code page 932 (or the converter cannot be opened).
std::optional<QString> fromCp932(const QByteArray& bytes);
// Why the last conversion on this thread that could not be done failed ("iconv_open(CP932): ...").
QString cp932Error();

} // namespace mogura
