/*
 * Moves the player's settings one step at a time while the game runs, and finds the voice files to
 * offer. steppedValue moves numbers on a grid of thousandths, and nextChoice moves choices along a
 * fixed list. change calls step, emits changed, then saves only that setting and keeps any save
 * error for saveProblem. The voice in use is settings.voice, or the ready speech's voice when that
 * is empty. The offered list and the one-time notice both compare against it.
 */
#include "core/settings/LiveSettings.h"

#include "core/settings/SettingsFile.h"
#include "speech/SpeechService.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mogura {

namespace {

constexpr StepRange kSpeedSteps{PlayerSettings::kSlowest, PlayerSettings::kFastest, 0.1};
constexpr StepRange kVolumeSteps{kQuietestVolumePercent, 100, 10};
constexpr StepRange kLeadInSteps{0, PlayerSettings::kLongestLeadInSeconds, 0.5};

// Values are stepped in thousandths, so that 1.2 + 0.1 is 1.3 and not 1.3000000000000003.
constexpr double kUnitsPerOne = 1000;

// Integer division rounded down instead of toward zero: -7 / 2 gives -4 here, where the / operator
// gives -3. Non-negative inputs give the plain quotient.
long long floorDivision(long long a, long long b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The element after (direction > 0) or before current in choices; nullopt past either end.
template <typename T>
std::optional<T> nextChoice(const std::vector<T>& choices, const T& current, int direction)
{
    const auto found = std::find(choices.begin(), choices.end(), current);
    // A current value that is not in the list counts as the first: right then goes to the second
    // element, and left to nothing.
    const auto index = found == choices.end() ? 0 : found - choices.begin();
    const auto next = index + (direction > 0 ? 1 : -1);
    if (next < 0 || next >= static_cast<decltype(next)>(choices.size()))
        return std::nullopt;
    return choices[next];
}

// Stores the value there is; false when there is none.
template <typename T>
bool takeIfAny(T& target, const std::optional<T>& value)
{
    if (value)
        target = *value;
    return value.has_value();
}

} // namespace

std::optional<double> steppedValue(double value, const StepRange& range, int direction)
{
    // Example, speed 1.25 with step 0.1: units 1250, step 100, below 12, above 13. Right gives
    // 1300 (1.3) and left 1200 (1.2). From exactly 1.2, below and above are both 12, giving 1.3
    // and 1.1.
    const long long units = std::llround(value * kUnitsPerOne);
    const long long step = std::llround(range.step * kUnitsPerOne);
    // The last step at or below the value, then one further; to the left, the first at or above it.
    const long long below = floorDivision(units, step);
    const long long above = below * step == units ? below : below + 1;
    const long long next = (direction > 0 ? below + 1 : above - 1) * step;
    // The bounds are compared in thousandths too, both inclusive: speed 2.0 stepped right gives
    // 2100 against 2000, so nullopt.
    if (next < std::llround(range.lowest * kUnitsPerOne) || next > std::llround(range.highest * kUnitsPerOne))
        return std::nullopt;
    return next / kUnitsPerOne;
}

QStringList findVoiceFiles(const QStringList& folders)
{
    QStringList voices;
    for (const QString& folder : folders) {
        QStringList inFolder;
        QDirIterator files(folder, {QStringLiteral("*.htsvoice")}, QDir::Files | QDir::Readable,
                           QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (files.hasNext())
            inFolder << QFileInfo(files.next()).absoluteFilePath();
        // Sorting within each folder keeps the folders' own order; a path already found under an
        // earlier folder stays at its first place.
        inFolder.sort();
        for (const QString& voice : std::as_const(inFolder))
            if (!voices.contains(voice))
                voices << voice;
    }
    return voices;
}

LiveSettings::LiveSettings(PlayerSettings settings, QString settingsFile, QStringList voices, QString readySpeechVoice,
                           QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_settingsFile(std::move(settingsFile))
    , m_voices(std::move(voices))
    , m_readySpeechVoice(std::move(readySpeechVoice))
{
    // A voice given on the command line from elsewhere is offered too, so it can be chosen again.
    if (!voiceInUse().isEmpty() && !m_voices.contains(voiceInUse()))
        m_voices << voiceInUse();
}

std::vector<ChangeableSetting> LiveSettings::offered() const
{
    std::vector<ChangeableSetting> settings = {ChangeableSetting::Speed, ChangeableSetting::Volume};
    if (m_voices.size() > 1)
        settings.push_back(ChangeableSetting::Voice);
    settings.insert(settings.end(),
                    {ChangeableSetting::LeadIn, ChangeableSetting::LeadInSeconds, ChangeableSetting::Recording,
                     ChangeableSetting::Spelling});
    return settings;
}

QString LiveSettings::voiceInUse() const
{
    return m_settings.voice.isEmpty() ? m_readySpeechVoice : m_settings.voice;
}

int LiveSettings::voiceIndex() const
{
    // indexOf gives -1 when the voice in use is not listed, as when it is empty, since the
    // constructor adds only a non-empty one; that reads as index 0.
    return std::max<int>(0, m_voices.indexOf(voiceInUse()));
}

bool LiveSettings::change(ChangeableSetting setting, int direction)
{
    if (!step(setting, direction))
        return false;
    emit changed(setting);
    // Every change overwrites the last problem, so a successful save clears it. changed has
    // already been emitted, so the new value is in use even when the save fails.
    m_saveProblem = saveSetting(m_settingsFile, m_settings, setting).value_or(QString());
    return true;
}

bool LiveSettings::step(ChangeableSetting setting, int direction)
{
    PlayerSettings& s = m_settings;
    switch (setting) {
    case ChangeableSetting::Speed:
        return takeIfAny(s.speed, steppedValue(s.speed, kSpeedSteps, direction));
    case ChangeableSetting::Volume:
        if (const auto volume = steppedValue(s.volume, kVolumeSteps, direction))
            return takeIfAny(s.volume, std::optional<int>(static_cast<int>(std::lround(*volume))));
        return false;
    case ChangeableSetting::Voice:
        return takeIfAny(s.voice,
                         nextChoice(std::vector<QString>(m_voices.begin(), m_voices.end()), voiceInUse(), direction));
    case ChangeableSetting::LeadIn:
        // From Off, right gives nullopt, and from Auto, left does: the choice stops at both ends
        // and does not wrap round.
        return takeIfAny(s.leadIn, nextChoice({LeadIn::Auto, LeadIn::On, LeadIn::Off}, s.leadIn, direction));
    case ChangeableSetting::LeadInSeconds:
        return takeIfAny(s.leadInSeconds, steppedValue(s.leadInSeconds, kLeadInSteps, direction));
    case ChangeableSetting::Recording:
        return takeIfAny(s.statistics, nextChoice({true, false}, s.statistics, direction));
    case ChangeableSetting::Spelling:
        return takeIfAny(s.spelling, nextChoice({SpellingStyle::Hepburn, SpellingStyle::Kunrei}, s.spelling, direction));
    }
    return false;
}

bool LiveSettings::firstTimeAwayFromReadySpeech()
{
    // While the voice in use is the ready speech's, the one answer of true is not used up.
    if (m_awayFromReadySpeechTold || voiceInUse() == m_readySpeechVoice)
        return false;
    m_awayFromReadySpeechTold = true;
    return true;
}

} // namespace mogura
