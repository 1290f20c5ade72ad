// The high-score file's parser alone: whatever the bytes, the table read from them is a table the
// file format can hold, and writing it gives a file that reads back as the same table and is not
// judged damaged.

#include "FuzzTarget.h"

#include "core/scores/HighScores.h"

using mogura::fuzz::expect;

namespace {

bool fitsInTheFile(const QString& field)
{
    for (const QChar c : field) {
        if (c == u'"' || c == u',' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return !field.isEmpty();
}

void expectWellFormed(const mogura::ScoreRows& rows)
{
    bool emptySeen = false;
    for (const mogura::ScoreRow& row : rows) {
        expect(fitsInTheFile(row.score) && fitsInTheFile(row.date) && fitsInTheFile(row.time),
               "no field is empty or holds a quote, a comma or a control character");
        const bool empty = row.score == mogura::kEmptyMark;
        expect(!(emptySeen && !empty), "filled rows come before empty ones");
        emptySeen = emptySeen || empty;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = mogura::fuzz::bytesOf(data, size);
    const mogura::ScoreRows rows = mogura::parseScoreFile(bytes);
    expectWellFormed(rows);

    const QByteArray written = mogura::formatScoreFile(rows);
    expect(!written.isEmpty(), "every table read can be written");
    expect(mogura::parseScoreFile(written) == rows, "a table read, written and read again gives the same rows");
    expect(!mogura::isDamagedScoreFile(written), "a file just written is never judged damaged");
    return 0;
}
