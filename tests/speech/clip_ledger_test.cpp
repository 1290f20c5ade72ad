// What the build-time tool keeps of a speech folder it filled before: only clips coded as it codes
// now, whole, and with their loudness figures known, so that its loudness check covers them all.
#include "app/ClipLedger.h"
#include "speech/SpeechCache.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mogura;

namespace {

// The identity file's coding line of this build, and of one made at another bit rate.
const char* const kNow = "coding: Ogg Opus 64000 bit/s, the menu's first line as samples";
// Differs from kNow only in its bit rate, so a folder made under it counts as coded otherwise.
const char* const kBefore = "coding: Ogg Opus 48000 bit/s, the menu's first line as samples";

class ClipLedgerTest : public ::testing::Test {
protected:
    // Each test starts from the same folder: a whole samples clip, the same clip cut 10 bytes
    // short, the prebuilt Opus clip under two names, and a ledger with figures for opus.clip
    // alone.
    void SetUp() override
    {
        Clip clip;
        clip.samples.assign(4800, 1000);
        write(QStringLiteral("samples.clip"), clipFileBytes(clip));
        write(QStringLiteral("cut.clip"), clipFileBytes(clip).chopped(10));
        // MOGURA_OPUS_CLIP names an Opus clip file that the build supplies.
        QFile opus(QStringLiteral(MOGURA_OPUS_CLIP));
        ASSERT_TRUE(opus.open(QIODevice::ReadOnly));
        const QByteArray opusBytes = opus.readAll();
        write(QStringLiteral("opus.clip"), opusBytes);
        write(QStringLiteral("opus-without-figures.clip"), opusBytes);
        // opus.clip's last two figures, 250 and 248, come back as its audible frames and frames
        // within 1 dB in the totals test; samples.clip's line has none, yet the Samples case
        // expects it kept.
        write(ClipLedger::fileName(), "opus.clip 1 250 248\nsamples.clip not figures\n");
    }

    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The coding line is the identity file's third; the other lines are the same in every case.
    void writeIdentity(const char* coding) const
    {
        write(InstalledSpeechCache::identityFileName(),
              QStringLiteral("content-sha256:0\nstamps\n%1\nmade from: open-jtalk 1.11-5\n").arg(QString::fromUtf8(coding)).toUtf8());
    }

    QTemporaryDir dir;
};

struct KeptCase {
    const char* name;
    const char* identityCoding;  // nullptr: no identity file
    const char* file;
    clipfile::Coding coding;
    bool kept;
};

// gtest prints each case by its name instead of its bytes.
void PrintTo(const KeptCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClipLedgerKeptTest : public ClipLedgerTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(ClipLedgerKeptTest, AClipIsKeptOnlyWhenWholeCodedAsNowAndItsFiguresKnown)
{
    // Written before the ledger is made, so the ledger sees the coding line this case sets.
    if (GetParam().identityCoding)
        writeIdentity(GetParam().identityCoding);
    const ClipLedger ledger{QDir(dir.path())};
    // The cases expect kept only when the identity's coding equals kNow, the file is there and
    // whole, the coding asked is the file's own, and an Opus clip has figures.
    EXPECT_EQ(ledger.keeps(QString::fromUtf8(GetParam().file), GetParam().coding, QString::fromUtf8(kNow)), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ClipLedgerKeptTest,
    ::testing::Values(KeptCase{"OpusWithItsFigures", kNow, "opus.clip", clipfile::Coding::Opus, true},
                      KeptCase{"Samples", kNow, "samples.clip", clipfile::Coding::Samples, true},
                      KeptCase{"OpusOfAnotherBitRate", kBefore, "opus.clip", clipfile::Coding::Opus, false},
                      KeptCase{"SamplesBesideAnotherBitRate", kBefore, "samples.clip", clipfile::Coding::Samples, false},
                      KeptCase{"NoIdentityFile", nullptr, "opus.clip", clipfile::Coding::Opus, false},
                      KeptCase{"OpusWithoutFigures", kNow, "opus-without-figures.clip", clipfile::Coding::Opus, false},
                      KeptCase{"CodedOtherwise", kNow, "samples.clip", clipfile::Coding::Opus, false},
                      KeptCase{"CutShort", kNow, "cut.clip", clipfile::Coding::Samples, false},
                      KeptCase{"Missing", kNow, "missing.clip", clipfile::Coding::Samples, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipLedgerTest, TheFiguresOfKeptClipsCountInTheTotalOfTheNextRun)
{
    writeIdentity(kNow);
    // The first run records figures for new.clip, then saves the record for the clips still
    // wanted.
    ClipLedger first{QDir(dir.path())};
    LoudnessComparison coded;
    coded.audibleFrames = 100;
    coded.framesWithin1Db = 90;
    first.record(QStringLiteral("new.clip"), coded);
    ASSERT_TRUE(first.save({QStringLiteral("opus.clip"), QStringLiteral("new.clip")}));

    const ClipLedger next{QDir(dir.path())};
    // opus.clip's figures from SetUp plus new.clip's: 250 + 100 audible, 248 + 90 within 1 dB;
    // samples.clip adds none.
    const LoudnessComparison total =
        next.total({QStringLiteral("opus.clip"), QStringLiteral("new.clip"), QStringLiteral("samples.clip")});
    EXPECT_TRUE(total.sameLength);
    EXPECT_EQ(total.audibleFrames, 250u + 100u);
    EXPECT_EQ(total.framesWithin1Db, 248u + 90u);

    // A clip no longer wanted leaves the record.
    ASSERT_TRUE(next.save({QStringLiteral("new.clip")}));
    // opus.clip was left out of the last save, so it adds 0 audible frames.
    EXPECT_EQ(ClipLedger{QDir(dir.path())}.total({QStringLiteral("opus.clip")}).audibleFrames, 0u);
}

} // namespace
