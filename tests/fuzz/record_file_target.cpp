// The record of play as the game uses it, in a temporary folder: the file's bytes are loaded, a
// game is added and the file read again, as the next start of the game would. The reader promises
// that it judges damaged exactly what the parser refuses unless the bytes name a newer version, that
// a newer version's file is left as it is, that what it wrote reads back as the record plus the game
// and is never judged damaged, that a damaged file's bytes are kept before it is replaced, and that
// the record stays within its bounds.

#include "FuzzTarget.h"

#include "core/record/PlayRecordJson.h"
#include "core/record/RecordFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <limits>

using mogura::fuzz::contentOf;
using mogura::fuzz::expect;

namespace {

QStringList filesIn(const QTemporaryDir& folder)
{
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A game of four turns in the set the input's last byte chooses: one right, one wrong, one left
// unanswered, so that every kind of count moves, and one right after a wait longer than the record
// keeps (a game stopped during its answer wait), so that what the game writes meets the reader's
// bounds; the corpus holds records whose counts are at theirs.
mogura::PlayedGame gameFor(const QByteArray& bytes)
{
    const bool kana = !bytes.isEmpty() && (bytes.back() & 1);
    mogura::PlayedGame game;
    game.characters = kana ? mogura::CharacterSetKind::Kana : mogura::CharacterSetKind::Alphabet;
    const QString first = kana ? QStringLiteral("ｱ") : QStringLiteral("A");
    const QString second = kana ? QStringLiteral("ｶ") : QStringLiteral("Q");
    const QString third = kana ? QStringLiteral("ｻ") : QStringLiteral("Z");
    game.turns = {{first, mogura::TurnOutcome::Right, QString(), 850, false},
                  {second, mogura::TurnOutcome::Wrong, first, 0, false},
                  {third, mogura::TurnOutcome::Unanswered, QString(), 0, false},
                  {second, mogura::TurnOutcome::Right, QString(), std::numeric_limits<int>::max(), false}};
    return game;
}

void expectWithinBounds(const mogura::PlayRecord& record)
{
    for (const mogura::SetRecord* set : {&record.alphabet, &record.kana}) {
        expect(static_cast<int>(set->recentGames.size()) <= std::min(set->games, mogura::SetRecord::kRecentGames),
               "at most two hundred recent games, and no more than were played");
        for (const auto& [character, kept] : set->characters) {
            expect(kept.drawn == kept.right + kept.wrong + kept.unanswered,
                   "every drawn turn was right, wrong or unanswered");
            expect(kept.recentTurns() <= mogura::CharacterRecord::kRecentTurns, "at most ten recent turns");
            expect(static_cast<int>(kept.recentRight.size()) <= mogura::CharacterRecord::kRecentRightAnswers,
                   "at most twenty recent right answers");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = mogura::fuzz::bytesOf(data, size);
    const std::optional<mogura::PlayRecord> parsed = mogura::parsePlayRecord(bytes);
    if (parsed) {
        expectWithinBounds(*parsed);
        expect(mogura::parsePlayRecord(mogura::formatPlayRecord(*parsed)) == parsed,
               "a record read, written and read again is the same");
    }

    QTemporaryDir folder;
    expect(folder.isValid(), "a temporary folder can be made");
    const QString path = folder.filePath(QStringLiteral("record.json"));
    mogura::fuzz::writeFile(path, bytes);

    mogura::RecordFile file(path);
    const mogura::RecordFile::Loaded loaded = file.load();
    const std::optional<int> version = mogura::playRecordVersion(bytes);
    const bool newer = !parsed && version && *version > mogura::PlayRecord::kVersion;
    expect(loaded.newer == newer, "a load finds newer what names a newer version and is not this one's record");
    expect(loaded.damaged == (!parsed && !newer), "a load judges damaged what the parser refuses, but a newer record");
    expect(loaded.record == parsed.value_or(mogura::PlayRecord{}), "a load gives the record the parser reads");
    expect(contentOf(path) == bytes, "a load changes nothing");

    const mogura::PlayedGame game = gameFor(bytes);
    if (newer) {
        expect(!file.addGame(game) && file.leftNewerAlone(), "a game is not added to a newer record");
        expect(!file.clear(), "a newer record is not cleared");
        expect(contentOf(path) == bytes && filesIn(folder) == QStringList{QStringLiteral("record.json")},
               "a newer record is left as it is, and nothing is kept beside it");
        return 0;
    }
    expect(file.addGame(game), "adding a game works in a writable folder");
    const QStringList expectedFiles = loaded.damaged
        ? QStringList{QStringLiteral("record.json"), QStringLiteral("record.json.damaged")}
        : QStringList{QStringLiteral("record.json")};
    expect(filesIn(folder) == expectedFiles,
           "only a write of a damaged file keeps a copy beside it, and no lock or temporary file stays");
    if (loaded.damaged)
        expect(contentOf(path + QStringLiteral(".damaged")) == bytes, "the damaged copy holds the file's bytes as they were");

    mogura::PlayRecord expected = loaded.record;
    expected.add(game);
    const mogura::RecordFile::Loaded again = mogura::RecordFile(path).load();
    expect(!again.damaged, "a file the game wrote is never judged damaged");
    expect(again.record == expected, "the file holds what it held plus the game added");
    expectWithinBounds(again.record);
    return 0;
}
