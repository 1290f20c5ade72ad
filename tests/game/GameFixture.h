#pragma once

#include "app/Form1.h"
#include "fakes/FakeSpeech.h"
#include "fakes/ScriptedPlayer.h"
#include "fakes/VirtualPlatform.h"
#include "game/GameRandom.h"
#include "speech/Module1.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace mogura::testing {

// The main screen started on virtual time with the fake speech engines and a private score file.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Module1::ResetSharedState();
        setFixedSeed(std::nullopt);
        platform.setTimerSlack(1e-6);
        speech.install();
        ASSERT_TRUE(dir.isValid());
        mainScreen = std::make_unique<Form1>(ScoreFile(scorePath()));
        mainScreen->start();
    }

    void TearDown() override
    {
        mainScreen.reset();
        Module1::SetSpeechEngineFactory({});
    }

    QString scorePath() const { return dir.filePath(QStringLiteral("data2.txt")); }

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
    QTemporaryDir dir;
    std::unique_ptr<Form1> mainScreen;
};

} // namespace mogura::testing
