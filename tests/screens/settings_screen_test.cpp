// The settings screen on virtual time: how it opens and reads, the arrows that move the focus and
// change a value, each change heard after it took effect, kept in the settings file, and followed by
// the rest of the run (lead-in, record).
#include "screens/GameFixture.h"

#include "core/texts/Phrases.h"
#include "screens/SettingsScreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSettings>

using namespace mogura;
using namespace mogura::testing;

namespace {

// The sentence the settings screen opens with: its key help, then the first row (reading speed) at
// its starting value of 1.0.
const QString kOpening = phrases::kSettingsKeys + QStringLiteral("読み上げの速さ、1.0。");

// Returns an empty array when the file cannot be opened, so a record that was never written reads
// as empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A key as the settings screen gets it: "up", "down", "left", "right", or a typed character.
void pressOn(QWidget* screen, const QString& key)
{
    // Only these four names become arrow key events. Anything else, such as " " or "\x1b", goes to
    // typeKey as typed text.
    static const std::map<QString, Qt::Key> arrows = {{QStringLiteral("up"), Qt::Key_Up},
                                                      {QStringLiteral("down"), Qt::Key_Down},
                                                      {QStringLiteral("left"), Qt::Key_Left},
                                                      {QStringLiteral("right"), Qt::Key_Right}};
    const auto arrow = arrows.find(key);
    if (arrow == arrows.end()) {
        typeKey(screen, key);
        return;
    }
    // A press and its release are both sent, as a real key would give them.
    QKeyEvent press(QEvent::KeyPress, arrow->second, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, arrow->second, Qt::NoModifier);
    // sendEvent delivers at once, so the screen has handled the key before the caller reads its
    // focused label.
    QApplication::sendEvent(screen, &press);
    QApplication::sendEvent(screen, &release);
}

class SettingsScreenTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // Every non-empty text sounds for 0.5 s and an empty one for none. Each utterance
        // therefore ends before the next key, which comes a second later.
        speech.setDuration([](const QString& t) { return t.isEmpty() ? 0.0 : 0.5; });
    }

    // Once the settings screen has said its opening, presses these keys on it a second apart; the
    // screen's label is noted after each.
    void pressWhenOpen(const QStringList& keys)
    {
        // The listener starts only on the opening utterance, which begins with the settings key
        // help. It schedules the keys from that utterance's start time: an opening at 3.0 s with
        // three keys presses them at 4.0, 5.0 and 6.0 s. The keys are captured by value because
        // the presses happen after this method has returned.
        const int listener = speech.onSpeak([this, keys](const FakeSpeech::Utterance& u) {
            if (!u.text.startsWith(phrases::kSettingsKeys))
                return;
            double at = u.startTime;
            for (const QString& key : keys)
                platform.at(at += 1.0, [this, key] {
                    // Each key looks up the screen again, because the screen can close between
                    // keys. A missing screen fails the test and names the key.
                    QWidget* screen = visibleScreen(QStringLiteral("Form8"));
                    ASSERT_NE(screen, nullptr) << "the settings screen closed before " << key.toStdString();
                    pressOn(screen, key);
                    // The label is read right after the key is handled, so it shows the row and
                    // value that the key left.
                    labels << qobject_cast<SettingsScreen*>(screen)->focusedText();
                });
        });
        // The listener's id is kept so that settingsSaying can remove it. Left in place, it would
        // schedule the same keys again the next time the screen opens.
        m_listeners.push_back(listener);
    }

    // Opens the settings screen with a main-screen key, plays the keys on it (the last one closing
    // it) and returns what was said from its opening on.
    QStringList settingsSaying(const QString& openingKey, const QStringList& keys)
    {
        // The listener must be in place before the opening key, or the opening utterance is missed
        // and no keys are played.
        pressWhenOpen(keys);
        const qsizetype before = speech.spokenTexts().size();
        press(openingKey);
        for (int listener : m_listeners)
            speech.removeListener(listener);
        m_listeners.clear();
        // Empty entries are dropped, so the expected lists hold only spoken sentences.
        QStringList said = spokenSince(before);
        said.removeAll(QString());
        // What follows the screen is the main menu again.
        if (!said.isEmpty() && said.last().startsWith(phrases::firstWords()))
            said.removeLast();
        return said;
    }

    // The file is read anew on each call. A key that was never written gives an empty string,
    // which the check that only changed values are written depends on.
    QString fileValue(const char* key) const
    {
        return QSettings(dir.filePath(QStringLiteral("onsei-mogura.conf")), QSettings::IniFormat)
            .value(QLatin1String(key))
            .toString();
    }

    // The label after each key, in order, kept across keys. A test that opens the screen several
    // times clears it between openings.
    QStringList labels;

private:
    // Ids of the speech listeners set up by pressWhenOpen and not yet removed.
    std::vector<int> m_listeners;
};

TEST_F(SettingsScreenTest, OpensByItsKeysAndItsLabelReadsItsKeysThenTheFocusedSettingAndClosesWithSpace)
{
    // The screen opens from lower- and upper-case o and from half- and full-width ラ. Each run
    // closes it with space before the next one.
    for (const char* key : {"o", "O", "ﾗ", "ラ"}) {
        SCOPED_TRACE(key);
        labels.clear();
        QString title;
        // The title is taken 0.2 s on, while the screen is still open.
        platform.after(0.2, [&title] {
            if (QWidget* screen = visibleScreen(QStringLiteral("Form8")))
                title = screen->windowTitle();
        });
        EXPECT_EQ(settingsSaying(QString::fromUtf8(key), {QStringLiteral(" ")}), QStringList{kOpening});
        EXPECT_EQ(title, QStringLiteral("設定"));
        // Only one label is noted, taken after the closing space; the focus is still on the first
        // row.
        EXPECT_EQ(labels, QStringList{QStringLiteral("読み上げの速さ: 1.0")});
        EXPECT_EQ(visibleScreen(QStringLiteral("Form8")), nullptr);
    }

    // The label on the bottom row, right of the clearing one, opens it too.
    auto* button = mainScreen->findChild<QLabel*>(QStringLiteral("lbl設定"));
    // The button must share the top edge of the clear label, lie to its right, stay inside the
    // window, and overlap no other label.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("設定 (O)"));
    const QRect clear = mainScreen->findChild<QLabel*>(QStringLiteral("lblクリア"))->geometry();
    EXPECT_EQ(button->geometry().top(), clear.top());
    EXPECT_GT(button->geometry().left(), clear.right());
    EXPECT_LE(button->geometry().right(), mainScreen->width());
    for (QLabel* other : mainScreen->findChildren<QLabel*>()) {
        if (other != button) {
            EXPECT_FALSE(other->geometry().intersects(button->geometry())) << other->objectName().toStdString();
        }
    }
    pressWhenOpen({QStringLiteral(" ")});
    const qsizetype before = speech.spokenTexts().size();
    const QPointF inside(5, 5);
    // Only a release is sent. The test expects this alone to open the screen.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    // Posted events are handled before the spoken texts are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(spokenSince(before).contains(kOpening));
}

TEST_F(SettingsScreenTest, ArrowsMoveTheFocusAndChangeTheValueEachChangeHeardAfterItTookEffect)
{
    // Traced: right twice takes speed from 1.0 to 1.1 to 1.2. Down moves to volume at 100, and
    // left twice takes it to 90, then 80. Down moves to the screen-reader wait, set to auto, and
    // space closes the screen. The space press also notes a label, so there are seven labels
    // against six spoken changes.
    const QStringList said = settingsSaying(QStringLiteral("o"), {"right", "right", "down", "left", "left", "down", " "});
    EXPECT_EQ(said, (QStringList{kOpening, QStringLiteral("読み上げの速さ、1.1。"), QStringLiteral("読み上げの速さ、1.2。"),
                                 QStringLiteral("音量、100。"), QStringLiteral("音量、90。"), QStringLiteral("音量、80。"),
                                 QStringLiteral("スクリーンリーダーを待つ、自動。")}));
    EXPECT_EQ(labels, (QStringList{QStringLiteral("読み上げの速さ: 1.1"), QStringLiteral("読み上げの速さ: 1.2"),
                                   QStringLiteral("音量: 100"), QStringLiteral("音量: 90"), QStringLiteral("音量: 80"),
                                   QStringLiteral("スクリーンリーダーを待つ: 自動"),
                                   QStringLiteral("スクリーンリーダーを待つ: 自動")}));

    // Each new value reached the speech before it was said.
    const QStringList calls = speech.calls();
    // True only when the first text is present and comes earlier. A missing "then" gives an index
    // of -1, which fails the comparison.
    const auto before = [&calls](const QString& first, const QString& then) {
        const qsizetype at = calls.indexOf(first);
        return at >= 0 && at < calls.indexOf(then);
    };
    // The arguments of setPreferences are speed, volume and voice. The voice is empty here, and
    // volume is still 100 when speed reaches 1.1.
    EXPECT_TRUE(before(QStringLiteral("setPreferences(1.1,100,)"), QStringLiteral("SoundMessage(読み上げの速さ、1.1。,2)")));
    EXPECT_TRUE(before(QStringLiteral("setPreferences(1.2,90,)"), QStringLiteral("SoundMessage(音量、90。,2)")));
    // Speed 1.2 stretches virtual time by 1/1.2.
    EXPECT_NEAR(facade.timeScale(), 1.0 / 1.2, 1e-9);
    EXPECT_EQ(speechRemade, 2) << "the speech is made again after each change of speed, not of volume";

    // Kept, for the next start.
    EXPECT_EQ(fileValue("speed"), QStringLiteral("1.2"));
    EXPECT_EQ(fileValue("volume"), QStringLiteral("80"));
    EXPECT_EQ(fileValue("lead-in"), QString()) << "only what changed is written";
}

TEST_F(SettingsScreenTest, AtTheEndsOfTheListAndOfARangeItSaysSoAndDoesNotWrap)
{
    // Traced: up on the first row gives the end phrase. Four downs pass volume, the screen-reader
    // wait, the wait time (3.5 s) and the per-character record. Left on its first choice hits an
    // end, and right gives "do not keep". Right again hits the other end. Down reaches spelling,
    // and a last down on the bottom row hits the end of the list.
    const QStringList said = settingsSaying(
        QStringLiteral("o"), {"up", "down", "down", "down", "down", "left", "right", "right", "down", "down", " "});
    EXPECT_EQ(said, (QStringList{kOpening, QStringLiteral("ここまでです。読み上げの速さ、1.0。"), QStringLiteral("音量、100。"),
                                 QStringLiteral("スクリーンリーダーを待つ、自動。"), QStringLiteral("待つ時間、3.5秒。"),
                                 QStringLiteral("文字ごとの記録、残す。"), QStringLiteral("ここまでです。文字ごとの記録、残す。"),
                                 QStringLiteral("文字ごとの記録、残さない。"),
                                 QStringLiteral("ここまでです。文字ごとの記録、残さない。"),
                                 QStringLiteral("つづり、ヘボン式。"), QStringLiteral("ここまでです。つづり、ヘボン式。")}));
}

TEST_F(SettingsScreenTest, TheVolumeStopsAtItsQuietestStepWhichIsKeptAndEscapeClosesTheScreen)
{
    // Nine lefts take the volume from 100 down to 10. The tenth finds the lowest step and only
    // says so. Escape is typed as "\x1b".
    QStringList keys = {QStringLiteral("down")};
    for (int i = 0; i < 10; ++i)
        keys << QStringLiteral("left");
    keys << QStringLiteral("\x1b");
    const QStringList said = settingsSaying(QStringLiteral("o"), keys);
    ASSERT_GE(said.size(), 3);
    EXPECT_EQ(said[said.size() - 2], QStringLiteral("音量、10。"));
    EXPECT_EQ(said.last(), QStringLiteral("ここまでです。音量、10。")) << "never down to silence";
    EXPECT_EQ(fileValue("volume"), QStringLiteral("10"));
    EXPECT_EQ(visibleScreen(QStringLiteral("Form8")), nullptr) << "Escape closed it";
}

TEST_F(SettingsScreenTest, ABadValueInTheSettingsFileIsSaidOnceBeforeTheFirstMenu)
{
    // The main screen is built again so that the bad-setting notice can be given before its very
    // first menu.
    mainScreen.reset();
    const qsizetype before = speech.spokenTexts().size();
    mainScreen = std::make_unique<MainScreen>(platform, facade, *scores, random, records);
    mainScreen->setLiveSettings(&liveSettings);
    mainScreen->setLeadIn(&screenReaderLeadIn);
    mainScreen->tellOnFirstOpening(phrases::kBadSettingFound);
    mainScreen->start();
    // The keys must be set up before "o", or the screen's opening is missed.
    pressWhenOpen({QStringLiteral(" ")});
    press(QStringLiteral("o"));
    // The pattern "." keeps only non-empty texts.
    const QStringList said = spokenSince(before).filter(QRegularExpression(QStringLiteral(".")));
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.first().startsWith(phrases::kBadSettingFound + phrases::firstWords()));
    EXPECT_EQ(said.join(u'|').count(phrases::kBadSettingFound), 1) << said.join(u'|').toStdString();
    EXPECT_TRUE(said.last().startsWith(phrases::firstWords())) << "the menu comes back without it";
}

TEST_F(SettingsScreenTest, RecordingSwitchedOffLeavesTheRecordOfTheNextGameUnwritten)
{
    // Every prompt is answered right, at once. The first game writes the record that is compared
    // at the end.
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Right, 0}; });
    press(QStringLiteral(" "));
    const QString recordPath = dir.filePath(QStringLiteral("record.json"));
    const QByteArray afterOneGame = readAll(recordPath);
    ASSERT_FALSE(afterOneGame.isEmpty());

    // Four downs reach the per-character record, and right switches it off.
    settingsSaying(QStringLiteral("o"), {"down", "down", "down", "down", "right", " "});
    EXPECT_EQ(fileValue("statistics"), QStringLiteral("off"));
    press(QStringLiteral(" "));
    // One game draws ten prompts, so 20 means both games ran; three games give 30 further on.
    EXPECT_EQ(player.drawn().size(), 20) << "the second game was played";
    // A byte-for-byte equal file shows that the second game wrote nothing.
    EXPECT_EQ(readAll(recordPath), afterOneGame);
}

TEST_F(SettingsScreenTest, TheSpellingChosenIsTheOneTheNextRomajiGameSaysAfterAWrongAnswer)
{
    // Five downs reach spelling, and right changes Hepburn to Kunrei. Two presses of 0 then step
    // the character set on to romaji, which the next line checks.
    settingsSaying(QStringLiteral("o"), {"down", "down", "down", "down", "down", "right", " "});
    EXPECT_EQ(fileValue("spelling"), QStringLiteral("kunrei"));
    press(QStringLiteral("0"));
    press(QStringLiteral("0"));
    ASSERT_EQ(mainScreen->characterSet(), CharacterSetKind::Romaji);
    // Every answer is wrong, so the spelling sentence follows each prompt.
    ScriptedPlayer player(platform, speech, [](int, const QString&) { return Answer{Answer::Wrong, 0.2}; });
    const qsizetype before = speech.spokenTexts().size();
    // Three games drawn from fixed seeds: syllables whose two spellings differ are among them.
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        random.setFixedSeed(seed);
        press(QStringLiteral(" "));
    }
    ASSERT_EQ(player.drawn().size(), 30);
    const QStringList said = spokenSince(before);
    int taughtOtherwise = 0;
    for (const QString& drawn : player.drawn()) {
        const Syllable& syllable = *findSyllable(drawn);
        EXPECT_TRUE(said.contains(phrases::spellingSentence(syllable, SpellingStyle::Kunrei))) << drawn.toStdString();
        // Counts the syllables whose two spellings differ. With none, the check above could not
        // tell Kunrei from Hepburn.
        taughtOtherwise += syllable.kunrei != syllable.hepburn;
    }
    EXPECT_GT(taughtOtherwise, 0) << "no syllable drawn tells the two spellings apart";
}

TEST_F(SettingsScreenTest, TheLeadInChosenIsWaitedForByTheNextWindow)
{
    // "auto" without a screen reader: no wait. Switched on and lengthened to 4 s: the help waits.
    settingsSaying(QStringLiteral("o"), {"down", "down", "right", "down", "right", " "});
    // Right on the screen-reader wait turned it from auto to on. Right on the wait time turned 3.5
    // s into 4 s.
    EXPECT_EQ(fileValue("lead-in"), QStringLiteral("on"));
    EXPECT_EQ(fileValue("lead-in-seconds"), QStringLiteral("4"));
    double helpShown = 0, helpSpoke = 0;
    // The timer fires 0.01 s after the press starts, once the help window is shown, and records
    // that moment.
    platform.after(0.01, [&helpShown, this] {
        if (visibleScreen(QStringLiteral("Form3")))
            helpShown = Clock();
    });
    // This listener is never removed. It notes the start of the help's utterance.
    speech.onSpeak([&helpSpoke](const FakeSpeech::Utterance& u) {
        if (u.text.startsWith(QStringLiteral("ゲームの説明をします。")))
            helpSpoke = u.startTime;
    });
    press(QStringLiteral("h"));
    ASSERT_GT(helpShown, 0);
    // The gap between showing the help and speaking it is the 4 s lead-in, to within 0.05 s.
    EXPECT_NEAR(helpSpoke - helpShown, 4.0, 0.05);
}

TEST_F(SettingsScreenTest, AChangeThatCannotBeSavedIsSaidAndShownAndHoldsForTheRun)
{
    // The settings file's place is taken by a folder: nothing can be written there.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("onsei-mogura.conf")));
    QString shownProblem;
    // The status line is read while the settings screen is still open, after the change has been
    // tried.
    platform.after(1.5, [&shownProblem] {
        if (QWidget* screen = visibleScreen(QStringLiteral("Form8")))
            if (auto* status = screen->findChild<QLabel*>(QStringLiteral("lblStatus")); status && status->isVisible())
                shownProblem = status->text();
    });
    const QStringList said = settingsSaying(QStringLiteral("o"), {"right", " "});
    // The not-saved notice follows the new value, not the other way round.
    EXPECT_EQ(said, (QStringList{kOpening, QStringLiteral("読み上げの速さ、1.1。"), phrases::kSettingsNotSaved}));
    EXPECT_TRUE(shownProblem.contains(dir.filePath(QStringLiteral("onsei-mogura.conf")))) << shownProblem.toStdString();
    EXPECT_EQ(mainScreen->statusText(), shownProblem);
    // The value holds for the run even though the file write failed.
    EXPECT_EQ(liveSettings.settings().speed, 1.1);
}

} // namespace

namespace {

TEST_F(SettingsScreenTest, WithASecondVoiceTheVoiceIsOfferedSaidByNumberShownByFileAndSaved)
{
    // Two empty voice files are enough for the screen to offer a voice row; usual is passed as the
    // starting voice.
    const QString usual = dir.filePath(QStringLiteral("system/usual.htsvoice"));
    const QString mine = dir.filePath(QStringLiteral("voices/mine.htsvoice"));
    for (const QString& voice : {usual, mine}) {
        QDir().mkpath(QFileInfo(voice).absolutePath());
        QFile file(voice);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // These settings replace the fixture's, and are put into effect with the same remake counter.
    LiveSettings twoVoices(PlayerSettings{}, dir.filePath(QStringLiteral("onsei-mogura.conf")), {usual, mine}, usual);
    putSettingsIntoEffect(twoVoices, facade, &screenReaderLeadIn, records, [this] { ++speechRemade; });
    mainScreen->setLiveSettings(&twoVoices);

    // With two voices, the voice row comes right after volume. Traced: right gives voice 2,
    // followed once by the notice that the voice was made while playing. Right again hits the end.
    // Left gives voice 1 and right gives voice 2, with no notice the second time.
    const QStringList said = settingsSaying(QStringLiteral("o"), {"down", "down", "right", "right", "left", "right", " "});
    EXPECT_EQ(said, (QStringList{kOpening, QStringLiteral("音量、100。"), QStringLiteral("声、声 1。"),
                                 QStringLiteral("声、声 2。"), phrases::kVoiceMadeWhilePlaying,
                                 QStringLiteral("ここまでです。声、声 2。"), QStringLiteral("声、声 1。"),
                                 QStringLiteral("声、声 2。")}))
        << "the voice of the ready speech left is told once";
    // The label after the first right names the voice file as well as its number.
    EXPECT_EQ(labels.at(2), QStringLiteral("声: 声 2 (mine.htsvoice)"));
    EXPECT_TRUE(speech.calls().contains(QStringLiteral("setPreferences(1,100,%1)").arg(mine)));
    EXPECT_EQ(fileValue("voice"), mine);
    // Three voice changes make the speech again three times.
    EXPECT_EQ(speechRemade, 3);
}

} // namespace
