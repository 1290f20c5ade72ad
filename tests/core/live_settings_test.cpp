// The settings changed while the game runs: their ranges and steps, the voices offered, and how each
// change is kept in the settings file.
#include "core/LiveSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

using namespace mogura;

namespace {

// Gives the file's bytes for an exact before-and-after comparison; a file that cannot be opened,
// such as one never written, reads as an empty array instead of failing the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes any missing parent folders first, so a path deep in the temporary folder can be written in
// one call, then replaces whatever the file held; the ASSERT ends only this helper, not the
// calling test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every file this process writes may hold at most `bytes`, as on a disk that is full: a longer write
// fails (with EFBIG, the signal that would end the process ignored) instead of growing the file.
class FullDisk {
public:
    // Keeps the current limits for the destructor and ignores SIGXFSZ before lowering the limit,
    // so the first oversized write fails instead of ending the process. Only the soft limit is
    // lowered; with FullDisk full(8), a write that would take a file past its eighth byte fails.
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is put back before the old SIGXFSZ action is, so no write can meet a low limit
    // while that action is in force.
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Only one object may put the saved limit and action back; a copy would restore them again
    // when it is destroyed.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_before{};
    void (*m_oldHandler)(int) = nullptr;
};

// Each test gets its own temporary folder. The settings file's path points into a config folder
// that is not created, and one voice file is written so there is always a system voice.
class LiveSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("config/onsei-mogura.conf"));
        systemVoice = dir.filePath(QStringLiteral("system/voice-a/a.htsvoice"));
        writeAll(systemVoice, "voice a");
    }

    // An empty list becomes the system voice alone, so a test that needs no choice of voices
    // passes nothing; the system voice is also given on its own as the last argument.
    std::unique_ptr<LiveSettings> live(const PlayerSettings& settings = {}, QStringList voices = {})
    {
        if (voices.isEmpty())
            voices = {systemVoice};
        return std::make_unique<LiveSettings>(settings, settingsFile, voices, systemVoice);
    }

    // Each call makes a new QSettings, so it reads what is on disk now rather than a copy in
    // memory. A missing file or key gives an empty string, which the cases below use to mean
    // nothing was saved.
    QString fileValue(const char* key) const
    {
        return QSettings(settingsFile, QSettings::IniFormat).value(QLatin1String(key)).toString();
    }

    QTemporaryDir dir;
    QString settingsFile;
    QString systemVoice;
};

// A value on a step moves a whole step, a value between steps moves to the nearest step in that
// direction, and a value already at the end gives nothing. Speed 1.25 up gives 1.3, not 1.35;
// 1.2000000000000002, which is what adding 0.1 twice to 1.0 leaves, still goes to 1.3; volume 99
// up reaches 100.
TEST(SteppedValue, MovesToTheNextStepAndStopsAtTheEndsOfItsRange)
{
    const StepRange speed{0.5, 2.0, 0.1};
    const StepRange volume{0, 100, 10};
    const StepRange leadIn{0, 5, 0.5};
    struct Case {
        const char* what;
        StepRange range;
        double value;
        int direction;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"speed up a step", speed, 1.0, +1, 1.1},
        {"speed down a step", speed, 1.0, -1, 0.9},
        {"speed on a step reached by adding", speed, 1.2000000000000002, +1, 1.3},
        {"speed between steps, up", speed, 1.25, +1, 1.3},
        {"speed between steps, down", speed, 1.25, -1, 1.2},
        {"speed just above a step, down", speed, 1.2345, -1, 1.2},
        {"speed to its top", speed, 1.95, +1, 2.0},
        {"speed at its top", speed, 2.0, +1, std::nullopt},
        {"speed at its top, down", speed, 2.0, -1, 1.9},
        {"speed at its bottom", speed, 0.5, -1, std::nullopt},
        {"speed near its bottom, down", speed, 0.55, -1, 0.5},
        {"volume up", volume, 50, +1, 60},
        {"volume between steps, up", volume, 55, +1, 60},
        {"volume between steps, down", volume, 55, -1, 50},
        {"volume at zero", volume, 0, -1, std::nullopt},
        {"volume at full", volume, 100, +1, std::nullopt},
        {"volume near full", volume, 99, +1, 100},
        {"lead-in up", leadIn, 2.5, +1, 3.0},
        {"lead-in between steps", leadIn, 1.2, +1, 1.5},
        {"lead-in at its top", leadIn, 5.0, +1, std::nullopt},
        {"lead-in at zero", leadIn, 0.0, -1, std::nullopt},
        {"lead-in near zero, down", leadIn, 0.3, -1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(steppedValue(c.value, c.range, c.direction), c.expected);
    }
}

// A change that stays in range returns true, updates the settings in memory, emits changed once
// and writes its key. One at the end returns false, emits nothing and creates no file. Volume 33
// up, for example, lands on 40 and is saved as "40".
TEST_F(LiveSettingsTest, EachSettingStepsWithinItsRangeIsSavedAndToldOrSaysItIsAtItsEnd)
{
    struct Case {
        const char* what;
        ChangeableSetting setting;
        std::function<void(PlayerSettings&)> start;
        int direction;
        std::function<void(PlayerSettings&)> expected;  // nothing: at the end of the range
        const char* key;
        const char* saved;
    };
    // Keeps the defaults: from them speed steps up to 1.1, volume is already at its top of 100,
    // lead-in is at its first value and recording is on.
    const auto none = [](PlayerSettings&) {};
    const Case cases[] = {
        {"speed up", ChangeableSetting::Speed, none, +1, [](PlayerSettings& s) { s.speed = 1.1; }, "speed", "1.1"},
        {"speed from the command line", ChangeableSetting::Speed, [](PlayerSettings& s) { s.speed = 1.75; }, -1,
         [](PlayerSettings& s) { s.speed = 1.7; }, "speed", "1.7"},
        {"speed at its top", ChangeableSetting::Speed, [](PlayerSettings& s) { s.speed = 2.0; }, +1, nullptr, "speed", ""},
        {"volume down", ChangeableSetting::Volume, none, -1, [](PlayerSettings& s) { s.volume = 90; }, "volume", "90"},
        {"volume at full", ChangeableSetting::Volume, none, +1, nullptr, "volume", ""},
        {"volume between steps", ChangeableSetting::Volume, [](PlayerSettings& s) { s.volume = 33; }, +1,
         [](PlayerSettings& s) { s.volume = 40; }, "volume", "40"},
        {"lead-in auto to on", ChangeableSetting::LeadIn, none, +1, [](PlayerSettings& s) { s.leadIn = LeadIn::On; },
         "lead-in", "on"},
        {"lead-in on to off", ChangeableSetting::LeadIn, [](PlayerSettings& s) { s.leadIn = LeadIn::On; }, +1,
         [](PlayerSettings& s) { s.leadIn = LeadIn::Off; }, "lead-in", "off"},
        {"lead-in does not wrap", ChangeableSetting::LeadIn, [](PlayerSettings& s) { s.leadIn = LeadIn::Off; }, +1,
         nullptr, "lead-in", ""},
        {"lead-in at its first", ChangeableSetting::LeadIn, none, -1, nullptr, "lead-in", ""},
        {"lead-in seconds down", ChangeableSetting::LeadInSeconds, none, -1,
         [](PlayerSettings& s) { s.leadInSeconds = 2.0; }, "lead-in-seconds", "2"},
        {"lead-in seconds at zero", ChangeableSetting::LeadInSeconds, [](PlayerSettings& s) { s.leadInSeconds = 0; }, -1,
         nullptr, "lead-in-seconds", ""},
        {"recording off", ChangeableSetting::Recording, none, +1, [](PlayerSettings& s) { s.statistics = false; },
         "statistics", "off"},
        {"recording back on", ChangeableSetting::Recording, [](PlayerSettings& s) { s.statistics = false; }, -1,
         [](PlayerSettings& s) { s.statistics = true; }, "statistics", "on"},
        {"recording already on", ChangeableSetting::Recording, none, -1, nullptr, "statistics", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no file, so the check that a file exists only after a change
        // cannot be satisfied by an earlier case's save.
        QFile::remove(settingsFile);
        PlayerSettings start;
        c.start(start);
        const auto settings = live(start);
        // The spy is made before the call, so it counts only that one change's signals.
        QSignalSpy told(settings.get(), &LiveSettings::changed);

        const bool changed = settings->change(c.setting, c.direction);

        PlayerSettings expected = start;
        if (c.expected)
            c.expected(expected);
        // A case with no expected edit sits at the end of its range, where change must return
        // false.
        EXPECT_EQ(changed, c.expected != nullptr);
        EXPECT_EQ(settings->settings(), expected);
        EXPECT_EQ(told.size(), changed ? 1 : 0);
        EXPECT_EQ(fileValue(c.key), QString::fromUtf8(c.saved));
        EXPECT_EQ(QFileInfo::exists(settingsFile), changed) << "only a change is saved";
        EXPECT_TRUE(settings->saveProblem().isEmpty());
    }
}

// Speed goes from 1.0 to 1.1 to 1.2 and lead-in from its first value to On. Given only the program
// name, the start-up reader must find both in the file and report no problem.
TEST_F(LiveSettingsTest, ASavedChangeIsReadAtTheNextStart)
{
    auto settings = live();
    settings->change(ChangeableSetting::Speed, +1);
    settings->change(ChangeableSetting::Speed, +1);
    settings->change(ChangeableSetting::LeadIn, +1);
    const StartRequest next = readPlayerSettings({QStringLiteral("onsei-mogura")}, settingsFile, Language::English);
    EXPECT_TRUE(next.problems.isEmpty()) << next.problems.join(u'\n').toStdString();
    EXPECT_EQ(next.settings.speed, 1.2);
    EXPECT_EQ(next.settings.leadIn, LeadIn::On);
}

// The file is rewritten by hand after LiveSettings is built. A speed step must leave volume=70 and
// lead-in=off as they are, so the save sets only the speed key in the file as it now stands and
// does not write back the values held in memory.
TEST_F(LiveSettingsTest, OnlyTheChangedKeyIsWrittenSoAValueEditedByHandMeanwhileSurvives)
{
    writeAll(settingsFile, "[General]\nvolume=30\n");
    PlayerSettings start;
    start.volume = 30;
    auto settings = live(start);
    // The player edits the file by hand while the game runs.
    writeAll(settingsFile, "[General]\nvolume=70\nlead-in=off\n");

    ASSERT_TRUE(settings->change(ChangeableSetting::Speed, -1));

    EXPECT_EQ(fileValue("speed"), QStringLiteral("0.9"));
    EXPECT_EQ(fileValue("volume"), QStringLiteral("70"));
    EXPECT_EQ(fileValue("lead-in"), QStringLiteral("off"));
}

// While files are capped at 8 bytes, this file cannot be rewritten. The change still counts, the
// file keeps its old bytes and saveProblem names the file.
TEST_F(LiveSettingsTest, AFailedSaveOnAFullDiskKeepsTheOldFileWholeAndIsReported)
{
    writeAll(settingsFile, "[General]\nvolume=30\nlead-in=off\n");
    const QByteArray before = readAll(settingsFile);
    auto settings = live();
    {
        // The block lifts the cap before the checks below, so the later read and save run without
        // it.
        FullDisk full(8);
        EXPECT_TRUE(settings->change(ChangeableSetting::Speed, +1));
    }
    EXPECT_EQ(settings->settings().speed, 1.1) << "the change holds for this run all the same";
    EXPECT_EQ(readAll(settingsFile), before);
    EXPECT_TRUE(settings->saveProblem().contains(settingsFile)) << settings->saveProblem().toStdString();

    // The next change that can be saved clears the report.
    EXPECT_TRUE(settings->change(ChangeableSetting::Speed, +1));
    EXPECT_TRUE(settings->saveProblem().isEmpty());
    EXPECT_EQ(fileValue("speed"), QStringLiteral("1.2"));
    EXPECT_EQ(fileValue("lead-in"), QStringLiteral("off"));
}

// With only the system voice there is nothing to choose, so Voice is not offered.
TEST_F(LiveSettingsTest, VoicesAreOfferedOnlyWhenThereIsAChoiceAndTheChoiceIsSaved)
{
    EXPECT_EQ(live()->offered(),
              (std::vector<ChangeableSetting>{ChangeableSetting::Speed, ChangeableSetting::Volume, ChangeableSetting::LeadIn,
                                              ChangeableSetting::LeadInSeconds, ChangeableSetting::Recording}));

    const QString own = dir.filePath(QStringLiteral("data/voices/mine.htsvoice"));
    writeAll(own, "voice b");
    writeAll(dir.filePath(QStringLiteral("data/voices/readme.txt")), "not a voice");
    // The system folder is listed twice and a missing folder once. Each voice file still comes
    // back once, in the order its folder was given, and readme.txt is not among them.
    const QStringList voices =
        findVoiceFiles({dir.filePath(QStringLiteral("system")), dir.filePath(QStringLiteral("data/voices")),
                        dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("system"))});
    ASSERT_EQ(voices, (QStringList{systemVoice, own}));

    auto settings = live({}, voices);
    ASSERT_EQ(settings->offered().at(2), ChangeableSetting::Voice);
    EXPECT_EQ(settings->voiceIndex(), 0) << "no voice given: the system's";
    // Voice steps do not wrap: down from the first and up from the last both return false.
    // firstTimeAwayFromReadySpeech is false while the first voice is in use, true after the move
    // to index 1, and false when asked again.
    EXPECT_FALSE(settings->change(ChangeableSetting::Voice, -1));
    EXPECT_FALSE(settings->firstTimeAwayFromReadySpeech());
    ASSERT_TRUE(settings->change(ChangeableSetting::Voice, +1));
    EXPECT_EQ(settings->voiceIndex(), 1);
    EXPECT_EQ(fileValue("voice"), own);
    EXPECT_TRUE(settings->firstTimeAwayFromReadySpeech());
    EXPECT_FALSE(settings->firstTimeAwayFromReadySpeech()) << "said once";
    EXPECT_FALSE(settings->change(ChangeableSetting::Voice, +1));
    ASSERT_TRUE(settings->change(ChangeableSetting::Voice, -1));
    EXPECT_EQ(fileValue("voice"), systemVoice);

    // A voice given from elsewhere is offered beside the ones found.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.htsvoice"));
    writeAll(elsewhere, "voice c");
    PlayerSettings given;
    given.voice = elsewhere;
    const auto withGiven = live(given, {systemVoice});
    EXPECT_EQ(withGiven->voices(), (QStringList{systemVoice, elsewhere}));
    EXPECT_EQ(withGiven->voiceIndex(), 1);
}

} // namespace
