/*
 * Checks kj::Random draw by draw against an independent TinyMT32 model, then checks how it is
 * seeded, copied, archived and turned into floats. The engine XORs a seed with 0xa649ac9b before
 * initialising the generator, so a test that compares with the model has to apply the same XOR on
 * one side. Drawing advances the state, so two sequences compare equal only when both generators
 * start level and are drawn the same number of times.
 */
#include "engine/core/Clock.h"
#include "engine/io/MemoryStream.h"
#include "engine/math/Random.h"
#include "engine/reflection/BinaryArchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// TinyMT32 as its authors define it (Saito and Matsumoto): state of four words, parameters
// mat1, mat2, tmat, shifts SH0 = 1, SH1 = 10, SH8 = 8, MIN_LOOP = PRE_LOOP = 8, written with
// their branch-free masks.
struct ReferenceTinyMT32 {
    static constexpr uint32_t kSh0 = 1, kSh1 = 10, kSh8 = 8, kMask = 0x7fffffffu;
    static constexpr int kMinLoop = 8, kPreLoop = 8;
    uint32_t status[4];
    uint32_t mat1 = 0x8f7011eeu, mat2 = 0xfc78ff1fu, tmat = 0x3793fdffu;

    explicit ReferenceTinyMT32(uint32_t seed)
    {
        status[0] = seed;
        status[1] = mat1;
        status[2] = mat2;
        status[3] = tmat;
        // i runs from 1 to 7 and i & 3 wraps it, so the words change in the order 1, 2, 3, 0, 1,
        // 2, 3. Each step reads the word before it in that ring, and word 0 holds the raw seed
        // until i = 4.
        for (int i = 1; i < kMinLoop; i++)
            status[i & 3] ^= uint32_t(i) + 1812433253u * (status[(i - 1) & 3] ^ (status[(i - 1) & 3] >> 30));
        // All zero is a fixed point of nextState, so the generator would output 0 forever. The top
        // bit of word 0 is masked off because nextState ignores it: 0x80000000, 0, 0, 0 falls to
        // all zero after one step.
        if ((status[0] & kMask) == 0 && status[1] == 0 && status[2] == 0 && status[3] == 0) {
            status[0] = 'T';
            status[1] = 'I';
            status[2] = 'N';
            status[3] = 'Y';
        }
        for (int i = 0; i < kPreLoop; i++)
            nextState();
    }

    void nextState()
    {
        uint32_t y = status[3];
        uint32_t x = (status[0] & kMask) ^ status[1] ^ status[2];
        x ^= (x << kSh0);
        y ^= (y >> kSh0) ^ x;
        // The words move down only now, after x and y have been read from the old ones.
        status[0] = status[1];
        status[1] = status[2];
        status[2] = x ^ (y << kSh1);
        status[3] = y;
        // Negation spreads the low bit of y over the whole word: y = 5 gives 0xffffffff and mixes
        // in mat1 and mat2, y = 4 gives 0 and leaves both words alone.
        uint32_t odd = uint32_t(-int32_t(y & 1));
        status[1] ^= odd & mat1;
        status[2] ^= odd & mat2;
    }

    uint32_t temper() const
    {
        uint32_t t0 = status[3];
        uint32_t t1 = status[0] + (status[2] >> kSh8);
        t0 ^= t1;
        t0 ^= uint32_t(-int32_t(t1 & 1)) & tmat;
        return t0;
    }

    uint32_t generate()
    {
        nextState();
        return temper();
    }
};

std::vector<uint32_t> draw(kj::Random& random, int count)
{
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(random.nextU32());
    return values;
}

TEST(Random, MatchesTheReferenceSeededWithTheMixedSeed)
{
    // 0xa649ac9b is in the list because the XOR turns it into an inner seed of 0.
    for (uint32_t seed : {0u, 1u, 42u, 12345u, 0xa649ac9bu, 0x80000000u, 0xffffffffu}) {
        kj::Random random;
        random.seed(seed);
        ReferenceTinyMT32 reference(seed ^ 0xa649ac9bu);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(random.nextU32(), reference.generate()) << "seed " << seed << ", draw " << i;
    }
}

TEST(Random, PublishedCheckValues)
{
    // The first outputs the authors publish for their generator seeded with 1.
    const uint32_t expected[] = {2545341989u, 981918433u, 3715302833u, 2387538352u, 3591001365u,
                                 3820442102u, 2114400566u, 2196103051u, 2783359912u, 764534509u};
    kj::Random random;
    // The XOR here cancels the one inside seed(), which leaves the generator initialised with 1.
    random.seed(1u ^ 0xa649ac9bu);
    for (uint32_t value : expected)
        EXPECT_EQ(random.nextU32(), value);
}

TEST(Random, SeedZeroIsNotTheReferenceSeedZero)
{
    kj::Random random;
    random.seed(0);
    ReferenceTinyMT32 plain(0);
    std::vector<uint32_t> ours = draw(random, 4);
    // A braced list is evaluated left to right, so the four outputs land in draw order.
    std::vector<uint32_t> theirs = {plain.generate(), plain.generate(), plain.generate(), plain.generate()};
    EXPECT_NE(ours, theirs);
}

TEST(Random, SameSeedSameSequenceAndCopiesContinueIndependently)
{
    kj::Random a, b;
    a.seed(777);
    b.seed(777);
    EXPECT_EQ(draw(a, 50), draw(b, 50));

    // The copy is taken before a moves on, so both stand at draw 51.
    kj::Random copy = a;
    std::vector<uint32_t> fromOriginal = draw(a, 20);
    EXPECT_EQ(draw(copy, 20), fromOriginal);

    a.seed(777);
    std::vector<uint32_t> restarted = draw(a, 50);
    b.seed(777);
    EXPECT_EQ(draw(b, 50), restarted);
}

// The seed the default constructor derives from the clocks at this moment.
uint32_t clockSeed()
{
    int64_t seconds = kj::getWallClockTicks() / 10000000;
    uint64_t micros = uint64_t(kj::getTimeSeconds() * 1000000.0);
    // Both parts are cut to 32 bits and their sum may wrap, so a later reading can be the smaller
    // number.
    return uint32_t(seconds) + uint32_t(micros);
}

TEST(Random, DefaultConstructionSeedsFromTheClocks)
{
    kj::getTimeSeconds(); // the timer is running before the bracket is taken
    uint32_t before = clockSeed();
    kj::Random made;
    uint32_t after = clockSeed();
    uint32_t first = made.nextU32();

    // The seed lies between the two readings; find it among them.
    if (after - before > 10000000u)
        GTEST_SKIP() << "the wall clock moved while the generator was made";
    bool found = false;
    // Counting up to equality with after, instead of testing seed <= after, survives a wrap: from
    // 0xfffffffe to 3 it tries six seeds, 0xfffffffe, 0xffffffff, 0, 1, 2 and 3.
    for (uint32_t seed = before;; ++seed) {
        kj::Random candidate;
        candidate.seed(seed);
        if (candidate.nextU32() == first) {
            found = true;
            break;
        }
        if (seed == after)
            break;
    }
    EXPECT_TRUE(found) << "no seed in [" << before << ", " << after << "] gives the first draw";
}

TEST(Random, ADefaultSeedReplacesTheClocksUntilItIsCleared)
{
    kj::Random reference;
    reference.seed(7);
    const uint32_t expected = reference.nextU32();

    // The default seed is shared by later constructions, so it is cleared as soon as both
    // generators exist and does not reach other tests.
    kj::Random::setDefaultSeed(7);
    kj::Random first, second;
    kj::Random::clearDefaultSeed();
    EXPECT_EQ(first.nextU32(), expected);
    EXPECT_EQ(second.nextU32(), expected);

    // Cleared: two generators made apart in time draw apart.
    kj::Random early;
    // Two milliseconds move the microsecond part of the seed by about 2000, so the two generators
    // cannot start from the same reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kj::Random late;
    EXPECT_NE(early.nextU32(), late.nextU32());
}

std::vector<uint8_t> save(const kj::Random& random)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    writer.writeValue(random);
    // Flushed before the array is read, so that the copy holds all the written bytes.
    out.flush();
    return std::vector<uint8_t>(out.getArray().begin(), out.getArray().end());
}

TEST(Random, ArchiveRoundTripContinuesTheSequence)
{
    kj::Random saved;
    saved.seed(2024);
    draw(saved, 17);
    std::vector<uint8_t> bytes = save(saved);
    ASSERT_EQ(bytes.size(), 56u);

    kj::Random loaded;
    // A different seed first, so that a read which stored nothing would show up as a different
    // sequence.
    loaded.seed(1);
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    reader.readValue(loaded);
    EXPECT_EQ(draw(loaded, 100), draw(saved, 100));
}

TEST(Random, AllZeroStateFromAnArchiveIsTakenAsItIs)
{
    kj::Random zero;
    zero.seed(5);
    // Of the 56 bytes, the four words start at byte 24, each a 4-byte tag followed by a 4-byte
    // value. The loops clear bytes 28 to 31 for the first word and 52 to 55 for the last, and the
    // tags stay valid.
    std::vector<uint8_t> bytes = save(zero);
    // The four tagged words are the last 32 bytes: clear their values.
    for (size_t word = 0; word < 4; ++word)
        for (size_t i = 0; i < 4; ++i)
            bytes[bytes.size() - 32 + word * 8 + 4 + i] = 0;
    kj::MemoryInStream in(bytes.data(), int32_t(bytes.size()));
    kj::BinaryInArchiver reader(in);
    reader.readValue(zero);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(zero.nextU32(), 0u);
}

TEST(Random, NextUnitIsTheLow28BitsOfTheNextOutputOver2To28)
{
    // Two generators with one seed stay in step, since nextUnit and nextU32 each use up one
    // output.
    kj::Random units;
    kj::Random words;
    units.seed(4242);
    words.seed(4242);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t low = words.nextU32() & 0x0FFFFFFFu;
        const float unit = units.nextUnit();
        // Exact equality holds because scaling by a power of two adds no rounding; only the
        // conversion to float rounds.
        EXPECT_EQ(unit, float(low) * 0x1p-28f);
        EXPECT_GE(unit, 0.0f);
        // The upper bound is inclusive: a float keeps 24 significant bits, so low = 0x0FFFFFFF
        // rounds up to 0x10000000 and gives exactly 1.0.
        EXPECT_LE(unit, 1.0f);
    }
}

} // namespace
