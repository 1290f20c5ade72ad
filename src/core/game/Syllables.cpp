#include "core/game/Syllables.h"

#include <algorithm>

namespace mogura {

using namespace Qt::Literals::StringLiterals;

namespace {

// Every spelling here is one that the romaji rules of the desktop's input methods turn into the
// syllable, and every such spelling is here (the test reads libkkc's rules and checks both ways).
// The rules also turn xka and xke into か and け (their small katakana in katakana mode): accepted,
// never taught. A single n becomes ん only before a consonant, so a syllable turn takes nn or n'.
// The prompts have been checked against the synthesizer's reading: は and へ alone after の are
// read as particles (わ, え), so they are written in katakana, and へ ends the sentence.
const std::vector<Syllable> kSyllables = {
    {u"あ"_s, u"ありの あ"_s, u"a"_s, u"a"_s, {}},
    {u"い"_s, u"いぬの い"_s, u"i"_s, u"i"_s, {}},
    {u"う"_s, u"うしの う"_s, u"u"_s, u"u"_s, {u"wu"_s}},
    {u"え"_s, u"えんぴつの え"_s, u"e"_s, u"e"_s, {}},
    {u"お"_s, u"おにぎりの お"_s, u"o"_s, u"o"_s, {}},
    {u"か"_s, u"かめの か"_s, u"ka"_s, u"ka"_s, {u"xka"_s}},
    {u"き"_s, u"きつねの き"_s, u"ki"_s, u"ki"_s, {}},
    {u"く"_s, u"くつの く"_s, u"ku"_s, u"ku"_s, {}},
    {u"け"_s, u"けむしの け"_s, u"ke"_s, u"ke"_s, {u"xke"_s}},
    {u"こ"_s, u"こまの こ"_s, u"ko"_s, u"ko"_s, {}},
    {u"さ"_s, u"さかなの さ"_s, u"sa"_s, u"sa"_s, {}},
    {u"し"_s, u"しかの し"_s, u"shi"_s, u"si"_s, {}},
    {u"す"_s, u"すいかの す"_s, u"su"_s, u"su"_s, {}},
    {u"せ"_s, u"せみの せ"_s, u"se"_s, u"se"_s, {}},
    {u"そ"_s, u"そらの そ"_s, u"so"_s, u"so"_s, {}},
    {u"た"_s, u"たこの た"_s, u"ta"_s, u"ta"_s, {}},
    {u"ち"_s, u"ちずの ち"_s, u"chi"_s, u"ti"_s, {}},
    {u"つ"_s, u"つくえの つ"_s, u"tsu"_s, u"tu"_s, {}},
    {u"て"_s, u"てがみの て"_s, u"te"_s, u"te"_s, {}},
    {u"と"_s, u"とけいの と"_s, u"to"_s, u"to"_s, {}},
    {u"な"_s, u"なすの な"_s, u"na"_s, u"na"_s, {}},
    {u"に"_s, u"にわとりの に"_s, u"ni"_s, u"ni"_s, {}},
    {u"ぬ"_s, u"ぬいぐるみの ぬ"_s, u"nu"_s, u"nu"_s, {}},
    {u"ね"_s, u"ねこの ね"_s, u"ne"_s, u"ne"_s, {}},
    {u"の"_s, u"のりの の"_s, u"no"_s, u"no"_s, {}},
    {u"は"_s, u"はなの ハ"_s, u"ha"_s, u"ha"_s, {}},
    {u"ひ"_s, u"ひよこの ひ"_s, u"hi"_s, u"hi"_s, {}},
    {u"ふ"_s, u"ふねの ふ"_s, u"fu"_s, u"hu"_s, {}},
    {u"へ"_s, u"へびの ヘ。"_s, u"he"_s, u"he"_s, {}},
    {u"ほ"_s, u"ほしの ほ"_s, u"ho"_s, u"ho"_s, {}},
    {u"ま"_s, u"まめの ま"_s, u"ma"_s, u"ma"_s, {}},
    {u"み"_s, u"みかんの み"_s, u"mi"_s, u"mi"_s, {}},
    {u"む"_s, u"むしの む"_s, u"mu"_s, u"mu"_s, {}},
    {u"め"_s, u"めがねの め"_s, u"me"_s, u"me"_s, {}},
    {u"も"_s, u"ももの も"_s, u"mo"_s, u"mo"_s, {}},
    {u"や"_s, u"やまの や"_s, u"ya"_s, u"ya"_s, {}},
    {u"ゆ"_s, u"ゆきの ゆ"_s, u"yu"_s, u"yu"_s, {}},
    {u"よ"_s, u"よるの よ"_s, u"yo"_s, u"yo"_s, {}},
    {u"ら"_s, u"らっぱの ら"_s, u"ra"_s, u"ra"_s, {}},
    {u"り"_s, u"りんごの り"_s, u"ri"_s, u"ri"_s, {}},
    {u"る"_s, u"るすばんの る"_s, u"ru"_s, u"ru"_s, {}},
    {u"れ"_s, u"れもんの れ"_s, u"re"_s, u"re"_s, {}},
    {u"ろ"_s, u"ろうそくの ろ"_s, u"ro"_s, u"ro"_s, {}},
    {u"わ"_s, u"わにの わ"_s, u"wa"_s, u"wa"_s, {}},
    {u"を"_s, u"くっつきの を"_s, u"wo"_s, u"wo"_s, {}},
    {u"ん"_s, u"おしまいの ん"_s, u"nn"_s, u"nn"_s, {u"n'"_s}},
    {u"が"_s, u"がっこうの が"_s, u"ga"_s, u"ga"_s, {}},
    {u"ぎ"_s, u"ぎんこうの ぎ"_s, u"gi"_s, u"gi"_s, {}},
    {u"ぐ"_s, u"ぐんての ぐ"_s, u"gu"_s, u"gu"_s, {}},
    {u"げ"_s, u"げたの げ"_s, u"ge"_s, u"ge"_s, {}},
    {u"ご"_s, u"ごはんの ご"_s, u"go"_s, u"go"_s, {}},
    {u"ざ"_s, u"ざりがにの ざ"_s, u"za"_s, u"za"_s, {}},
    {u"じ"_s, u"じてんしゃの じ"_s, u"ji"_s, u"zi"_s, {}},
    {u"ず"_s, u"ずかんの ず"_s, u"zu"_s, u"zu"_s, {}},
    {u"ぜ"_s, u"ぜんまいの ぜ"_s, u"ze"_s, u"ze"_s, {}},
    {u"ぞ"_s, u"ぞうの ぞ"_s, u"zo"_s, u"zo"_s, {}},
    {u"だ"_s, u"だんごの だ"_s, u"da"_s, u"da"_s, {}},
    // ぢ and づ sound as じ and ず: the prompt says how they are written.
    {u"ぢ"_s, u"ちに てんてんの ぢ"_s, u"di"_s, u"di"_s, {}},
    {u"づ"_s, u"つに てんてんの づ"_s, u"du"_s, u"du"_s, {}},
    {u"で"_s, u"でんわの で"_s, u"de"_s, u"de"_s, {}},
    {u"ど"_s, u"どんぐりの ど"_s, u"do"_s, u"do"_s, {}},
    {u"ば"_s, u"ばななの ば"_s, u"ba"_s, u"ba"_s, {}},
    {u"び"_s, u"びんの び"_s, u"bi"_s, u"bi"_s, {}},
    {u"ぶ"_s, u"ぶたの ぶ"_s, u"bu"_s, u"bu"_s, {}},
    {u"べ"_s, u"べんとうの べ"_s, u"be"_s, u"be"_s, {}},
    {u"ぼ"_s, u"ぼうしの ぼ"_s, u"bo"_s, u"bo"_s, {}},
    {u"ぱ"_s, u"ぱんの ぱ"_s, u"pa"_s, u"pa"_s, {}},
    {u"ぴ"_s, u"ぴあのの ぴ"_s, u"pi"_s, u"pi"_s, {}},
    {u"ぷ"_s, u"ぷりんの ぷ"_s, u"pu"_s, u"pu"_s, {}},
    {u"ぺ"_s, u"ぺんの ぺ"_s, u"pe"_s, u"pe"_s, {}},
    {u"ぽ"_s, u"ぽすとの ぽ"_s, u"po"_s, u"po"_s, {}},
    // Where no word a child knows begins with the syllable, the prompt says how it is written.
    {u"きゃ"_s, u"きゃべつの きゃ"_s, u"kya"_s, u"kya"_s, {}},
    {u"きゅ"_s, u"きゅうりの きゅ"_s, u"kyu"_s, u"kyu"_s, {}},
    {u"きょ"_s, u"きょうりゅうの きょ"_s, u"kyo"_s, u"kyo"_s, {}},
    {u"しゃ"_s, u"しゃしんの しゃ"_s, u"sha"_s, u"sya"_s, {}},
    {u"しゅ"_s, u"しゅくだいの しゅ"_s, u"shu"_s, u"syu"_s, {}},
    {u"しょ"_s, u"しょうぼうしゃの しょ"_s, u"sho"_s, u"syo"_s, {}},
    {u"ちゃ"_s, u"ちゃわんの ちゃ"_s, u"cha"_s, u"tya"_s, {u"cya"_s}},
    {u"ちゅ"_s, u"ちゅうしゃの ちゅ"_s, u"chu"_s, u"tyu"_s, {u"cyu"_s}},
    {u"ちょ"_s, u"ちょうちょの ちょ"_s, u"cho"_s, u"tyo"_s, {u"cyo"_s}},
    {u"にゃ"_s, u"にゃんこの にゃ"_s, u"nya"_s, u"nya"_s, {}},
    {u"にゅ"_s, u"にゅうがくしきの にゅ"_s, u"nyu"_s, u"nyu"_s, {}},
    {u"にょ"_s, u"にょろにょろの にょ"_s, u"nyo"_s, u"nyo"_s, {}},
    {u"ひゃ"_s, u"ひゃくの ひゃ"_s, u"hya"_s, u"hya"_s, {}},
    {u"ひゅ"_s, u"ひゅうひゅうの ひゅ"_s, u"hyu"_s, u"hyu"_s, {}},
    {u"ひょ"_s, u"ひょうたんの ひょ"_s, u"hyo"_s, u"hyo"_s, {}},
    {u"みゃ"_s, u"みに ちいさい やの みゃ"_s, u"mya"_s, u"mya"_s, {}},
    {u"みゅ"_s, u"みに ちいさい ゆの みゅ"_s, u"myu"_s, u"myu"_s, {}},
    {u"みょ"_s, u"みょうがの みょ"_s, u"myo"_s, u"myo"_s, {}},
    {u"りゃ"_s, u"りに ちいさい やの りゃ"_s, u"rya"_s, u"rya"_s, {}},
    {u"りゅ"_s, u"りゅっくの りゅ"_s, u"ryu"_s, u"ryu"_s, {}},
    {u"りょ"_s, u"りょこうの りょ"_s, u"ryo"_s, u"ryo"_s, {}},
    {u"ぎゃ"_s, u"ぎゃくの ぎゃ"_s, u"gya"_s, u"gya"_s, {}},
    {u"ぎゅ"_s, u"ぎゅうにゅうの ぎゅ"_s, u"gyu"_s, u"gyu"_s, {}},
    {u"ぎょ"_s, u"ぎょうざの ぎょ"_s, u"gyo"_s, u"gyo"_s, {}},
    {u"じゃ"_s, u"じゃんけんの じゃ"_s, u"ja"_s, u"zya"_s, {u"jya"_s}},
    {u"じゅ"_s, u"じゅうの じゅ"_s, u"ju"_s, u"zyu"_s, {u"jyu"_s}},
    {u"じょ"_s, u"じょうろの じょ"_s, u"jo"_s, u"zyo"_s, {u"jyo"_s}},
    {u"びゃ"_s, u"びに ちいさい やの びゃ"_s, u"bya"_s, u"bya"_s, {}},
    {u"びゅ"_s, u"びゅんびゅんの びゅ"_s, u"byu"_s, u"byu"_s, {}},
    {u"びょ"_s, u"びょういんの びょ"_s, u"byo"_s, u"byo"_s, {}},
    {u"ぴゃ"_s, u"ぴに ちいさい やの ぴゃ"_s, u"pya"_s, u"pya"_s, {}},
    {u"ぴゅ"_s, u"ぴゅうぴゅうの ぴゅ"_s, u"pyu"_s, u"pyu"_s, {}},
    {u"ぴょ"_s, u"ぴょんぴょんの ぴょ"_s, u"pyo"_s, u"pyo"_s, {}},
};

} // namespace

QStringList Syllable::spellings() const
{
    QStringList all{hepburn};
    if (kunrei != hepburn)
        all << kunrei;
    return all << alsoAccepted;
}

SpellingProgress spellingProgress(const Syllable& syllable, const QString& typed)
{
    const QStringList all = syllable.spellings();
    if (all.contains(typed))
        return SpellingProgress::Complete;
    const bool begun = std::any_of(all.begin(), all.end(), [&](const QString& s) { return s.startsWith(typed); });
    return begun ? SpellingProgress::Partial : SpellingProgress::Dead;
}

QChar wantedKey(const Syllable& syllable, const QString& typed, SpellingStyle style)
{
    const QString before = typed.chopped(std::min<qsizetype>(1, typed.size()));
    QStringList candidates{syllable.taught(style)};
    candidates << syllable.spellings();
    for (const QString& spelling : candidates) {
        if (spelling.size() > before.size() && spelling.startsWith(before))
            return spelling.at(before.size());
    }
    return syllable.taught(style).at(0);
}

const std::vector<Syllable>& syllables()
{
    return kSyllables;
}

const Syllable* findSyllable(const QString& kana)
{
    const auto found = std::find_if(kSyllables.begin(), kSyllables.end(),
                                    [&](const Syllable& s) { return s.kana == kana; });
    return found == kSyllables.end() ? nullptr : &*found;
}

} // namespace mogura
