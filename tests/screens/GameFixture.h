#pragma once

#include "core/game/RandomSource.h"
#include "core/record/RecordKeeper.h"
#include "core/scores/HighScoreTable.h"
#include "core/settings/LiveSettings.h"
#include "core/settings/ScreenReaderLeadIn.h"
#include "core/settings/SettingsInEffect.h"
#include "fakes/FakeScreenReaderProbe.h"
#include "fakes/FakeSpeech.h"
#include "fakes/ScriptedPlayer.h"
#include "fakes/VirtualPlatform.h"
#include "screens/MainScreen.h"
#include "speech/Speech.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace mogura::testing {

// The whole of a file; empty when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The three counters of the game screen as they stood when it closed.
struct CounterLabels {
    QString correct, deduction, score;
    bool operator==(const CounterLabels&) const = default;
};

// Reads the game screen's counters as its window is hidden at the end of a game.
class CounterWatcher : public QObject {
public:
    CounterLabels last;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->objectName() == QStringLiteral("Form2")) {
            const auto text = [watched](const char* name) {
                auto* found = watched->findChild<QLabel*>(QString::fromUtf8(name));
                return found ? found->text() : QStringLiteral("<no label>");
            };
            last = {text("lbl正解数(0)"), text("lbl減点(0)"), text("lbl得点(0)")};
        }
        return false;
    }
};

// The main screen started on virtual time with the fake speech engines and a private score file.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform.setTimerSlack(1e-6);
        ASSERT_TRUE(dir.isValid());
        QApplication::instance()->installEventFilter(&counters);
        putSettingsIntoEffect(liveSettings, facade, &screenReaderLeadIn, records, [this] { ++speechRemade; });
        startMainScreen(scorePath());
    }

    void TearDown() override
    {
        mainScreen.reset();
        QApplication::instance()->removeEventFilter(&counters);
    }

    void startMainScreen(const QString& path)
    {
        mainScreen.reset();
        scores = std::make_unique<HighScoreTable>(ScoreFile(path));
        mainScreen = std::make_unique<MainScreen>(platform, facade, *scores, random, records);
        mainScreen->setLiveSettings(&liveSettings);
        mainScreen->setLeadIn(&screenReaderLeadIn);
        mainScreen->start();
    }

    QString scorePath() const { return dir.filePath(QStringLiteral("data2.txt")); }
    double Clock() { return platform.clock(); }

    // A key on the main screen; returns once its command (a whole game, say) is over, and lets the
    // main screen's next activation run.
    void press(const QString& key)
    {
        typeKey(mainScreen.get(), key);
        QCoreApplication::processEvents();
    }

    // The utterances from the given one on.
    QStringList spokenSince(qsizetype first) const { return speech.spokenTexts().mid(first); }

    VirtualPlatform platform{36000.0};
    FakeSpeech speech{platform};
    Speech facade{speech.factory()};
    RandomSource random;
    QTemporaryDir dir;
    // The record of play, in the private folder.
    RecordKeeper records{RecordFile(dir.filePath(QStringLiteral("record.json"))), true};
    // No screen reader runs, and the lead-in is on "auto": no window waits, until a setting says so.
    FakeScreenReaderProbe screenReaderProbe;
    ScreenReaderLeadIn screenReaderLeadIn{&screenReaderProbe, PlayerSettings{}};
    // The settings the settings screen changes, kept in the private folder, with the one voice.
    LiveSettings liveSettings{PlayerSettings{}, dir.filePath(QStringLiteral("onsei-mogura.conf")), {}, QString()};
    // How many times a change asked for the speech to be made again.
    int speechRemade = 0;
    CounterWatcher counters;
    std::unique_ptr<HighScoreTable> scores;
    std::unique_ptr<MainScreen> mainScreen;
};

} // namespace mogura::testing
