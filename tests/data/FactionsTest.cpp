// Faction numbers and the bit sets the load hooks build from faction names. The numbering is one
// table for the whole process, so the cases that depend on which names came first run in a fresh
// process of their own (a re-executed child of the test binary).
#include "data/Factions.h"
#include "data/components/ComponentTypes.h"

#include "support/ArchiveSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/NameListSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using kjtest::names;

std::string bitsOf(const FactionBits& bits)
{
    std::string text;
    for (int i = 0; i < kMaxFactions; ++i)
        if (bits.test(i))
            text += (text.empty() ? "" : " ") + std::to_string(i);
    return "{" + text + "}";
}

// Runs check in a fresh process: the child reports a failure on stderr and exits with 1, else
// prints what it found and exits with 0.
void inFreshProcess(int (*check)(), const char* expectedOutput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(check()), testing::ExitedWithCode(0), expectedOutput);
}

int fail(const std::string& what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    return 1;
}

// Factions are numbered in the order they are first met, by an archive read and by a template
// parse alike; a faction met again keeps its number.
int numberingByFirstAppearance()
{
    FactionComponent first;
    first.ownFactions = names({"Wolves"});
    FactionComponent read;
    kjtest::readValue(kjtest::writeValue(first), read);

    FactionComponent second;
    second.ownFactions = names({"Shepherds", "Wolves"});
    second.hostileFactions = names({"Wolves"});
    FactionComponent readSecond;
    kjtest::readValue(kjtest::writeValue(second), readSecond);

    auto library = kjtest::loadText("Bandit { FactionComponent { ownFactions = ['Bandits']\n"
                                    "                             hostileFactions = ['Shepherds' 'Bandits'] } }\n");
    const auto* bandit = kjtest::prototypeOf<FactionComponent>(library->getTemplate("Bandit"));
    if (!bandit)
        return fail("no Bandit");
    if (bitsOf(read.ownFactionBits) != "{0}")
        return fail("first own bits " + bitsOf(read.ownFactionBits));
    if (bitsOf(readSecond.ownFactionBits) != "{0 1}" || bitsOf(readSecond.hostileFactionBits) != "{0}")
        return fail("second bits " + bitsOf(readSecond.ownFactionBits) + bitsOf(readSecond.hostileFactionBits));
    if (bitsOf(bandit->ownFactionBits) != "{2}" || bitsOf(bandit->hostileFactionBits) != "{1 2}")
        return fail("parsed bits " + bitsOf(bandit->ownFactionBits) + bitsOf(bandit->hostileFactionBits));
    std::fprintf(stderr, "Wolves=%d Shepherds=%d Bandits=%d\n", factionNumber("Wolves"), factionNumber("Shepherds"),
                 factionNumber("Bandits"));
    return 0;
}

TEST(FactionNumbers, FollowFirstAppearanceOnLoadAndOnParseAndRepeatInAFreshRun)
{
    // Two fresh runs over the same data give the same numbers.
    inFreshProcess(numberingByFirstAppearance, "^Wolves=0 Shepherds=1 Bandits=2\n$");
    inFreshProcess(numberingByFirstAppearance, "^Wolves=0 Shepherds=1 Bandits=2\n$");
}

// The 321st distinct name has no bit to take: it is refused by name, from the table, an archive
// read and a template alike, and no bit set is written past its end or changed.
int theFactionPastTheLastBit()
{
    for (int i = 0; i < kMaxFactions; ++i)
        if (factionNumber(kj::String::format("Clan%d", i)) != i)
            return fail("Clan" + std::to_string(i));
    const std::string expected = "too many factions: \"Stragglers\" would be faction number 320, but a faction bit "
                                 "set holds only 320 (numbers 0 to 319)";
    std::string message = kjtest::messageOf([] { factionNumber("Stragglers"); });
    if (message != expected)
        return fail("table: " + message);

    FactionBits bits;
    bits.set(5);
    message = kjtest::messageOf([&] { makeFactionBitSet(bits, *names({"Clan319", "Stragglers", "Clan0"})); });
    if (message != expected || bitsOf(bits) != "{5}")
        return fail("bit set: " + message + " " + bitsOf(bits));

    FactionComponent stored;
    stored.friendFactions = names({"Clan7", "Stragglers"});
    FactionComponent read;
    read.friendFactionBits.set(9);
    message = kjtest::messageOf([&] { kjtest::readValue(kjtest::writeValue(stored), read); });
    if (message != expected || bitsOf(read.friendFactionBits) != "{9}")
        return fail("archive: " + message + " " + bitsOf(read.friendFactionBits));

    message = kjtest::messageOf([] { kjtest::loadText("Late { FollowComponent { factions = ['Stragglers'] } }\n"); });
    if (message != expected)
        return fail("template: " + message);

    // The table is full but whole: every known name keeps its number.
    if (factionNumber("Clan319") != 319 || factionNumber("Clan0") != 0)
        return fail("known names");
    std::fprintf(stderr, "refused\n");
    return 0;
}

TEST(FactionNumbers, TheNamePastTheLastBitIsRefusedByName)
{
    inFreshProcess(theFactionPastTheLastBit, "^refused\n$");
}

// Names no other test uses, so that the cases below hold whatever the process numbered before.
TEST(FactionLoadHook, EachSetListRebuildsItsBitsAndANullListLeavesThemAlone)
{
    FactionComponent stored;
    stored.ownFactions = names({"HookOwnA", "HookOwnB"});
    stored.hostileFactions = names({"HookOwnB"});
    stored.masterFactions = names({});
    stored.friendFactions = names({"HookOwnA"});
    FactionComponent read;
    read.factionBits.set(3);
    read.fleeFromFactionBits.set(4);
    read.masterFactionBits.set(6);
    read.ownFactionBits.set(7);
    kjtest::readValue(kjtest::writeValue(stored), read);

    FactionBits a, b;
    a.set(factionNumber("HookOwnA"));
    b.set(factionNumber("HookOwnB"));
    EXPECT_EQ(factionNumber("HookOwnB"), factionNumber("HookOwnA") + 1) << "the next free number";
    EXPECT_EQ(bitsOf(read.ownFactionBits), bitsOf(a | b)) << "rebuilt, not added to";
    EXPECT_EQ(bitsOf(read.hostileFactionBits), bitsOf(b));
    EXPECT_EQ(bitsOf(read.fleeFromFactionBits), "{4}") << "a null list leaves its bits as they were";
    EXPECT_EQ(bitsOf(read.masterFactionBits), "{}") << "an empty list clears them";
    EXPECT_EQ(bitsOf(read.friendFactionBits), bitsOf(a));
    EXPECT_EQ(bitsOf(read.factionBits), "{3}") << "no list belongs to the first bit set";
    ASSERT_TRUE(read.ownFactions);
    EXPECT_EQ((*read.ownFactions)[1], "HookOwnB");
}

TEST(FollowLoadHook, FactionsRebuildTheBitsOnReadAndOnParseAndNullKeepsThem)
{
    FollowComponent stored;
    stored.factions = names({"HookFollowers"});
    FollowComponent read;
    read.factionBits.set(11);
    kjtest::readValue(kjtest::writeValue(stored), read);
    FactionBits expected;
    expected.set(factionNumber("HookFollowers"));
    EXPECT_EQ(bitsOf(read.factionBits), bitsOf(expected));

    auto library = kjtest::loadText("Flute { FollowComponent { maxFollowers = 3 factions = ['HookFollowers'] } }\n"
                                    "Pipe { FollowComponent { maxFollowers = 2 } }\n");
    const auto* flute = kjtest::prototypeOf<FollowComponent>(library->getTemplate("Flute"));
    ASSERT_NE(flute, nullptr);
    EXPECT_EQ(flute->maxFollowers, 3);
    EXPECT_EQ(bitsOf(flute->factionBits), bitsOf(expected));

    FollowComponent without;
    without.factionBits.set(12);
    kj::typeOf<FollowComponent>()->ops.onLoaded(&without);
    EXPECT_EQ(bitsOf(without.factionBits), "{12}");
    const auto* pipe = kjtest::prototypeOf<FollowComponent>(library->getTemplate("Pipe"));
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(bitsOf(pipe->factionBits), "{}");
}

} // namespace
