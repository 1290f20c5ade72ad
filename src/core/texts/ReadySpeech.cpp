/*
 * Builds the lists of sentences the game can say that are known before play. It calls the sentence
 * makers of Phrases, the lesson and key headers and the settings with every value those sentences
 * can take. fixedPhrasesInOrderOfUse gathers the menu, game, help, report and practice texts
 * itself, then appends keyPhrases, settingsPhrasesInOrderOfUse and romajiPhrases in that order, so
 * a synthesizer working down the list reaches early sentences first. The lists rely on
 * QStringList::removeDuplicates keeping each sentence's first occurrence, which leaves the order
 * of first use intact. resultSentences stands apart and is built for a range of scores.
 */
#include "core/texts/ReadySpeech.h"

#include "core/lessons/ExploredKeys.h"
#include "core/lessons/KeyPhrases.h"
#include "core/lessons/Lessons.h"
#include "core/texts/Phrases.h"
#include "speech/SpeechService.h"

namespace mogura::phrases {

// Each score yields two saved states, and for each of them one sentence without a rank plus one
// per rank caption. With ten captions that is 22 sentences a score, so lowest 0 and highest 2 give
// 66. A range whose lowest is above its highest gives an empty list.
QStringList resultSentences(int lowest, int highest)
{
    QStringList sentences;
    for (int score = lowest; score <= highest; ++score) {
        for (const bool saved : {true, false}) {
            sentences.append(resultSentence(score, std::nullopt, saved));
            for (int rank = 1; rank <= rankCaptions().size(); ++rank)
                sentences.append(resultSentence(score, rank, saved));
        }
    }
    return sentences;
}

QStringList keyPhrases()
{
    QStringList sentences;
    const auto add = [&](const QString& sentence) { sentences << sentence; };
    for (const CharacterSetKind set : {CharacterSetKind::Alphabet, CharacterSetKind::Kana}) {
        const std::vector<QStringList>& lessons = lessonsOf(set);
        // Lesson titles are numbered from 1, the index plus one, and each lesson's new-keys
        // sentence follows its title.
        for (size_t lesson = 0; lesson < lessons.size(); ++lesson) {
            add(lessonTitle(static_cast<int>(lesson) + 1));
            add(newKeysSentence(set, lessons[lesson]));
        }
    }
    add(kLessonScreenKeys);
    add(kPressIt);
    add(kColumnsSlant);
    add(kMovingOn);
    for (const CharacterSetKind set : {CharacterSetKind::Alphabet, CharacterSetKind::Kana}) {
        // For every key of a set come its place and then the way to it from every key of the same
        // set, the key itself included. A set of n keys thus gives n place sentences and n×n ways
        // before duplicates go.
        for (const auto& [character, key] : keysOf(set)) {
            add(placeSentence(key));
            for (const auto& [other, from] : keysOf(set))
                add(wayBetween(from, key));
        }
    }
    // Walks the NamedKey values by number from 0 up to Other, so it reaches every enumerator only
    // while Other is the last and the values run without gaps.
    for (int key = 0; key <= static_cast<int>(NamedKey::Other); ++key)
        add(namedKeySentence(static_cast<NamedKey>(key)));
    for (int number = 1; number <= kFunctionKeys; ++number)
        add(functionKeySentence(number));
    // Every sign of the letter layout, explored while the letters are played.
    constexpr int kFirstSign = 0x21, kLastSign = 0x7E;
    // 0x21 to 0x7E are the printable ASCII characters, the space left out.
    for (int code = kFirstSign; code <= kLastSign; ++code)
        add(exploredKey(CharacterSetKind::Alphabet, code));
    for (const QString& sentence : {kKanaInputOff, kNotInGame, kDrillComing, kLessonPassed, kLessonAgain, kTooSlow,
                                    kNextLesson, kAllLessonsPassed, kRight})
        add(sentence);
    // Every count of right answers a drill can end with, from none to all kDrillTurns.
    for (int rights = 0; rights <= LessonRules::kDrillTurns; ++rights)
        add(drillRightsSentence(rights, LessonRules::kDrillTurns));
    sentences.removeDuplicates();  // each once, where it is first met
    return sentences;
}

QStringList settingsPhrasesInOrderOfUse()
{
    // Every value a step can reach, each setting's usual value first.
    PlayerSettings settings;
    // The opening sentence joins the screen's keys to the speed sentence at PlayerSettings'
    // default values, as the screen says them together when it opens.
    QStringList phrases = {kSettingsKeys + settingSentence(ChangeableSetting::Speed, settings, 1)};
    // Speed is stepped in whole tenths and then divided, so 0.5 through 2.0 come out as near as a
    // double gets, without the drift that repeated additions of 0.1 would build up.
    for (int tenths = 5; tenths <= 20; ++tenths) {
        settings.speed = tenths / 10.0;
        phrases << settingSentence(ChangeableSetting::Speed, settings, 1);
    }
    // Volume runs from kQuietestVolumePercent up in steps of 10; 100 itself is listed only when
    // the quietest value lies a multiple of 10 below it.
    for (int volume = kQuietestVolumePercent; volume <= 100; volume += 10) {
        settings.volume = volume;
        phrases << settingSentence(ChangeableSetting::Volume, settings, 1);
    }
    for (const LeadIn leadIn : {LeadIn::Auto, LeadIn::On, LeadIn::Off}) {
        settings.leadIn = leadIn;
        phrases << settingSentence(ChangeableSetting::LeadIn, settings, 1);
    }
    // Lead-in seconds run in halves: 0, 0.5 … 5.0, eleven values.
    for (int halves = 0; halves <= 10; ++halves) {
        settings.leadInSeconds = halves / 2.0;
        phrases << settingSentence(ChangeableSetting::LeadInSeconds, settings, 1);
    }
    for (const bool recording : {true, false}) {
        settings.statistics = recording;
        phrases << settingSentence(ChangeableSetting::Recording, settings, 1);
    }
    for (const SpellingStyle style : {SpellingStyle::Hepburn, SpellingStyle::Kunrei}) {
        settings.spelling = style;
        phrases << settingSentence(ChangeableSetting::Spelling, settings, 1);
    }
    // The screen's texts that depend on no setting come last.
    phrases << kEndOfRange << kVoiceMadeWhilePlaying << kSettingsNotSaved;
    phrases.removeDuplicates();
    return phrases;
}

QStringList romajiPhrases()
{
    // The switch sentences and the notice of kana input come before the prompts and spellings.
    QStringList phrases = {kToRomajiShort, kToRomajiLong, kKanaInputOn};
    for (const Syllable& syllable : syllables())
        phrases << syllable.prompt;
    // Both spelling styles are listed syllable by syllable. Where the two styles give the same
    // sentence, the later one is dropped by removeDuplicates below.
    for (const SpellingStyle style : {SpellingStyle::Hepburn, SpellingStyle::Kunrei}) {
        for (const Syllable& syllable : syllables())
            phrases << spellingSentence(syllable, style);
    }
    phrases << reportHeading(CharacterSetKind::Romaji) << nothingRecorded(CharacterSetKind::Romaji);
    phrases.removeDuplicates();
    return phrases;
}

QStringList fixedPhrasesInOrderOfUse()
{
    // The menu's intro lines run together with the empty-table sentence, the menu's first
    // announcement while no score is kept.
    QStringList phrases = {menuIntroLines().join(QString()) + kEmptyTable,
                           kEndOfData,
                           kGameStart,
                           kToKanaShort,
                           kToAlphabetShort,
                           kToKanaLong,
                           kToAlphabetLong};
    // mid(1) skips the first entry of each prompt list, the same slice Form2::spokenPhrases takes.
    // A game indexes prompts by a drawn number that starts at 1.
    phrases << alphabetSet().prompts.mid(1) << kRight << kWrong << kanaSet().prompts.mid(1);
    phrases << helpSpeech() << kClearing << kGoodbye;
    phrases << kNoWeakCharacters << reportHeading(CharacterSetKind::Alphabet) << reportHeading(CharacterSetKind::Kana)
            << nothingRecorded(CharacterSetKind::Alphabet) << nothingRecorded(CharacterSetKind::Kana) << kReportKeys
            << kPracticeStart << kPracticeOver << kClearRecordQuestion << kRecordCleared << kRecordClearCancelled
            << kRecordingOff;
    // The lesson, key, settings and romaji lists follow in this order, each deduplicated within
    // itself.
    phrases << keyPhrases();
    phrases << settingsPhrasesInOrderOfUse();
    phrases << romajiPhrases();
    return phrases;
}

} // namespace mogura::phrases
