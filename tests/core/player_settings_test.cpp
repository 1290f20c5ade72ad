// The player's settings: the command line, the settings file and how they combine, the language of
// the messages, the lead-in; and the settings changed while the game runs (their ranges and steps,
// the voices offered, and how each change is kept in the settings file).
#include "core/settings/CommandLine.h"
#include "core/settings/LiveSettings.h"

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

// Gives the file's bytes for a byte-for-byte comparison; a file that cannot be opened, such as one
// that was never written, reads as an empty array instead of failing the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates any missing parent folders, then replaces the file's contents; a failed ASSERT ends only
// this helper, and the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each test gets a fresh temporary folder. The settings file's path lies two folders deep and is
// not created, so a test that needs the file writes it itself.
class PlayerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("config/onsei-mogura/onsei-mogura.conf"));
        voiceFile = dir.filePath(QStringLiteral("my.htsvoice"));
        writeAll(voiceFile, "voice");
        // blocker is a plain file, so no folder can be made where it stands. Tests use it for a
        // scores folder that cannot be created and for a settings file that cannot be written.
        blocker = dir.filePath(QStringLiteral("a-file"));
        writeAll(blocker, "not a folder");
    }

    // Replaces {dir}, {voice} and {blocker} in each argument.
    QStringList command(std::initializer_list<const char*> arguments) const
    {
        // The program's name comes first, as in a process's own argument list, and the options
        // follow it.
        QStringList result{QStringLiteral("onsei-mogura")};
        // The placeholders are replaced in every argument, so a case can be written as a fixed
        // literal even though the temporary folder's path differs on each run.
        for (const char* argument : arguments)
            result << QString::fromUtf8(argument)
                          .replace(QStringLiteral("{dir}"), dir.path())
                          .replace(QStringLiteral("{voice}"), voiceFile)
                          .replace(QStringLiteral("{blocker}"), blocker);
        return result;
    }

    // Reads with the fixture's settings file, in English unless a test asks otherwise.
    StartRequest read(std::initializer_list<const char*> arguments, Language language = Language::English) const
    {
        return readPlayerSettings(command(arguments), settingsFile, language);
    }

    QTemporaryDir dir;
    QString settingsFile;
    QString voiceFile;
    QString blocker;
};

// Builds a default PlayerSettings with one edit applied, so a case names only the fields that
// differ from the defaults.
PlayerSettings with(std::function<void(PlayerSettings&)> change)
{
    PlayerSettings settings;
    change(settings);
    return settings;
}

// Every case must play with no problems and with the defaults plus its own edits. "--volume 100"
// changes nothing, so 100 is the default. Values such as "ON", "On" and "Hepburn" are taken
// whatever their case, and a repeated option keeps its last value: 1 and then 1.25 give 1.25.
TEST_F(PlayerSettingsTest, ValidCommandLinesGiveTheirValuesAndTheDefaultsForTheRest)
{
    struct Case {
        std::initializer_list<const char*> arguments;
        std::function<void(PlayerSettings&)> expected;
    };
    const Case cases[] = {
        {{}, [](PlayerSettings&) {}},
        {{"--speed", "1.5"}, [](PlayerSettings& s) { s.speed = 1.5; }},
        {{"--speed=0.5"}, [](PlayerSettings& s) { s.speed = 0.5; }},
        {{"--speed", "2"}, [](PlayerSettings& s) { s.speed = 2.0; }},
        {{"--volume", "0"}, [](PlayerSettings& s) { s.volume = 10; }},  // the quietest step: never silent
        {{"--volume", "5"}, [](PlayerSettings& s) { s.volume = 10; }},
        {{"--volume", "100", "--speed", "0.75"}, [](PlayerSettings& s) { s.speed = 0.75; }},
        {{"--lead-in", "off"}, [](PlayerSettings& s) { s.leadIn = LeadIn::Off; }},
        {{"--lead-in", "ON", "--lead-in-seconds", "0"}, [](PlayerSettings& s) {
             s.leadIn = LeadIn::On;
             s.leadInSeconds = 0;
         }},
        {{"--lead-in-seconds", "5"}, [](PlayerSettings& s) { s.leadInSeconds = 5; }},
        {{"--speed", "1", "--speed", "1.25"}, [](PlayerSettings& s) { s.speed = 1.25; }},
        {{"--statistics", "off"}, [](PlayerSettings& s) { s.statistics = false; }},
        {{"--statistics", "On"}, [](PlayerSettings&) {}},
        {{"--spelling", "kunrei"}, [](PlayerSettings& s) { s.spelling = SpellingStyle::Kunrei; }},
        {{"--spelling", "Hepburn"}, [](PlayerSettings&) {}},
        {{"--volume=50", "--lead-in", "off"}, [](PlayerSettings& s) {
             s.volume = 50;
             s.leadIn = LeadIn::Off;
         }},
    };
    for (const Case& c : cases) {
        const QStringList arguments = command(c.arguments);
        // The trace shows the whole command line, with placeholders replaced, beside any failure
        // in this iteration.
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const StartRequest request = readPlayerSettings(arguments, settingsFile, Language::English);
        EXPECT_EQ(request.outcome, StartRequest::Outcome::Play) << request.text.toStdString();
        EXPECT_EQ(request.settings, with(c.expected));
        EXPECT_TRUE(request.problems.isEmpty());
    }
}

TEST_F(PlayerSettingsTest, PathsAreCheckedAndMadeAbsolute)
{
    const StartRequest voice = read({"--voice", "{voice}"});
    EXPECT_EQ(voice.outcome, StartRequest::Outcome::Play);
    // An existing voice file is kept as its absolute path.
    EXPECT_EQ(voice.settings.voice, QFileInfo(voiceFile).absoluteFilePath());

    // Missing folders are created; a folder means data2.txt in it.
    const StartRequest nested = read({"--scores", "{dir}/new/deeper/scores.txt"});
    EXPECT_EQ(nested.outcome, StartRequest::Outcome::Play);
    EXPECT_EQ(nested.settings.scores, dir.filePath(QStringLiteral("new/deeper/scores.txt")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("new/deeper"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(nested.settings.scores)) << "the file itself is the game's to create";

    // "{dir}/new" exists only because the read above created it. Because it is a folder, the
    // high-score file becomes data2.txt inside it.
    const StartRequest folder = read({"--scores", "{dir}/new"});
    EXPECT_EQ(folder.settings.scores, dir.filePath(QStringLiteral("new/data2.txt")));

    // Written with "=", any value is the option's, even one that looks like an option.
    const StartRequest oddName = read({"--scores={dir}/--save"});
    // Because of the "=", "--save" is a file name here and not the save option.
    EXPECT_EQ(oddName.outcome, StartRequest::Outcome::Play) << oddName.text.toStdString();
    EXPECT_EQ(oddName.settings.scores, dir.filePath(QStringLiteral("--save")));
}

TEST_F(PlayerSettingsTest, APathIsTheVeryPlaceItNames)
{
    // In the working folder, a name that starts with ':' is a file of that name, not one of Qt's
    // resources; a name whose bytes were not valid in the file system's encoding is refused, since
    // what it decodes to names another place.
    const QString previous = QDir::currentPath();
    // Relative names are resolved against the working folder, so it is set to dir; if this fails,
    // nothing has changed yet.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const StartRequest colon = read({"--scores", "::name"});
    const StartRequest colonFolder = read({"--scores", ":folder/data"});
    const StartRequest notDecoded = read({"--scores", "sc\xef\xbf\xbdres"});
    const StartRequest notDecodedVoice = read({"--voice", "\xef\xbf\xbd.htsvoice"});
    // Put back as soon as the reads are done, so later tests resolve relative names as before.
    QDir::setCurrent(previous);

    EXPECT_EQ(colon.outcome, StartRequest::Outcome::Play) << colon.text.toStdString();
    EXPECT_EQ(colon.settings.scores, dir.path() + QStringLiteral("/::name"));
    EXPECT_EQ(colonFolder.outcome, StartRequest::Outcome::Play) << colonFolder.text.toStdString();
    EXPECT_EQ(colonFolder.settings.scores, dir.path() + QStringLiteral("/:folder/data"));
    // The folder named ":folder" was really created on disk to hold the scores file.
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/:folder")).isDir());
    for (const StartRequest& refused : {notDecoded, notDecodedVoice}) {
        EXPECT_EQ(refused.outcome, StartRequest::Outcome::Refuse);
        EXPECT_TRUE(refused.text.contains(QStringLiteral("is not a valid name in the file system's encoding")))
            << refused.text.toStdString();
    }
}

// Each refusal has exit status 2, starts with the program's name, holds its case's words and ends
// with the pointer to --help. A value that is one of the program's own options counts as missing,
// even as "--speed=1.5" or with one dash. "1,5" and "nan" are not speeds, and "-volume" is
// reported as "--volume".
TEST_F(PlayerSettingsTest, BadCommandLinesAreRefusedWithStatusTwoAndSayWhatIsWrong)
{
    struct Case {
        std::initializer_list<const char*> arguments;
        const char* saying;  // part of the message
    };
    const Case cases[] = {
        {{"--speed", "fast"}, "--speed: 'fast' is not a speed: give a number from 0.5 to 2.0"},
        {{"--speed", "0.49"}, "'0.49' is not a speed"},
        {{"--speed", "2.01"}, "'2.01' is not a speed"},
        {{"--speed", "nan"}, "'nan' is not a speed"},
        {{"--speed", "1,5"}, "'1,5' is not a speed"},
        {{"--speed"}, "--speed: a value is missing"},
        // One of the program's own options is never taken for a value.
        {{"--scores", "--save"}, "--scores: a value is missing"},
        {{"--statistics", "--save"}, "--statistics: a value is missing"},
        {{"--voice", "--save"}, "--voice: a value is missing"},
        {{"--speed", "--volume", "50"}, "--speed: a value is missing"},
        {{"--lead-in", "-h"}, "--lead-in: a value is missing"},
        {{"--scores", "--speed=1.5"}, "--scores: a value is missing"},
        {{"-volume", "-save"}, "--volume: a value is missing"},
        {{"--volume", "50", "--lead-in-seconds", "--lead-in", "on"}, "--lead-in-seconds: a value is missing"},
        {{"--volume", "101"}, "--volume: '101' is not a volume: give a whole number from 0 to 100"},
        {{"--volume", "-1"}, "'-1' is not a volume"},
        {{"--volume", "50.5"}, "'50.5' is not a volume"},
        {{"--lead-in", "sometimes"}, "--lead-in: 'sometimes' is not one of auto, on and off"},
        {{"--lead-in-seconds", "6"}, "--lead-in-seconds: '6' is not a number of seconds from 0 to 5"},
        {{"--statistics", "no"}, "--statistics: 'no' is not one of on and off"},
        {{"--statistics"}, "--statistics: a value is missing"},
        {{"--spelling", "romaji"}, "--spelling: 'romaji' is not one of hepburn and kunrei"},
        {{"--voice", "{dir}/missing.htsvoice"}, "--voice: the voice file '"},
        {{"--voice", "{dir}"}, "does not exist or cannot be read"},
        {{"--scores", "{blocker}/sub/data2.txt"}, "--scores: the folder '"},
        {{"--scores", ""}, "--scores: the place of the high-score file is empty"},
        {{"--fast"}, "unknown option --fast"},
        {{"-x"}, "unknown option -x"},
        {{"play"}, "unexpected argument play"},
    };
    for (const Case& c : cases) {
        const QStringList arguments = command(c.arguments);
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const StartRequest request = readPlayerSettings(arguments, settingsFile, Language::English);
        EXPECT_EQ(request.outcome, StartRequest::Outcome::Refuse);
        // Status 2 sets a refused command line apart from --help and --version, which end with
        // status 0.
        EXPECT_EQ(request.exitStatus(), 2);
        EXPECT_TRUE(request.text.startsWith(QStringLiteral("onsei-mogura: "))) << request.text.toStdString();
        EXPECT_TRUE(request.text.contains(QString::fromUtf8(c.saying))) << request.text.toStdString();
        EXPECT_TRUE(request.text.endsWith(QStringLiteral("See onsei-mogura --help.\n")));
    }
    // None of these command lines asks for --save, and each is refused before anything could be
    // written.
    EXPECT_FALSE(QFileInfo::exists(settingsFile)) << "a refused command line writes nothing";
}

TEST_F(PlayerSettingsTest, MessagesAndHelpInThePlayersLanguage)
{
    // The whole Japanese message is compared, including both line ends, not just part of it.
    const StartRequest japanese = read({"--speed", "fast"}, Language::Japanese);
    EXPECT_EQ(japanese.text.toStdString(),
              "onsei-mogura: --speed: 「fast」は速さになりません。0.5 から 2.0 までの数を指定してください（例: 1.5）。\n"
              "使い方は onsei-mogura --help で表示します。\n");

    const StartRequest helpJa = read({"--help"}, Language::Japanese);
    EXPECT_EQ(helpJa.outcome, StartRequest::Outcome::ShowText);
    EXPECT_EQ(helpJa.exitStatus(), 0);
    EXPECT_TRUE(helpJa.text.startsWith(QStringLiteral("使い方: onsei-mogura [オプション]\n")));
    // The help gives the settings file's full path on its own line, indented two spaces under its
    // heading.
    EXPECT_TRUE(helpJa.text.contains(QStringLiteral("設定ファイル:\n  ") + settingsFile + u'\n'));
    const StartRequest helpEn = read({"-h"}, Language::English);
    EXPECT_TRUE(helpEn.text.startsWith(QStringLiteral("Usage: onsei-mogura [options]\n")));
    // "--lead-in " ends in a space so that "--lead-in-seconds" alone cannot satisfy the check.
    for (const char* option : {"--speed", "--volume", "--voice", "--lead-in ", "--lead-in-seconds", "--scores", "--statistics",
                               "--spelling", "--save", "--version"}) {
        EXPECT_TRUE(helpJa.text.contains(QLatin1String(option))) << option;
        EXPECT_TRUE(helpEn.text.contains(QLatin1String(option))) << option;
    }
    // The line with the settings file's path is skipped, because its length depends on where the
    // temporary folder lies.
    for (const QString& line : helpEn.text.split(u'\n')) {
        if (line.contains(settingsFile))
            continue;
        EXPECT_LE(line.size(), 79) << line.toStdString();
    }

    // --help and --version answer even beside a bad value, and read nothing else.
    EXPECT_EQ(read({"--speed", "fast", "--help"}).outcome, StartRequest::Outcome::ShowText);
    // The expected text is "onsei-mogura ", then EXPECTED_VERSION joined as a string literal, then
    // a line end.
    const StartRequest version = read({"--version"});
    EXPECT_EQ(version.outcome, StartRequest::Outcome::ShowText);
    EXPECT_EQ(version.text, QStringLiteral("onsei-mogura " EXPECTED_VERSION "\n"));
}

// The cases show the order in which variables count. LC_ALL outranks LC_MESSAGES, which outranks
// LANG, and the encoding part does not matter (eucJP is still Japanese). LANGUAGE counts by its
// first entry ("ja:en" gives Japanese) but not when the locale is C: LANG=C with LANGUAGE=ja gives
// English. An empty environment gives English.
TEST(MessageLanguage, FollowsTheLocaleChosenForMessages)
{
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> environment;
        Language expected;
    };
    const Case cases[] = {
        {{}, Language::English},
        {{{"LANG", "ja_JP.UTF-8"}}, Language::Japanese},
        {{{"LANG", "ja_JP.eucJP"}}, Language::Japanese},
        {{{"LANG", "en_US.UTF-8"}}, Language::English},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "C"}}, Language::English},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, Language::Japanese},
        {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, Language::Japanese},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja:en"}}, Language::Japanese},
        {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en"}}, Language::English},
        {{{"LANG", "C"}, {"LANGUAGE", "ja"}}, Language::English},
    };
    for (const Case& c : cases) {
        // A default-made QProcessEnvironment is empty, so the test process's own locale variables
        // cannot sway any case.
        QProcessEnvironment environment;
        QString description;
        for (const auto& [name, value] : c.environment) {
            environment.insert(QLatin1String(name), QLatin1String(value));
            description += QStringLiteral("%1=%2 ").arg(QLatin1String(name), QLatin1String(value));
        }
        EXPECT_EQ(messageLanguage(environment), c.expected) << description.toStdString();
    }
}

// Values in the file are defaults for every run. A command-line value wins for its run only, and
// without --save the file stays byte for byte as it was.
TEST_F(PlayerSettingsTest, TheFileGivesDefaultsThatTheCommandLineOverridesForOneRun)
{
    writeAll(settingsFile, "[General]\nspeed=1.5\nvolume=40\nlead-in=off\n");
    const QByteArray before = readAll(settingsFile);

    const StartRequest fromFile = read({});
    EXPECT_EQ(fromFile.settings, with([](PlayerSettings& s) {
                  s.speed = 1.5;
                  s.volume = 40;
                  s.leadIn = LeadIn::Off;
              }));
    // Speed comes from the command line, while volume 40 still comes from the file.
    const StartRequest overridden = read({"--speed", "0.8"});
    EXPECT_EQ(overridden.settings.speed, 0.8);
    EXPECT_EQ(overridden.settings.volume, 40);
    EXPECT_EQ(readAll(settingsFile), before) << "the file is written only with --save";
    EXPECT_EQ(read({}).settings.speed, 1.5) << "the command line held for its run only";

    // No file: nothing is created.
    QFile::remove(settingsFile);
    // With no file, a command-line value still applies and no file is created.
    EXPECT_EQ(read({"--volume", "10"}).settings.volume, 10);
    EXPECT_FALSE(QFileInfo::exists(settingsFile));
}

// Each bad entry falls back to its default with its own message, and a good one (volume=30) is
// kept. That gives four problems: the speed, the voice file, 9 seconds being past 5, and the
// unknown key "sped". The first problem names the settings file.
TEST_F(PlayerSettingsTest, BadValuesInTheFileFallBackToTheDefaultsWithAMessage)
{
    const QByteArray written = "[General]\nspeed=fast\nvolume=30\nvoice=/nowhere/x.htsvoice\nlead-in-seconds=9\nsped=2\n";
    writeAll(settingsFile, written);
    const StartRequest request = read({});
    EXPECT_EQ(request.outcome, StartRequest::Outcome::Play);
    EXPECT_EQ(request.settings, with([](PlayerSettings& s) { s.volume = 30; }));
    ASSERT_EQ(request.problems.size(), 4) << request.problems.join(u'\n').toStdString();
    const QString all = request.problems.join(u'\n');
    for (const char* saying : {"speed: 'fast' is not a speed", "voice: the voice file '/nowhere/x.htsvoice'",
                               "lead-in-seconds: '9' is not a number of seconds", "unknown setting 'sped'"})
        EXPECT_TRUE(all.contains(QLatin1String(saying))) << saying << "\n" << all.toStdString();
    EXPECT_TRUE(request.problems.first().contains(settingsFile));

    // A value given on the command line is the one in force: the bad one in the file is not mentioned.
    const StartRequest overridden = read({"--speed", "1.2"});
    // Speed 1.2 from the command line is in force, so the bad speed in the file is not mentioned.
    EXPECT_EQ(overridden.settings.speed, 1.2);
    EXPECT_FALSE(overridden.problems.join(u'\n').contains(QStringLiteral("'fast'")));

    const StartRequest japanese = read({}, Language::Japanese);
    EXPECT_TRUE(japanese.problems.join(u'\n').contains(QStringLiteral("ふつうの値を使います")));
    // The bad file is never rewritten or cleaned, whatever the reads above reported.
    EXPECT_EQ(readAll(settingsFile), written) << "the file the player wrote is left as it is";
}

// With --save, the values given are written; volume=30 and lead-in=on, which were not given, stay
// in the file. The next plain read returns both kinds together.
TEST_F(PlayerSettingsTest, SaveWritesTheGivenValuesAndKeepsTheOthers)
{
    writeAll(settingsFile, "[General]\nvolume=30\nlead-in=on\n");
    const StartRequest saved =
        read({"--speed", "1.75", "--voice", "{voice}", "--scores", "{dir}/s", "--statistics", "off", "--save"});
    EXPECT_EQ(saved.outcome, StartRequest::Outcome::Play);
    EXPECT_TRUE(saved.problems.isEmpty()) << saved.problems.join(u'\n').toStdString();

    const StartRequest next = read({});
    EXPECT_EQ(next.settings, with([&](PlayerSettings& s) {
                  s.speed = 1.75;
                  s.volume = 30;
                  s.leadIn = LeadIn::On;
                  s.voice = voiceFile;
                  s.scores = dir.filePath(QStringLiteral("s"));
                  s.statistics = false;
              }));
    EXPECT_TRUE(next.problems.isEmpty());

    // A missing file and folder are made by --save.
    QDir(QFileInfo(settingsFile).absolutePath()).removeRecursively();
    // The file and its folder were just removed, so this save must recreate both before the read
    // below can find volume 70.
    read({"--volume", "70", "--save"});
    EXPECT_EQ(read({}).settings.volume, 70);

    // A save that cannot be written is said, and the game still plays with the values given.
    const QString unwritable = blocker + QStringLiteral("/onsei-mogura.conf");
    // The settings file would lie under blocker, a plain file, so it cannot be written. The run
    // still plays with volume 20 and reports exactly one problem.
    const StartRequest failed = readPlayerSettings(command({"--volume", "20", "--save"}), unwritable, Language::English);
    EXPECT_EQ(failed.outcome, StartRequest::Outcome::Play);
    EXPECT_EQ(failed.settings.volume, 20);
    ASSERT_EQ(failed.problems.size(), 1);
    EXPECT_TRUE(failed.problems.first().contains(QStringLiteral("could not be saved")));
}

// Auto gives the chosen seconds only with a screen reader, On always gives them and Off never
// does. The speech time scale is the reciprocal of speed in both checked cases: 2.0 gives 0.5 and
// 0.5 gives 2.0.
TEST(LeadIn, ComesOnlyWhenWantedAndLastsTheSecondsChosen)
{
    PlayerSettings settings;
    settings.leadInSeconds = 1.2;
    struct Case {
        LeadIn leadIn;
        bool screenReader;
        double expected;
    };
    for (const Case& c : {Case{LeadIn::Auto, true, 1.2}, Case{LeadIn::Auto, false, 0.0}, Case{LeadIn::On, false, 1.2},
                          Case{LeadIn::On, true, 1.2}, Case{LeadIn::Off, true, 0.0}}) {
        settings.leadIn = c.leadIn;
        EXPECT_EQ(settings.leadInFor(c.screenReader), c.expected)
            << static_cast<int>(c.leadIn) << " with screen reader " << c.screenReader;
    }
    settings.speed = 2.0;
    EXPECT_EQ(settings.speechTimeScale(), 0.5);
    settings.speed = 0.5;
    EXPECT_EQ(settings.speechTimeScale(), 2.0);
}

// --- Settings changed while the game runs ---------------------------------------------------------

// Every file this process writes may hold at most `bytes`, as on a disk that is full: a longer write
// fails (with EFBIG, the signal that would end the process ignored) instead of growing the file.
class FullDisk {
public:
    // Saves the current limits for the destructor, ignores SIGXFSZ so an oversized write fails
    // rather than ending the process, and lowers only the soft limit; with FullDisk full(8), a
    // write that would take a file past eight bytes fails.
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit returns before the old SIGXFSZ action does, so that action is never in force while
    // the low limit still holds.
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Copying is deleted so the saved limit and action are put back exactly once.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_before{};
    void (*m_oldHandler)(int) = nullptr;
};

// Each test has its own temporary folder. The settings file's path points into a config folder
// that is not created, and one system voice file is written.
class LiveSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsFile = dir.filePath(QStringLiteral("config/onsei-mogura.conf"));
        systemVoice = dir.filePath(QStringLiteral("system/voice-a/a.htsvoice"));
        writeAll(systemVoice, "voice a");
    }

    // An empty list is replaced by the system voice alone; the system voice is also passed
    // separately as the last argument.
    std::unique_ptr<LiveSettings> live(const PlayerSettings& settings = {}, QStringList voices = {})
    {
        if (voices.isEmpty())
            voices = {systemVoice};
        return std::make_unique<LiveSettings>(settings, settingsFile, voices, systemVoice);
    }

    // A new QSettings on each call reads what is on disk now. A missing file or key gives an empty
    // string, which the cases use for nothing saved.
    QString fileValue(const char* key) const
    {
        return QSettings(settingsFile, QSettings::IniFormat).value(QLatin1String(key)).toString();
    }

    QTemporaryDir dir;
    QString settingsFile;
    QString systemVoice;
};

// Here volume runs from 10 to 100, so 10 down gives nothing, while 55 down gives 50 and 99 up
// gives 100. A value between steps moves to the nearest step in the direction asked: speed 1.25 up
// gives 1.3, and 1.2345 down gives 1.2.
TEST(SteppedValue, MovesToTheNextStepAndStopsAtTheEndsOfItsRange)
{
    const StepRange speed{0.5, 2.0, 0.1};
    const StepRange volume{10, 100, 10};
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
        {"volume at the quietest", volume, 10, -1, std::nullopt},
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

// For each case, a step in range returns true, updates memory, emits changed once and writes its
// key; a step past the end returns false, emits nothing and leaves no file. Whole numbers are
// saved without a fraction, so 3.0 seconds is written as "3". Spelling moves from Hepburn to
// Kunrei with +1.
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
    // Keeps the defaults: speed steps up to 1.1, volume is at its top of 100, lead-in is at its
    // first value, recording is on and spelling is Hepburn.
    const auto none = [](PlayerSettings&) {};
    const Case cases[] = {
        {"speed up", ChangeableSetting::Speed, none, +1, [](PlayerSettings& s) { s.speed = 1.1; }, "speed", "1.1"},
        {"speed from the command line", ChangeableSetting::Speed, [](PlayerSettings& s) { s.speed = 1.75; }, -1,
         [](PlayerSettings& s) { s.speed = 1.7; }, "speed", "1.7"},
        {"speed at its top", ChangeableSetting::Speed, [](PlayerSettings& s) { s.speed = 2.0; }, +1, nullptr, "speed", ""},
        {"volume down", ChangeableSetting::Volume, none, -1, [](PlayerSettings& s) { s.volume = 90; }, "volume", "90"},
        {"volume at full", ChangeableSetting::Volume, none, +1, nullptr, "volume", ""},
        {"volume at the quietest", ChangeableSetting::Volume, [](PlayerSettings& s) { s.volume = 10; }, -1, nullptr,
         "volume", ""},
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
         [](PlayerSettings& s) { s.leadInSeconds = 3.0; }, "lead-in-seconds", "3"},
        {"lead-in seconds at zero", ChangeableSetting::LeadInSeconds, [](PlayerSettings& s) { s.leadInSeconds = 0; }, -1,
         nullptr, "lead-in-seconds", ""},
        {"recording off", ChangeableSetting::Recording, none, +1, [](PlayerSettings& s) { s.statistics = false; },
         "statistics", "off"},
        {"recording back on", ChangeableSetting::Recording, [](PlayerSettings& s) { s.statistics = false; }, -1,
         [](PlayerSettings& s) { s.statistics = true; }, "statistics", "on"},
        {"recording already on", ChangeableSetting::Recording, none, -1, nullptr, "statistics", ""},
        {"spelling taught the other way", ChangeableSetting::Spelling, none, +1,
         [](PlayerSettings& s) { s.spelling = SpellingStyle::Kunrei; }, "spelling", "kunrei"},
        {"spelling already Hepburn", ChangeableSetting::Spelling, none, -1, nullptr, "spelling", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no file, so an earlier case's save cannot make the existence check
        // pass.
        QFile::remove(settingsFile);
        PlayerSettings start;
        c.start(start);
        const auto settings = live(start);
        // The spy is attached before the call, so it counts only this case's signals.
        QSignalSpy told(settings.get(), &LiveSettings::changed);

        const bool changed = settings->change(c.setting, c.direction);

        // Expected settings are the start plus the case's one edit, so any other field that
        // changed fails the comparison.
        PlayerSettings expected = start;
        if (c.expected)
            c.expected(expected);
        EXPECT_EQ(changed, c.expected != nullptr);
        EXPECT_EQ(settings->settings(), expected);
        EXPECT_EQ(told.size(), changed ? 1 : 0);
        EXPECT_EQ(fileValue(c.key), QString::fromUtf8(c.saved));
        EXPECT_EQ(QFileInfo::exists(settingsFile), changed) << "only a change is saved";
        EXPECT_TRUE(settings->saveProblem().isEmpty());
    }
}

// Two speed steps (1.0, 1.1, 1.2) and one lead-in step must all be read back at the next start,
// with no problem reported.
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

// The file is rewritten by hand after LiveSettings is built; a speed step must leave the hand-set
// volume=70 and lead-in=off in place, so only the speed key is set in the file as it now stands.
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

// Under an 8-byte cap the save fails: the new speed holds in memory, the file keeps its old bytes
// and the problem names the file. After the cap is lifted, the next save from 1.1 to 1.2 succeeds,
// clears the report and keeps lead-in=off.
TEST_F(LiveSettingsTest, AFailedSaveOnAFullDiskKeepsTheOldFileWholeAndIsReported)
{
    writeAll(settingsFile, "[General]\nvolume=30\nlead-in=off\n");
    const QByteArray before = readAll(settingsFile);
    auto settings = live();
    {
        // The cap lasts only for this block, so the checks and the next save below run without it.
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

// With one voice, Voice is left out of the six settings offered; with two, it is offered third.
// Voice steps do not wrap, and firstTimeAwayFromReadySpeech is true once, after the move off index
// 0.
TEST_F(LiveSettingsTest, VoicesAreOfferedOnlyWhenThereIsAChoiceAndTheChoiceIsSaved)
{
    EXPECT_EQ(live()->offered(),
              (std::vector<ChangeableSetting>{ChangeableSetting::Speed, ChangeableSetting::Volume, ChangeableSetting::LeadIn,
                                              ChangeableSetting::LeadInSeconds, ChangeableSetting::Recording,
                                              ChangeableSetting::Spelling}));

    const QString own = dir.filePath(QStringLiteral("data/voices/mine.htsvoice"));
    writeAll(own, "voice b");
    writeAll(dir.filePath(QStringLiteral("data/voices/readme.txt")), "not a voice");
    // The system folder is given twice and a missing folder once, yet each voice file comes back
    // once, in the order of the folders, and readme.txt is not among them.
    const QStringList voices =
        findVoiceFiles({dir.filePath(QStringLiteral("system")), dir.filePath(QStringLiteral("data/voices")),
                        dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("system"))});
    ASSERT_EQ(voices, (QStringList{systemVoice, own}));

    auto settings = live({}, voices);
    ASSERT_EQ(settings->offered().at(2), ChangeableSetting::Voice);
    EXPECT_EQ(settings->voiceIndex(), 0) << "no voice given: the system's";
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
    // A given voice not among those found is added after them and chosen, at index 1.
    const auto withGiven = live(given, {systemVoice});
    EXPECT_EQ(withGiven->voices(), (QStringList{systemVoice, elsewhere}));
    EXPECT_EQ(withGiven->voiceIndex(), 1);
}

} // namespace
