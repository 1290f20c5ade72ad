// The bytes of data2.txt. Writing is exact; reading accepts anything and keeps what it can.
//
// How a damaged file is read:
// - A UTF-8 byte order mark at the start is skipped. Lines end at CR LF, LF or a lone CR; blank lines
//   are skipped. The first 11 remaining lines are the records, the rest is ignored.
// - A record's fields are separated by commas. A field that opens with a quote runs to the next quote
//   followed by a comma or the end of the line, so a comma or quote inside it stays in the field; if
//   the quote is never closed, the field ends at the first comma that is followed by a quote (the
//   next field's opening). Missing quotes are fine (such fields lose their outer spaces). Fields after
//   the third are ignored, missing ones are empty.
// - The file cannot hold quotes, commas or control characters inside a field: they are dropped.
// - Each field is decoded as code page 932, the file's own encoding; failing that, as UTF-8 (a file
//   saved by an editor), of which only what code page 932 can hold is kept (the rest becomes '?').
//   A field that is neither is unreadable and becomes the empty mark; so does a field with nothing
//   but spaces or a lone hyphen in it.
// - A field longer than 64 bytes is cut there: no real score, date or time comes near it.
// - A time of the form h:mm:ss is right-aligned to 8 characters again, as the spoken table needs.
// - A record without a readable score holds no result and is dropped, whatever its date and time
//   say. The results left keep their order in the file (no sorting) and come first; the rows after
//   them are empty.

#include "core/scores/HighScores.h"
#include "platform/Cp932.h"

#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

namespace mogura {

namespace {

constexpr qsizetype kMaxFieldBytes = 64;
constexpr int kFieldsPerRecord = 3;

QString fileField(QString text)
{
    // The file has no escape for these: written out, they would tear the record.
    text.remove(u'"');
    text.remove(u',');
    text.remove(u'\r');
    text.remove(u'\n');
    return u'"' + text + u'"';
}

bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

QList<QByteArrayView> recordLines(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < bytes.size() && lines.size() < kScoreRows) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView line = bytes.sliced(start, end - start);
        if (!isBlank(line))
            lines.append(line);
        start = end + 1;
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++start;
    }
    return lines;
}

struct RawField {
    QByteArrayView bytes;
    bool quoted = false;
};

qsizetype skipSpaces(QByteArrayView line, qsizetype pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    return pos;
}

// Splits off the first fields of a record. Every byte looked at here is ASCII, which neither code
// page 932 nor UTF-8 uses inside a multibyte character, so the split is safe before decoding.
QList<RawField> splitFields(QByteArrayView line)
{
    QList<RawField> fields;
    qsizetype pos = 0;
    bool more = true;
    while (more && fields.size() < kFieldsPerRecord) {
        pos = skipSpaces(line, pos);
        more = false;
        if (pos < line.size() && line[pos] == '"') {
            const qsizetype start = pos + 1;
            qsizetype end = line.size();
            for (qsizetype i = start; i < line.size(); ++i) {
                if (line[i] != '"' && line[i] != ',')
                    continue;
                const qsizetype after = skipSpaces(line, i + 1);
                if (line[i] == '"' && (after == line.size() || line[after] == ',')) {
                    end = i;
                    more = after < line.size();
                    pos = after + 1;
                    break;
                }
                if (line[i] == ',' && after < line.size() && line[after] == '"') {
                    end = i;
                    more = true;
                    pos = i + 1;
                    break;
                }
            }
            fields.append({line.sliced(start, end - start), true});
        } else {
            const qsizetype comma = line.indexOf(',', pos);
            const qsizetype end = comma < 0 ? line.size() : comma;
            fields.append({line.sliced(pos, end - pos), false});
            more = comma >= 0;
            pos = end + 1;
        }
    }
    return fields;
}

std::optional<QString> decodeStrictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<QString> decode(const QByteArray& bytes)
{
    // Code page 932 and UTF-8 agree with ASCII (0x5C and 0x7E too, with iconv's "CP932").
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (auto text = fromCp932(bytes))
        return text;
    // Only what code page 932 can hold, so that the text reads back the same after the next save.
    if (auto text = decodeStrictUtf8(bytes)) {
        if (const std::optional<QByteArray> cp932 = toCp932(*text))
            return fromCp932(*cp932);
    }
    return std::nullopt;
}

// A cut at kMaxFieldBytes may split a character (2 bytes in code page 932, up to 4 in UTF-8): the
// incomplete tail is given up.
std::optional<QString> decodeField(QByteArrayView raw)
{
    QByteArray bytes;
    bytes.reserve(std::min(raw.size(), kMaxFieldBytes));
    for (qsizetype i = 0; i < raw.size() && bytes.size() < kMaxFieldBytes; ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x20 && c != 0x7F && c != '"' && c != ',')
            bytes.append(static_cast<char>(c));
    }
    if (auto text = decode(bytes))
        return text;
    const bool cut = bytes.size() == kMaxFieldBytes;
    for (int drop = 1; cut && drop <= 3; ++drop) {
        if (auto text = decode(bytes.left(bytes.size() - drop)))
            return text;
    }
    return std::nullopt;
}

QString withoutControls(QString text)
{
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text;
}

QString mendedTime(const QString& text)
{
    static const QRegularExpression clock(QStringLiteral("^\\s*(\\d{1,2}:\\d\\d:\\d\\d)\\s*$"));
    const QRegularExpressionMatch match = clock.match(text);
    return match.hasMatch() ? match.captured(1).rightJustified(8) : text;
}

enum class Field { Score, Date, Time };

QString fieldText(const QList<RawField>& fields, Field which)
{
    const auto index = static_cast<qsizetype>(which);
    if (index >= fields.size())
        return kEmptyMark;
    const std::optional<QString> decoded = decodeField(fields[index].bytes);
    if (!decoded)
        return kEmptyMark;
    QString text = withoutControls(*decoded);
    if (!fields[index].quoted)
        text = text.trimmed();
    const QString bare = text.trimmed();
    if (bare.isEmpty() || bare == u"-")
        return kEmptyMark;
    return which == Field::Time ? mendedTime(text) : text;
}

} // namespace

QByteArray formatScoreFile(const ScoreRows& rows)
{
    QString text;
    for (const ScoreRow& row : rows)
        text += fileField(row.score) + u',' + fileField(row.date) + u',' + fileField(row.time) + QStringLiteral("\r\n");
    return toCp932(text).value_or(QByteArray());
}

bool isDamagedScoreFile(const QByteArray& bytes)
{
    return bytes != formatScoreFile(parseScoreFile(bytes));
}

ScoreRows parseScoreFile(const QByteArray& bytes)
{
    ScoreRows rows = emptyScoreRows();
    int filled = 0;
    for (const QByteArrayView line : recordLines(bytes)) {
        const QList<RawField> fields = splitFields(line);
        ScoreRow row{fieldText(fields, Field::Score), fieldText(fields, Field::Date),
                     fieldText(fields, Field::Time)};
        if (row.score != kEmptyMark)
            rows[filled++] = row;
    }
    return rows;
}

} // namespace mogura
