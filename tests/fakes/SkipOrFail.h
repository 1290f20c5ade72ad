#pragma once

#include <QString>

#include <gtest/gtest.h>

// Skips the test for a part of speech or sound that is missing here (Open JTalk, its voice, a
// private sound server), or fails it when MOGURA_REQUIRE_SPEECH=1: ./test sets it, so that a run
// can never pass without having spoken and heard.
#define MOGURA_SKIP_OR_FAIL(reason)                                                               \
    do {                                                                                          \
        if (qEnvironmentVariable("MOGURA_REQUIRE_SPEECH") == QLatin1String("1"))                  \
            GTEST_FAIL() << reason << " (MOGURA_REQUIRE_SPEECH=1 does not allow skipping)";        \
        GTEST_SKIP() << reason;                                                                   \
    } while (false)
