// The romaji set's spellings, checked against the romaji rules of the desktop's input methods
// (libkkc's), and how a turn's keys are matched against them.
#include "core/game/Syllables.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

using namespace mogura;

namespace {

// Each spelling of libkkc's rules that writes a whole hiragana syllable, with the syllable. The file
// escapes a quote as \' , which JSON does not allow: it is read as the quote itself.
std::map<QString, QString> rulesSpellings()
{
    QFile file(QStringLiteral(LIBKKC_ROM_KANA_RULES));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll().replace("\\'", "'");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject rules = document.object()[u"define"].toObject()[u"rom-kana"].toObject();
    std::map<QString, QString> spellings;
    for (auto rule = rules.begin(); rule != rules.end(); ++rule) {
        const QJsonArray value = rule.value().toArray();
        // [what stays typed, the hiragana written, …]: a rule that leaves nothing typed spells a whole syllable.
        if (value.size() >= 2 && value[0].toString().isEmpty())
            spellings[rule.key()] = value[1].toString();
    }
    return spellings;
}

TEST(Syllables, EverySpellingTheInputMethodTakesIsAcceptedAndNoOther)
{
    const std::map<QString, QString> rules = rulesSpellings();
    ASSERT_GT(rules.size(), 100u) << "libkkc's romaji rules not found at " << LIBKKC_ROM_KANA_RULES;
    QSet<QString> accepted;
    for (const Syllable& syllable : syllables()) {
        for (const QString& spelling : syllable.spellings()) {
            accepted << spelling;
            const auto rule = rules.find(spelling);
            ASSERT_NE(rule, rules.end()) << spelling.toStdString() << " is no spelling of the rules";
            EXPECT_EQ(rule->second, syllable.kana) << spelling.toStdString();
        }
    }
    for (const auto& [spelling, kana] : rules) {
        if (findSyllable(kana)) {
            EXPECT_TRUE(accepted.contains(spelling)) << spelling.toStdString() << " (" << kana.toStdString()
                                                     << ") is not accepted";
        }
    }
}

TEST(Syllables, TheSetHoldsEachSyllableOnceWithAPromptThatEndsOnIt)
{
    QSet<QString> seen;
    for (const Syllable& syllable : syllables()) {
        EXPECT_FALSE(seen.contains(syllable.kana)) << syllable.kana.toStdString();
        seen << syllable.kana;
        // は and へ end in katakana, so that the synthesizer does not read them as particles.
        QString prompt = syllable.prompt;
        if (prompt.endsWith(u'。'))
            prompt.chop(1);
        const QString last = prompt.section(u' ', -1).normalized(QString::NormalizationForm_KC);
        const QString asHiragana = last.size() == 1 && last.at(0) >= u'ァ' && last.at(0) <= u'ヶ'
                                       ? QString(QChar(last.at(0).unicode() - 0x60))
                                       : last;
        EXPECT_EQ(asHiragana, syllable.kana) << syllable.prompt.toStdString();
    }
    // The vowels, 39 other plain syllables with を and ん, 25 with ゛ or ゜, 33 contracted.
    EXPECT_EQ(syllables().size(), 5u + 39 + 2 + 25 + 33);
}

struct ProgressCase {
    const char16_t* kana;
    const char* typed;
    SpellingProgress progress;
};

TEST(Syllables, KeysTypedSoFarAreMatchedAgainstEveryAcceptedSpelling)
{
    const ProgressCase cases[] = {
        {u"し", "s", SpellingProgress::Partial},    {u"し", "sh", SpellingProgress::Partial},
        {u"し", "shi", SpellingProgress::Complete}, {u"し", "si", SpellingProgress::Complete},
        {u"し", "sa", SpellingProgress::Dead},      {u"し", "a", SpellingProgress::Dead},
        {u"つ", "tsu", SpellingProgress::Complete}, {u"つ", "tu", SpellingProgress::Complete},
        {u"つ", "tsa", SpellingProgress::Dead},     {u"ちゃ", "cy", SpellingProgress::Partial},
        {u"ちゃ", "cya", SpellingProgress::Complete}, {u"ちゃ", "tya", SpellingProgress::Complete},
        {u"ちゃ", "chi", SpellingProgress::Dead},   {u"ん", "n", SpellingProgress::Partial},
        {u"ん", "nn", SpellingProgress::Complete},  {u"ん", "n'", SpellingProgress::Complete},
        {u"ん", "na", SpellingProgress::Dead},      {u"う", "w", SpellingProgress::Partial},
    };
    for (const ProgressCase& c : cases) {
        const Syllable* syllable = findSyllable(QString::fromUtf16(c.kana));
        ASSERT_NE(syllable, nullptr);
        EXPECT_EQ(spellingProgress(*syllable, QString::fromLatin1(c.typed)), c.progress)
            << syllable->kana.toStdString() << " " << c.typed;
    }
}

TEST(Syllables, TheWantedKeyFollowsTheTaughtSpellingWhereItCan)
{
    const Syllable& shi = *findSyllable(QStringLiteral("し"));
    EXPECT_EQ(wantedKey(shi, QStringLiteral("sa"), SpellingStyle::Hepburn), u'h');
    EXPECT_EQ(wantedKey(shi, QStringLiteral("sa"), SpellingStyle::Kunrei), u'i');
    EXPECT_EQ(wantedKey(shi, QStringLiteral("x"), SpellingStyle::Kunrei), u's');
    const Syllable& cha = *findSyllable(QStringLiteral("ちゃ"));
    // "cy" is not the taught spelling's start: the spelling it began is followed.
    EXPECT_EQ(wantedKey(cha, QStringLiteral("cyo"), SpellingStyle::Hepburn), u'a');
    EXPECT_EQ(wantedKey(cha, QStringLiteral("k"), SpellingStyle::Kunrei), u't');
}

} // namespace
