#pragma once
// Comparing a drawn picture with a reference PNG kept in the tests.
//
//   EXPECT_TRUE(matchesReference("HubFrame", width, height, pixels, {2, 0.002}));
//
// The reference is <reference folder>/<name>.png. A pixel is off when any channel differs by more
// than the tolerance; the picture matches when at most the allowed fraction of pixels is off. On a
// mismatch (or without a reference) the picture is written as <name>.actual.png in the working
// folder (the build's test folder) for a look. With KJ_UPDATE_REFERENCE=1 in the environment the
// picture is written as the reference instead, and the check passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace graphicstest {

struct ReferenceTolerance {
    int channel = 2;             // per channel, in 0..255
    double offFraction = 0.002;  // of all pixels
};

// Pixels: RGBA bytes, top row first.
::testing::AssertionResult matchesReference(const std::string& name, int width, int height,
                                            const std::vector<uint8_t>& pixels, ReferenceTolerance tolerance);

} // namespace graphicstest
