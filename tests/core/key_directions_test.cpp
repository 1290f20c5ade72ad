// Every sentence that says where a key is, read as docs/key-directions.md says a player reads it, on
// the key positions of a Japanese 106-key keyboard from the system's keyboard data (xkb-data): the
// finger named, its slanted column followed row by row, and the steps along one row. Each sentence
// must lead to the wanted key and to no seam between two keys.

#include "core/lessons/ExploredKeys.h"
#include "core/lessons/KeyPhrases.h"
#include "core/lessons/Keyboard.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

namespace mogura {
namespace {

// A key's left and right edge on its row, in the keyboard data's units (a normal key is 18 wide).
struct Span {
    double left = 0;
    double right = 0;
    double centre() const { return (left + right) / 2; }
};

// The character rows of the jp106 geometry, top to bottom: each key's name and span in row order.
using GeometryRow = std::vector<std::pair<QString, Span>>;

QString jp106Geometry()
{
    QFile file(QStringLiteral(XKB_JP106_GEOMETRY));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("xkb_geometry \"jp106\""));
    const qsizetype end = text.indexOf(QStringLiteral("End of \"jp106\""), start);
    return start < 0 || end < 0 ? QString() : text.mid(start, end - start);
}

std::vector<GeometryRow> alphaRows()
{
    const QString geometry = jp106Geometry();
    QHash<QString, double> widths;
    static const QRegularExpression shape(QString::fromLatin1(R"re(shape\s+"(\w+)"\s*\{[^\[]*\[\s*([\d.]+)\s*,)re"));
    for (auto it = shape.globalMatch(geometry); it.hasNext();) {
        const auto match = it.next();
        widths.insert(match.captured(1), match.captured(2).toDouble());
    }
    // The RTRN shape is drawn point by point; only its first row's width matters, and it is last.
    const qsizetype alpha = geometry.indexOf(QStringLiteral("section \"Alpha\""));
    const qsizetype alphaEnd = geometry.indexOf(QStringLiteral("End of \"Alpha\""), alpha);
    const QString section = geometry.mid(alpha, alphaEnd - alpha);
    static const QRegularExpression keysBlock(QString::fromLatin1(R"(keys\s*\{(.*?)\};)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression entry(QString::fromLatin1(R"re(<(\w+)>(?:\s*,\s*(\d+))?(?:\s*,\s*"(\w+)")?)re"));
    std::vector<GeometryRow> rows;
    for (auto block = keysBlock.globalMatch(section); block.hasNext();) {
        GeometryRow row;
        double x = 0;
        for (auto key = entry.globalMatch(block.next().captured(1)); key.hasNext();) {
            const auto match = key.next();
            x += match.captured(2).isEmpty() ? 0 : match.captured(2).toDouble();
            const double width = widths.value(match.captured(3).isEmpty() ? QStringLiteral("NORM") : match.captured(3));
            row.push_back({match.captured(1), Span{x, x + width}});
            x += width + 1;  // key.gap
        }
        rows.push_back(row);
    }
    // The number, top, home and bottom rows; the row of modifiers below them says nothing here.
    if (rows.size() > 4)
        rows.resize(4);
    return rows;
}

// The keyboard as a player's finger meets it.
class Board {
public:
    Board() : m_rows(alphaRows())
    {
        if (m_rows.size() == 4) {
            // A finger's column slants by the rows' mean stagger: from the number row's first
            // letter key to the bottom row's, over three rows.
            m_slant = (centreOf(QStringLiteral("AB01")) - centreOf(QStringLiteral("AE01"))) / 3;
        }
    }
    bool read() const { return m_rows.size() == 4 && m_slant > 0; }
    double slant() const { return m_slant; }

    double centreOf(const QString& name) const
    {
        for (const GeometryRow& row : m_rows)
            for (const auto& [key, span] : row)
                if (key == name)
                    return span.centre();
        return NAN;
    }
    int rowOf(const QString& name) const
    {
        for (size_t r = 0; r < m_rows.size(); ++r)
            for (const auto& [key, span] : m_rows[r])
                if (key == name)
                    return static_cast<int>(r);
        return -1;
    }

    // The key a fingertip at x lands on in a row, and how far it is from that key's nearer edge; an
    // empty name on a seam.
    struct Landing {
        QString key;
        double margin = 0;
    };
    Landing landAt(int row, double x) const
    {
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return {};
        for (const auto& [key, span] : m_rows[row])
            if (x >= span.left && x <= span.right)
                return {key, std::min(x - span.left, span.right - x)};
        return {};
    }
    // The key `steps` keys along the row from `name` (negative: to the left).
    QString alongRow(const QString& name, int steps) const
    {
        const int row = rowOf(name);
        if (row < 0)
            return {};
        const GeometryRow& keys = m_rows[row];
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].first == name) {
                const long to = static_cast<long>(i) + steps;
                return to >= 0 && to < static_cast<long>(keys.size()) ? keys[to].first : QString();
            }
        return {};
    }

private:
    std::vector<GeometryRow> m_rows;
    double m_slant = 0;
};

// What a touch typist is taught, independently of the game: each finger's key on the home row.
const std::map<QString, QString> kHomeKeys = {
    {QStringLiteral("左手 小指"), QStringLiteral("AC01")},     {QStringLiteral("左手 薬指"), QStringLiteral("AC02")},
    {QStringLiteral("左手 中指"), QStringLiteral("AC03")},     {QStringLiteral("左手 人差し指"), QStringLiteral("AC04")},
    {QStringLiteral("右手 人差し指"), QStringLiteral("AC07")}, {QStringLiteral("右手 中指"), QStringLiteral("AC08")},
    {QStringLiteral("右手 薬指"), QStringLiteral("AC09")},     {QStringLiteral("右手 小指"), QStringLiteral("AC10")},
};
const QStringList kRowNames = {QStringLiteral("数字の段"), QStringLiteral("上の段"), QStringLiteral("ホームの段"),
                               QStringLiteral("下の段")};
constexpr int kHomeRow = 2;
// A fingertip closer than this to a key's edge is on the seam between two keys.
constexpr double kSeam = 2.5;

int countOf(const QString& word)
{
    return QStringList{QStringLiteral("一つ"), QStringLiteral("二つ"), QStringLiteral("三つ")}.indexOf(word) + 1;
}

// Where a sentence leads a finger resting on `from` (for a place, from anywhere), or why it leads
// nowhere: the read key, or an error text starting with "!".
class Reader {
public:
    explicit Reader(const Board& board) : m_board(board) {}

    QString read(const QString& sentence, const QString& from = {}) const
    {
        static const QRegularExpression place(QString::fromUtf8(
            "^(左手|右手) (小指|薬指|中指|人差し指)の、(数字の段|上の段|ホームの段|下の段)(?:の (内側|一つ 右|二つ 右|三つ 右))?です。$"));
        static const QRegularExpression way(QString::fromUtf8(
            "^同じ 指で、(?:(同じ 段)|(一つ|二つ|三つ) (上|下))(?:の (内側|外側))?です。$"));
        if (sentence == QStringLiteral("そこです。"))
            return from;
        if (const auto match = place.match(sentence); match.hasMatch()) {
            const QString finger = match.captured(1) + u' ' + match.captured(2);
            const QString home = kHomeKeys.at(finger);
            Board::Landing landing = follow(home, kRowNames.indexOf(match.captured(3)));
            if (landing.key.isEmpty() || landing.margin < kSeam)
                return QStringLiteral("! a seam");
            const QString column = match.captured(4);
            if (column == QStringLiteral("内側"))
                return inward(finger, landing.key);
            if (!column.isEmpty()) {
                if (finger != QStringLiteral("右手 小指"))
                    return QStringLiteral("! columns right of its own said for another finger than the right little one");
                return m_board.alongRow(landing.key, countOf(column.section(u' ', 0, 0)));
            }
            return landing.key;
        }
        if (const auto match = way.match(sentence); match.hasMatch()) {
            if (from.isEmpty())
                return QStringLiteral("! a way from no key");
            int row = m_board.rowOf(from);
            if (match.captured(1).isEmpty())
                row += countOf(match.captured(2)) * (match.captured(3) == QStringLiteral("上") ? -1 : 1);
            const Board::Landing landing = follow(from, row);
            if (landing.key.isEmpty() || landing.margin < kSeam)
                return QStringLiteral("! a seam");
            if (!match.captured(4).isEmpty()) {
                const QString finger = fingerResting(from);
                if (!finger.endsWith(QStringLiteral("人差し指")))
                    return QStringLiteral("! inner or outer column said for another finger than an index finger");
                const QString ownColumn = follow(kHomeKeys.at(finger), row).key;
                return match.captured(4) == QStringLiteral("外側") ? ownColumn : inward(finger, ownColumn);
            }
            return landing.key;
        }
        return QStringLiteral("! not worded as the rules say");
    }

private:
    // Down (or up) the slanted column through `from` to `row`.
    Board::Landing follow(const QString& from, int row) const
    {
        const double x = m_board.centreOf(from) + (row - m_board.rowOf(from)) * m_board.slant();
        return m_board.landAt(row, x);
    }
    QString inward(const QString& finger, const QString& key) const
    {
        if (!finger.endsWith(QStringLiteral("人差し指")))
            return QStringLiteral("! an inner column said for another finger than an index finger");
        return m_board.alongRow(key, finger.startsWith(QStringLiteral("左手")) ? 1 : -1);
    }
    // The finger whose column (or, for an index finger, inner column) holds `key`.
    QString fingerResting(const QString& key) const
    {
        for (const auto& [finger, home] : kHomeKeys) {
            const QString own = follow(home, m_board.rowOf(key)).key;
            if (own == key || (finger.endsWith(QStringLiteral("人差し指")) && inward(finger, own) == key))
                return finger;
        }
        return {};
    }

    const Board& m_board;
};

class KeyDirections : public ::testing::TestWithParam<CharacterSetKind> {
protected:
    void SetUp() override { ASSERT_TRUE(board.read()) << "the jp106 geometry of " XKB_JP106_GEOMETRY " could not be read"; }
    Board board;
};

TEST_P(KeyDirections, EveryCharactersPlaceLeadsItsFingerToItsKey)
{
    const Reader reader(board);
    for (const auto& [character, key] : keysOf(GetParam())) {
        const QString sentence = phrases::placeSentence(key);
        EXPECT_EQ(reader.read(sentence), key.name()) << character.toStdString() << ": " << sentence.toStdString();
    }
}

TEST_P(KeyDirections, TheWayFromEveryKeyOfTheSetToEveryOtherLeadsThere)
{
    const Reader reader(board);
    int sameFinger = 0;
    for (const auto& [wanted, to] : keysOf(GetParam())) {
        for (const auto& [pressed, from] : keysOf(GetParam())) {
            const QString sentence = phrases::wayBetween(from, to);
            sameFinger += sentence.startsWith(QStringLiteral("同じ 指で"));
            EXPECT_EQ(reader.read(sentence, from.name()), to.name())
                << "from " << pressed.toStdString() << " to " << wanted.toStdString() << ": " << sentence.toStdString();
        }
    }
    EXPECT_GT(sameFinger, 0) << "a wrong key on the wanted key's finger is answered along its column";
}

INSTANTIATE_TEST_SUITE_P(BothSets, KeyDirections, ::testing::Values(CharacterSetKind::Alphabet, CharacterSetKind::Kana),
                         [](const ::testing::TestParamInfo<CharacterSetKind>& info) {
                             return info.param == CharacterSetKind::Kana ? "Kana" : "Alphabet";
                         });

// The reader itself: the way the game said before, straight down a column whose keys are staggered,
// and a step sideways across columns, lead where a finger would actually go, not to the wanted key.
TEST(KeyDirectionReader, CatchesWaysThatIgnoreTheStagger)
{
    Board board;
    ASSERT_TRUE(board.read());
    const Reader reader(board);
    EXPECT_EQ(reader.read(QStringLiteral("右手 中指の、上の段です。")), QStringLiteral("AD08"));
    EXPECT_EQ(reader.read(QStringLiteral("同じ 指で、二つ 下です。"), QStringLiteral("AE03")), QStringLiteral("AC03"));
    EXPECT_TRUE(reader.read(QStringLiteral("そこから 一つ 下、一つ 右です。"), QStringLiteral("AC03")).startsWith(u'!'));
    EXPECT_TRUE(reader.read(QStringLiteral("左手 中指の、上の段の 内側です。")).startsWith(u'!'));
    EXPECT_NE(reader.read(QStringLiteral("右手 小指の、数字の段の 二つ 右です。")), QStringLiteral("AE13"));
}

} // namespace
} // namespace mogura
