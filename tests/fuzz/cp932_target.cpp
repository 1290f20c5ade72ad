// The code page 932 converter, both ways: bytes from a file as the high-score reader decodes them,
// and any text as a save encodes it.

#include "FuzzTarget.h"

#include "platform/Cp932.h"

#include <QString>

using mogura::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = mogura::fuzz::bytesOf(data, size);

    // Code page 932 has several codes for some characters, so only the text must come back.
    if (const auto text = mogura::fromCp932(bytes)) {
        const auto encoded = mogura::toCp932(*text);
        expect(encoded.has_value(), "decoded text encodes again");
        expect(mogura::fromCp932(*encoded) == text, "decoded, encoded and decoded again gives the same text");
    }

    // Any text encodes: what the code page lacks becomes '?', which then stays as it is. The bytes
    // are read as UTF-16 too, so that lone surrogates reach the converter.
    for (const QString& text : {QString::fromUtf8(bytes),
                                QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2)}) {
        const auto encoded = mogura::toCp932(text);
        expect(encoded.has_value(), "every text encodes");
        const auto decoded = mogura::fromCp932(*encoded);
        expect(decoded.has_value(), "an encoded text decodes");
        expect(decoded->size() <= text.size(), "encoding adds no characters");
        expect(mogura::toCp932(*decoded) == encoded, "an encoded text decodes and encodes to the same bytes");
    }
    return 0;
}
