#pragma once

#include "speech/OpenJTalk.h"

#include <QString>

#include <memory>
#include <vector>

namespace mogura {

// One piece of a text to be spoken (one of synthesisPieces), and the key every cache knows it by
// (clipKey of the piece and its sound).
struct ClipRequest {
    QString key;
    QString piece;
    VoiceSound sound;
};

// What the player asks of the clips: the pieces of a text it is about to speak, then each piece's
// sound in turn, without waiting.
class ClipSource {
public:
    enum class Found {
        NotYet,   // still being read or synthesized: asked again when a clip arrives
        Clip,     // the piece's sound
        Nothing,  // the piece has no sound (its synthesis failed): it is skipped
    };
    struct Fetched {
        Found found = Found::NotYet;
        std::shared_ptr<const Clip> clip;
    };

    virtual ~ClipSource() = default;
    // These pieces are wanted now, ahead of everything prepared, and are kept until fetched.
    virtual void want(const std::vector<ClipRequest>& pieces) = 0;
    // The text being spoken was dropped: its pieces not fetched yet are no longer wanted now (they
    // are still worth having, at a lower priority).
    virtual void unwantAll() = 0;
    // The wanted piece's sound, when it is ready; a piece found (or found to have no sound) is no
    // longer wanted. Never blocks.
    virtual Fetched fetch(const QString& key) = 0;
};

} // namespace mogura
