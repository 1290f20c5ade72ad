/*
 * Builds the Japanese sentences the game speaks and shows: the menu with its high score table,
 * game results, pressed keys, romaji spellings, the per-character report, the help and the
 * settings menu's lines. Each function joins fixed phrases with numbers and texts taken from score
 * rows, report figures, character sets and settings. Characters are named through spokenKey,
 * letterName and promptOf, so a key is said the same way in every sentence. Spaces and punctuation
 * are part of the speech and are kept as they are.
 */
#include "core/texts/Phrases.h"

#include "core/game/CharacterSets.h"

#include <QFileInfo>

#include <cmath>

namespace mogura::phrases {

namespace {

// Said for any key that has no name of its own.
const QString kOtherKey = QStringLiteral("ほかのキー");

// Characters first..last (1-based) of text, as far as the text goes.
QString characters(const QString& text, int first, int last)
{
    // QString::mid counts from 0, hence first - 1; for " 9:05:03", characters 4..5 are mid(3, 2),
    // "05". A text that ends sooner gives what is left of it, or nothing.
    return text.mid(first - 1, last - first + 1);
}

// With a time of " 9:05:03", the row's time is read as " 9時 05分 03秒。 ", after the caption, the
// score and the date.
QString spokenRow(const QString& rankCaption, const ScoreRow& row)
{
    // The time is read from fixed character positions: " 9:05:03" gives " 9", "05" and "03".
    return rankCaption + QStringLiteral("。 ") + row.score + QStringLiteral("点。") + row.date + QStringLiteral("。 ")
           + characters(row.time, 1, 2) + QStringLiteral("時 ") + characters(row.time, 4, 5) + QStringLiteral("分 ")
           + characters(row.time, 7, 8) + QStringLiteral("秒。 ");
}

} // namespace

const QStringList& menuIntroLines()
{
    // menuAnnouncement joins these with nothing between them, so each line carries its own ending;
    // the last leads into the table that follows.
    static const QStringList lines = {
        QStringLiteral("音声 モグラ叩き ゲームです。"),
        QStringLiteral("ゲームの説明は、Ｈ。"),
        QStringLiteral("ゲームの開始は、スペース。"),
        QStringLiteral("ゲームの終了は、Ｅ。"),
        QStringLiteral("ハイスコアのクリアは、Ｃ。。"),
        QStringLiteral("成績と 練習は、Ｓ。"),
        QStringLiteral("キーの 場所の レッスンは、Ｆ。"),
        QStringLiteral("設定は、Ｏ。"),
        QStringLiteral("ハイスコアを読み上げます。"),
    };
    return lines;
}

const QStringList& rankCaptions()
{
    // Ten captions, one for each rank; their count sets how many rows menuAnnouncement reads. The
    // one-digit ranks are padded with two spaces in front.
    static const QStringList captions = {
        QStringLiteral("  １位 ；"), QStringLiteral("  ２位 ；"), QStringLiteral("  ３位 ；"),
        QStringLiteral("  ４位 ；"), QStringLiteral("  ５位 ；"), QStringLiteral("  ６位 ；"),
        QStringLiteral("  ７位 ；"), QStringLiteral("  ８位 ；"), QStringLiteral("  ９位 ；"),
        QStringLiteral("１０位 ；"),
    };
    return captions;
}

QString menuAnnouncement(const ScoreRows& rows)
{
    QString text = menuIntroLines().join(QString());
    // An empty first row means an empty table, and kEmptyTable stands in place of any rows; rows
    // is indexed for each of the ten captions.
    if (rows[0].score == kEmptyMark)
        return text + kEmptyTable;
    for (int i = 0; i < rankCaptions().size(); ++i) {
        // The first empty row ends the reading with kEndOfData; a table full to its tenth row ends
        // without it.
        if (rows[i].score == kEmptyMark) {
            text += kEndOfData;
            break;
        }
        text += spokenRow(rankCaptions()[i], rows[i]);
    }
    return text;
}

namespace {

// "得点は、85点です。", "得点は、マイナス6点です。"
QString scoreSentence(int score)
{
    if (score < 0)
        return QStringLiteral("得点は、マイナス") + QString::number(-static_cast<qint64>(score)) + QStringLiteral("点です。");
    return QStringLiteral("得点は、") + QString::number(score) + QStringLiteral("点です。");
}

} // namespace

QString resultSentence(int score, std::optional<int> rank, bool saved)
{
    QString sentence = scoreSentence(score);
    // A negative score is followed by a sentence that sets it aside.
    if (score < 0)
        sentence += QStringLiteral("論外です。 無視します。");
    if (rank) {
        // A rank of 3 adds "ハイスコアが、出ました。第3いの 成績です。".
        sentence += QStringLiteral("ハイスコアが、出ました。") + QStringLiteral("第") + QString::number(*rank)
                    + QStringLiteral("いの 成績です。");
    }
    // Announcing a rank that could not be kept would report a failure as success.
    if (!saved)
        sentence += kSaveFailed;
    return sentence;
}

QString practiceResultSentence(int score)
{
    // The score's sentence is a game's: its speech is ready before any practice.
    return kPracticeOver + scoreSentence(score);
}

QString spokenKey(int code)
{
    // A code that types no character, or more than one, is said as the other-key phrase.
    const QString typed = characterOfCode(code);
    if (typed.size() != 1)
        return kOtherKey;
    const QChar c = typed.at(0);
    // An ASCII letter is said as its full-width capital: 'q' becomes 'Q', then 'Q' - 'A' + 'Ａ'
    // gives 'Ｑ'.
    if (c.isLetter() && c.unicode() < 0x80)
        return QString(QChar(char16_t(c.toUpper().unicode() - u'A' + u'Ａ')));
    const CharacterSet& kana = kanaSet();
    // The kana set's codes run from base + 1 to base + size, so code - base indexes the prompts
    // from 1.
    if (code > kana.base && code <= kana.base + kana.size) {
        // As its prompt says it: "朝日の あ" says あ; 長音, 濁点 and 半濁点 are their own names.
        const QString& prompt = kana.prompts[code - kana.base];
        // section(' ', -1) takes the last space-separated word of the prompt.
        return prompt.section(u' ', -1);
    }
    // Kana outside the game's set (the small ッ has no sound of its own), and the few signs the
    // synthesizer has a word for.
    if ((c >= u'ｦ' && c < u'ｯ') || c.isDigit() || QStringLiteral("&+@").contains(c))
        return typed.normalized(QString::NormalizationForm_KC);
    return kOtherKey;
}

QString pressedKeySentence(int code)
{
    return QStringLiteral("押したのは、") + spokenKey(code) + u'。';
}

QString letterName(QChar letter)
{
    // The names a Japanese class gives the letters, as the synthesizer reads them in katakana.
    static const char16_t* const kNames[] = {
        u"エー", u"ビー", u"シー", u"ディー", u"イー", u"エフ", u"ジー", u"エイチ", u"アイ",
        u"ジェー", u"ケー", u"エル", u"エム", u"エヌ", u"オー", u"ピー", u"キュー", u"アール",
        u"エス", u"ティー", u"ユー", u"ブイ", u"ダブリュー", u"エックス", u"ワイ", u"ゼット"};
    // Lowering first lets both cases share a name: 'B' gives index 1, "ビー". An apostrophe has its
    // own name; any other character is said as itself.
    const char16_t lower = letter.toLower().unicode();
    if (lower >= u'a' && lower <= u'z')
        return QString::fromUtf16(kNames[lower - u'a']);
    return letter == u'\'' ? QStringLiteral("アポストロフィ") : QString(letter);
}

QStringList lessonSpellings(const QStringList& syllablesOfLesson)
{
    QStringList sentences;
    for (const QString& kana : syllablesOfLesson) {
        // Kana that findSyllable does not know are dropped, so the list can be shorter than the
        // lesson; the lesson always spells in Hepburn, whatever the player's spelling setting.
        if (const Syllable* syllable = findSyllable(kana))
            sentences << spellingSentence(*syllable, SpellingStyle::Hepburn);
    }
    return sentences;
}

QString spellingSentence(const Syllable& syllable, SpellingStyle style)
{
    // は and へ alone at the start are read as particles (わ, え): written in katakana, and へ as a
    // sentence of its own, they are read as themselves.
    QString spoken = syllable.kana + u' ';
    // Other kana keep a trailing space; with the letters k and a, か gives "か は、ケー、エー。".
    if (syllable.kana == u"は")
        spoken = QStringLiteral("ハ ");
    else if (syllable.kana == u"へ")
        spoken = QStringLiteral("ヘ。");
    QStringList letters;
    // taught(style) gives the letters as the chosen style teaches them.
    for (const QChar letter : syllable.taught(style))
        letters << letterName(letter);
    return spoken + QStringLiteral("は、") + letters.join(u'、') + u'。';
}

namespace {

QString setName(CharacterSetKind characters)
{
    switch (characters) {
    case CharacterSetKind::Kana: return QStringLiteral("かな");
    case CharacterSetKind::Romaji: return QStringLiteral("ローマ字");
    // Alphabet falls through to the return below, which also serves any value outside the
    // enumerators.
    case CharacterSetKind::Alphabet: break;
    }
    return QStringLiteral("アルファベット");
}

// Seconds to one decimal: "1.2秒".
QString seconds(double value)
{
    // One decimal, rounded: 1.24 gives "1.2秒".
    return QString::number(value, 'f', 1) + QStringLiteral("秒");
}

} // namespace

QString promptOf(const QString& character, CharacterSetKind characters)
{
    // A romaji syllable's prompt comes from findSyllable; one it does not know is said as itself.
    // A prompt that already ends in 。 gets no second one.
    if (characters == CharacterSetKind::Romaji) {
        const Syllable* syllable = findSyllable(character);
        const QString prompt = syllable ? syllable->prompt : character;
        return prompt.endsWith(u'。') ? prompt : prompt + u'。';
    }
    const CharacterSet& set = characterSet(characters);
    // Characters are 1-based here as in the set's prompts; a character not in the set is said as
    // itself followed by 。.
    for (int i = 1; i <= set.size; ++i) {
        if (set.character(i) == character) {
            const QString& prompt = set.prompts[i];
            return prompt.endsWith(u'。') ? prompt : prompt + u'。';
        }
    }
    return character + u'。';
}

namespace {

// The report's own sentences carry no half-width spaces: the synthesizer pauses about half a second
// at each. The prompts they quote keep theirs.

// A character of the report's lists as the game says its key. A kana's name is quoted: said alone
// in a list, "ヘ" is read as a particle, and one after "は" is read as part of a word ("はね").
QString listedKey(const QString& character, CharacterSetKind characters)
{
    // Romaji characters are quoted as written, kana by their spoken names, and alphabet keys are
    // left bare.
    if (characters == CharacterSetKind::Romaji)
        return u'「' + character + u'」';
    const QString name = spokenKey(codeOfCharacter(character));
    return characters == CharacterSetKind::Kana ? u'「' + name + u'」' : name;
}

// "苦手なのはＱ、Ｚ、Ｘです。", "苦手なのは「ヘ」、「ね」です。": with no comma before the first name,
// which is heard about half a second sooner.
QString weakestSentence(const ReportFigures& figures)
{
    QStringList names;
    for (const CharacterFigures& weak : figures.weakest)
        names << listedKey(weak.character, figures.characters);
    return QStringLiteral("苦手なのは") + names.join(QStringLiteral("、")) + QStringLiteral("です。");
}

QString weakLine(const CharacterFigures& figures, CharacterSetKind characters)
{
    // With 10 recent turns and 7 right, the line reads the prompt, then "最近の10回で、正解は7回。".
    QString line = promptOf(figures.character, characters) + QStringLiteral("最近の")
                   + QString::number(figures.recentTurns) + QStringLiteral("回で、正解は")
                   + QString::number(figures.recentRights) + QStringLiteral("回。");
    // The mean time is said only when there is one.
    if (figures.meanSeconds)
        line += QStringLiteral("平均") + seconds(*figures.meanSeconds) + u'。';
    if (figures.mostPressedInstead.isEmpty())
        return line;
    // A syllable's wrong answer is a spelling, said letter by letter.
    if (characters == CharacterSetKind::Romaji) {
        QStringList letters;
        for (const QChar letter : figures.mostPressedInstead)
            letters << letterName(letter);
        return line + QStringLiteral("よくまちがえて打つのは、") + letters.join(u'、') + u'。';
    }
    // Outside romaji, the wrong key is one character, turned back into a code so it is named as a
    // pressed key would be.
    return line + QStringLiteral("よくまちがえて押すのは、") + spokenKey(codeOfCharacter(figures.mostPressedInstead))
           + u'。';
}

QString fastestSentence(const ReportFigures& figures)
{
    QStringList fastest;
    for (const CharacterFigures& fast : figures.fastest)
        fastest << listedKey(fast.character, figures.characters) + seconds(*fast.meanSeconds);
    return QStringLiteral("速いのは、") + fastest.join(QStringLiteral("、")) + u'。';
}

std::optional<QString> progressSentence(const ReportFigures& figures)
{
    // Unknown progress gives no sentence, and reportLines then leaves the line out.
    const QString recent = QStringLiteral("最近の5ゲームの平均は、") + seconds(figures.recentGamesSeconds);
    switch (figures.progress) {
    case Progress::Faster: return recent + QStringLiteral("で、その前の5ゲームより速くなりました。");
    case Progress::Slower: return recent + QStringLiteral("で、その前の5ゲームより遅くなりました。");
    case Progress::Same: return recent + QStringLiteral("で、その前の5ゲームと同じです。");
    case Progress::Unknown: break;
    }
    return std::nullopt;
}

// "アルファベットはレッスン4、かなはすべて合格です。"
QString lessonsSentence(const std::vector<LessonsReached>& lessons)
{
    QStringList reached;
    for (const LessonsReached& set : lessons) {
        reached << setName(set.characters) + QStringLiteral("は")
                       + (set.allPassed() ? QStringLiteral("すべて合格")
                                          : QStringLiteral("レッスン") + QString::number(set.reached()));
    }
    return reached.join(QStringLiteral("、")) + QStringLiteral("です。");
}

} // namespace

QString reportHeading(CharacterSetKind characters)
{
    return setName(characters) + QStringLiteral("の成績です。");
}

QString nothingRecorded(CharacterSetKind characters)
{
    return setName(characters) + QStringLiteral("の記録は、まだありません。");
}

QStringList reportLines(const ReportFigures& figures)
{
    QStringList lines;
    // With no games recorded, only this line is given, but the lessons reached and the report's
    // keys still follow.
    if (figures.games == 0) {
        lines << nothingRecorded(figures.characters);
    } else {
        // What to practise comes first; the figures follow.
        lines << (figures.weakest.empty() ? kNoWeakCharacters : weakestSentence(figures));
        lines << reportHeading(figures.characters) + QStringLiteral("記録したゲームは、")
                     + QString::number(figures.games) + QStringLiteral("回です。");
        // Each weak character gets its own line after the count of games, in the order of
        // figures.weakest.
        for (const CharacterFigures& weak : figures.weakest)
            lines << weakLine(weak, figures.characters);
        if (!figures.fastest.empty())
            lines << fastestSentence(figures);
        if (const auto progress = progressSentence(figures))
            lines << *progress;
    }
    if (!figures.lessons.empty())
        lines << lessonsSentence(figures.lessons);
    // kReportKeys always ends the report, whatever came before.
    return lines << kReportKeys;
}

const std::array<QString, 16>& helpLines()
{
    // Sixteen lines, spoken in this order; the long run of half-width spaces in front of the last
    // line puts a pause before the return to the menu is announced.
    static const std::array<QString, 16> lines = {
        QStringLiteral("ゲームの説明をします。 ＯＫは、スペース。"),
        QStringLiteral("かな文字と アルファベットの切り替えは、ゼロのキーで 行えます。"),
        QStringLiteral("かなに切り替えた時は、カナキー 又は コントロール＋キャプスで、"),
        QStringLiteral("キー入力モードを切り替えて下さい。"),
        QStringLiteral("このゲームは、パソコンが読み上げる文字に対応した"),
        QStringLiteral("キーボードのキーをたたき、その正確度をもって 点数を争う"),
        QStringLiteral("音声対応版のもぐらたたきゲームです。"),
        QStringLiteral("発声からキー押しまでの時間に応じて、減点されますので、"),
        QStringLiteral("出来るだけ早く、キーを押して下さい。"),
        QStringLiteral("１秒ごとに マイナス１点、押し間違い１個ごとに マイナス２点。"),
        QStringLiteral("また、上位得点は、ハイスコアとして自動的に登録します。"),
        QStringLiteral("Ｓで、苦手な文字を 練習できます。"),
        QStringLiteral("Ｆで、キーの場所を 覚えるレッスンが できます。"),
        QStringLiteral("Ｏで、読み上げの速さや 音量を 変えられます。"),
        QStringLiteral("ゼロのキーで、ローマ字にも 切り替えられます。聞こえた ひらがなを ローマ字で 打ちます。"),
        QStringLiteral("                        メイン画面に戻ります。"),
    };
    return lines;
}

QString helpSpeech()
{
    // The lines are joined with nothing between them; each ends its own phrase.
    QString speech;
    for (const QString& line : helpLines())
        speech += line;
    return speech;
}

namespace {

// "1.0", "1.5", "1.25": a step's value with one decimal, a value between steps as it is.
QString decimalText(double value)
{
    // The tolerance absorbs floating-point error: 1.5 * 10 is 15, giving "1.5", and 1.0 gives
    // "1.0", while 1.25 * 10 is 12.5, off a tenth, giving "1.25".
    const bool onATenth = std::abs(value * 10 - std::round(value * 10)) < 1e-9;
    return onATenth ? QString::number(value, 'f', 1) : QString::number(value, 'g', 6);
}

QString settingName(ChangeableSetting setting)
{
    switch (setting) {
    case ChangeableSetting::Speed:
        return QStringLiteral("読み上げの速さ");
    case ChangeableSetting::Volume:
        return QStringLiteral("音量");
    case ChangeableSetting::Voice:
        return QStringLiteral("声");
    case ChangeableSetting::LeadIn:
        return QStringLiteral("スクリーンリーダーを待つ");
    case ChangeableSetting::LeadInSeconds:
        return QStringLiteral("待つ時間");
    case ChangeableSetting::Recording:
        return QStringLiteral("文字ごとの記録");
    case ChangeableSetting::Spelling:
        return QStringLiteral("つづり");
    }
    return {};
}

QString settingValue(ChangeableSetting setting, const PlayerSettings& settings, int voiceNumber)
{
    switch (setting) {
    case ChangeableSetting::Speed:
        return decimalText(settings.speed);
    case ChangeableSetting::Volume:
        return QString::number(settings.volume);
    case ChangeableSetting::Voice:
        // The voice is said by its number; settingCaption adds its file's name for the screen.
        return QStringLiteral("声 %1").arg(voiceNumber);
    case ChangeableSetting::LeadIn:
        return settings.leadIn == LeadIn::Auto ? QStringLiteral("自動")
               : settings.leadIn == LeadIn::On ? QStringLiteral("待つ")
                                               : QStringLiteral("待たない");
    case ChangeableSetting::LeadInSeconds:
        return decimalText(settings.leadInSeconds) + QStringLiteral("秒");
    case ChangeableSetting::Recording:
        return settings.statistics ? QStringLiteral("残す") : QStringLiteral("残さない");
    case ChangeableSetting::Spelling:
        // Any spelling other than Kunrei is said as Hepburn.
        return settings.spelling == SpellingStyle::Kunrei ? QStringLiteral("訓令式") : QStringLiteral("ヘボン式");
    }
    return {};
}

} // namespace

QString settingSentence(ChangeableSetting setting, const PlayerSettings& settings, int voiceNumber)
{
    // Spoken with 、 and 。, while settingCaption uses ": " for the screen: a volume of 80 gives
    // "音量、80。" and "音量: 80".
    return settingName(setting) + QStringLiteral("、") + settingValue(setting, settings, voiceNumber) + QStringLiteral("。");
}

QString settingCaption(ChangeableSetting setting, const PlayerSettings& settings, int voiceNumber,
                       const QString& voiceFile)
{
    QString value = settingValue(setting, settings, voiceNumber);
    if (setting == ChangeableSetting::Voice)
        value += QStringLiteral(" (%1)").arg(QFileInfo(voiceFile).fileName());
    return settingName(setting) + QStringLiteral(": ") + value;
}

} // namespace mogura::phrases
