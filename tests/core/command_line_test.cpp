// The built game's command line: what it prints, its exit status, and that a refused command line
// ends the program before the application object exists (with no display and the X11 platform, a
// program that got that far would abort with status 134 instead).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds what one run of the program gave; `status` stays -1 unless the program ended normally, so
// a crash never matches an expected 0 or 2.
struct Output {
    int status = -1;
    QString out;
    QString err;
};

class CommandLine : public ::testing::Test {
protected:
    // The empty voice file lets `--voice` point at a file that exists, and "a-file" is a plain
    // file, so a scores path through it as a folder cannot be made; the last check of the first
    // test expects exactly these two entries.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile voice(dir.filePath(QStringLiteral("voice.htsvoice")));
        ASSERT_TRUE(voice.open(QIODevice::WriteOnly));
        QFile blocker(dir.filePath(QStringLiteral("a-file")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    QProcessEnvironment environment(const QString& language) const
    {
        // Starts from an empty environment, not the caller's, so only what is inserted here
        // reaches the program; in particular DISPLAY is absent.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        // HOME and the XDG folders all lie in the temporary folder, so settings, data and cache
        // the program writes stay there and are removed with it.
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("LANG"), language);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));  // and no DISPLAY
        return env;
    }

    // Replaces "{dir}" in each argument with the temporary folder's path, e.g.
    // "{dir}/gone.htsvoice" becomes "<temp>/gone.htsvoice"; each argument is a copy, so `replace`
    // leaves the pattern alone.
    QStringList arguments(const QStringList& pattern) const
    {
        QStringList result;
        for (QString argument : pattern)
            result << argument.replace(QStringLiteral("{dir}"), dir.path());
        return result;
    }

    Output run(const QStringList& pattern, const QString& language = QStringLiteral("C.UTF-8")) const
    {
        // Runs with the temporary folder as working folder, so a value taken for a file name would
        // land where the first test's final listing can see it.
        QProcess process;
        process.setProcessEnvironment(environment(language));
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(MOGURA_EXECUTABLE), arguments(pattern));
        // EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void;
        // a run that does not finish in 30 s is reported and the other checks still run.
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    QTemporaryDir dir;
};

TEST_F(CommandLine, EachCaseGivesItsStatusAndMessage)
{
    struct Case {
        const char* name;
        QStringList arguments;
        int status;
        const char* out;  // the start of stdout, or nullptr for none
        const char* err;  // part of stderr, or nullptr for none
    };
    const Case cases[] = {
        {"help", {QStringLiteral("--help")}, 0, "Usage: onsei-mogura [options]\n", nullptr},
        {"version", {QStringLiteral("--version")}, 0, "onsei-mogura " EXPECTED_VERSION "\n", nullptr},
        {"speed out of range", {QStringLiteral("--speed"), QStringLiteral("3")}, 2, nullptr,
         "onsei-mogura: --speed: '3' is not a speed: give a number from 0.5 to 2.0"},
        {"speed in words", {QStringLiteral("--speed"), QStringLiteral("fast")}, 2, nullptr, "'fast' is not a speed"},
        {"volume out of range", {QStringLiteral("--volume=150")}, 2, nullptr, "--volume: '150' is not a volume"},
        {"unknown option", {QStringLiteral("--loud")}, 2, nullptr, "onsei-mogura: unknown option --loud."},
        {"missing voice file", {QStringLiteral("--voice"), QStringLiteral("{dir}/gone.htsvoice")}, 2, nullptr,
         "--voice: the voice file '"},
        {"an option taken for a value", {QStringLiteral("--scores"), QStringLiteral("--save")}, 2, nullptr,
         "onsei-mogura: --scores: a value is missing."},
        {"unwritable scores folder", {QStringLiteral("--scores"), QStringLiteral("{dir}/a-file/scores/data2.txt")}, 2,
         nullptr, "--scores: the folder '"},
    };
    // SCOPED_TRACE adds the case's name to any failure below, since all cases share one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err.toStdString();
        // stdout is checked by its start, stderr only for containing the text; a null field
        // demands the stream be fully empty.
        if (c.out)
            EXPECT_TRUE(result.out.startsWith(QString::fromUtf8(c.out))) << result.out.toStdString();
        else
            EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        if (c.err)
            EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.err))) << result.err.toStdString();
        else
            EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    }
    // A command line that does not play writes nothing, in the working folder (where "--save" taken
    // for a file's name would go) or anywhere else.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a-file"), QStringLiteral("voice.htsvoice")}));
}

TEST_F(CommandLine, JapaneseUnderAJapaneseLocale)
{
    const Output help = run({QStringLiteral("--help")}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("使い方: onsei-mogura [オプション]\n"))) << help.out.toStdString();
    const Output refused = run({QStringLiteral("--speed"), QStringLiteral("fast")}, QStringLiteral("ja_JP.UTF-8"));
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("「fast」は速さになりません"))) << refused.err.toStdString();
}

// A valid command line starts the game: on the offscreen platform it gets as far as the main screen,
// which creates the high-score file where --scores says; --save has written the settings, and a
// bad value written by hand in the file is told in the program's log category.
TEST_F(CommandLine, AValidCommandLineStartsTheGameAndSaveKeepsTheValues)
{
    // The path follows from XDG_CONFIG_HOME set in `environment`; the folder is made first so the
    // hand-written file can be created.
    const QString settingsPath = dir.filePath(QStringLiteral("config/onsei-mogura/onsei-mogura.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).absolutePath()));
    QFile handWritten(settingsPath);
    ASSERT_TRUE(handWritten.open(QIODevice::WriteOnly));
    // A value that is not a number, written before the game starts: the program must report it in
    // its log and keep the line when `--save` rewrites the file.
    handWritten.write("[General]\nlead-in-seconds=9\n");
    handWritten.close();

    QProcess game;
    QProcessEnvironment env = environment(QStringLiteral("C.UTF-8"));
    // Overrides the xcb platform so this run can get past the application object, and uses SDL's
    // dummy audio driver.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    game.setProcessEnvironment(env);
    // The scores folder does not exist yet; its file appearing is the sign that the main screen
    // was reached.
    const QString scores = dir.filePath(QStringLiteral("new/scores/data2.txt"));
    game.start(QStringLiteral(MOGURA_EXECUTABLE),
               {QStringLiteral("--speed"), QStringLiteral("1.5"), QStringLiteral("--volume"), QStringLiteral("50"),
                QStringLiteral("--scores"), scores, QStringLiteral("--save")});
    ASSERT_TRUE(game.waitForStarted());
    bool started = false;
    // Polls every 100 ms for up to about 30 s, stopping early once the scores file exists or the
    // program has exited.
    for (int i = 0; i < 300 && !started && game.state() == QProcess::Running; ++i) {
        game.waitForFinished(100);
        started = QFileInfo::exists(scores);
    }
    // Stderr is read before the kill so the log is available for both the failure message and the
    // settings check.
    const QString err = QString::fromUtf8(game.readAllStandardError());
    // The game never exits on its own here, so it is killed once the file has appeared or the
    // polling ends.
    game.kill();
    game.waitForFinished();
    EXPECT_TRUE(started) << "the main screen never made " << scores.toStdString() << "\n" << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("onsei-mogura.app: The settings file %1, lead-in-seconds: '9' is not a number")
                                 .arg(settingsPath)))
        << err.toStdString();

    // Reads the settings after the kill, so it sees what `--save` wrote at start-up.
    QFile settings(settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(settings.readAll());
    EXPECT_TRUE(saved.contains(QStringLiteral("speed=1.5"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("volume=50"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("scores=") + scores)) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("lead-in-seconds=9"))) << "the player's own line stays";
}

} // namespace
