/*
 * Converts between Qt strings and code page 932 bytes through iconv, with converters cached per
 * thread and per direction. toCp932 feeds UTF-32 in host byte order and replaces each
 * unconvertible character with '?', while fromCp932 decodes to UTF-8 and fails on the first
 * invalid byte. Failures record a message in a thread-local string that cp932Error returns; a
 * later success leaves it unchanged.
 */
#include "platform/Cp932.h"

#include <QList>
#include <QtGlobal>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace mogura {

namespace {

thread_local QString t_lastError;

void noteError(const char* what, const char* to, const char* from, int error)
{
    t_lastError = QStringLiteral("%1 from %2 to %3: %4")
                      .arg(QString::fromLatin1(what), QString::fromLatin1(from), QString::fromLatin1(to),
                           QString::fromLocal8Bit(std::strerror(error)));
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// Opening a converter loads glibc's conversion modules, which costs far more than a short
// conversion: each thread keeps one converter per direction open and resets it before use.
iconv_t converter(const char* to, const char* from)
{
    thread_local std::map<std::pair<std::string, std::string>, IconvHandle> converters;
    // operator[] inserts an empty handle on first use; when iconv_open fails that empty entry
    // stays, so the next call tries to open again.
    auto& handle = converters[{to, from}];
    if (!handle) {
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            noteError("iconv_open", to, from, errno);
            return nullptr;
        }
        handle.reset(cd);
    }
    // The all-null call returns the converter to its initial state, dropping any shift state left
    // by a conversion that stopped halfway.
    iconv(static_cast<iconv_t>(handle.get()), nullptr, nullptr, nullptr, nullptr);
    return static_cast<iconv_t>(handle.get());
}

// Converts all of input; on an unconvertible sequence either substitutes '?' (skipping one input
// unit of skipWidth bytes) or gives up.
std::optional<QByteArray> convert(const char* to, const char* from, const QByteArray& input,
                                  int skipWidth, bool substitute)
{
    iconv_t cd = converter(to, from);
    if (!cd)
        return std::nullopt;
    QByteArray output;
    // Starting room is four bytes per input byte plus 16 (8 input bytes give 48); E2BIG doubles
    // it.
    output.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            // The written length is kept as an offset because resize may move the buffer.
            const auto used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = static_cast<size_t>(output.size() - used);
            continue;
        }
        // EILSEQ (invalid sequence) and EINVAL (incomplete sequence at the end of input) count as
        // unconvertible; any other error ends the conversion.
        if (errno != EILSEQ && errno != EINVAL) {
            noteError("iconv", to, from, errno);
            return std::nullopt;
        }
        if (!substitute)
            return std::nullopt;
        // Clamped so an incomplete tail shorter than skipWidth is skipped whole and the loop ends.
        const size_t skip = std::min<size_t>(static_cast<size_t>(skipWidth), inLeft);
        in += skip;
        inLeft -= skip;
        // One free byte is needed for the '?'.
        if (outLeft == 0) {
            const auto used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = static_cast<size_t>(output.size() - used);
        }
        *out++ = '?';
        --outLeft;
    }
    // Trims the buffer to the bytes actually written.
    output.resize(out - output.data());
    return output;
}

} // namespace

std::optional<QByteArray> toCp932(const QString& text)
{
    // UTF-32 input, so that one unconvertible character is skipped as a whole.
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray input(reinterpret_cast<const char*>(ucs4.constData()),
                           static_cast<qsizetype>(ucs4.size() * sizeof(uint)));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr const char* kHostUtf32 = "UTF-32LE";
#else
    constexpr const char* kHostUtf32 = "UTF-32BE";
#endif
    // A skip width of 4 drops exactly one code point per unconvertible character.
    return convert("CP932", kHostUtf32, input, 4, true);
}

QString cp932Error()
{
    return t_lastError;
}

std::optional<QString> fromCp932(const QByteArray& bytes)
{
    const auto utf8 = convert("UTF-8", "CP932", bytes, 1, false);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

} // namespace mogura
