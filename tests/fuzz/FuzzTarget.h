#pragma once

// What every fuzz target shares. A target is one function, LLVMFuzzerTestOneInput, that feeds one
// input to a reader of outside input and checks what the reader promises, not only that it
// survives. It is linked either with libFuzzer (tools/fuzz.sh) or with replay_main.cpp, which runs
// the seed corpus and the reproducers as an ordinary test.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace mogura::fuzz {

// A promise of the reader that an input broke. Left uncaught under libFuzzer, it ends the run as a
// crash, and libFuzzer keeps the input as a reproducer; the replay driver catches it and names the
// input.
class InvariantBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline void expect(bool holds, const std::string& promise)
{
    if (!holds)
        throw InvariantBroken("invariant broken: " + promise);
}

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    expect(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), "the input's file can be written");
}

} // namespace mogura::fuzz
