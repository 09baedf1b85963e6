/*
 * Sorts light records with sortLightRecords and checks that they come out nearest first and that
 * each record moves as a whole. One long shuffled list with repeated distances is followed by
 * short hand-written lists.
 */
#include "renderer/LightRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(LightRecords, TheNearestComeFirstSoThePassKeepsThe32Nearest)
{
    // 600 lights (the sort's five-element pivot range) at shuffled distances, some equal.
    std::vector<LightRecord> records;
    for (int32_t i = 0; i < 600; ++i) {
        LightRecord& record = records.emplace_back();
        // Integer division pairs the lights: i = 6 and i = 7 both get 3 * 0.5 = 1.5.
        record.distance = float(i / 2) * 0.5f;
        record.entityId = i;
    }
    std::shuffle(records.begin(), records.end(), std::mt19937(7));
    sortLightRecords(records.data(), int32_t(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].distance, float(i / 2) * 0.5f) << i;
        // Each record moved whole.
        EXPECT_EQ(records[i].entityId / 2, int32_t(i / 2)) << i;
    }

    struct Case {
        std::vector<float> distances;
        std::vector<float> sorted;
    };
    // The empty list is passed as a count of 0, for which data() may be null.
    const Case cases[] = {
        {{}, {}},
        {{3.0f}, {3.0f}},
        {{9.0f, 1.0f}, {1.0f, 9.0f}},
        {{5.0f, 2.0f, 8.0f, 2.0f, 0.5f, 7.0f, 6.0f, 1.0f}, {0.5f, 1.0f, 2.0f, 2.0f, 5.0f, 6.0f, 7.0f, 8.0f}},
    };
    for (const Case& c : cases) {
        std::vector<LightRecord> few;
        for (float d : c.distances)
            few.emplace_back().distance = d;
        sortLightRecords(few.data(), int32_t(few.size()));
        std::vector<float> got;
        for (const LightRecord& r : few)
            got.push_back(r.distance);
        EXPECT_EQ(got, c.sorted);
    }
}

} // namespace
