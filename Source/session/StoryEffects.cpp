/*
 * Turns quest flags, seen endings, clocks and heights into achievement unlocks and the numbers the
 * frame is drawn and moved with. The achievement part works from two tables: recordStoryEndings
 * copies flags into the list of seen endings, and updateAchievements matches flags and that list
 * against the rows, so an ending recorded first can unlock in the same frame. Of the shown state,
 * only statsStoreTimer lasts between calls. The rest are stateless piecewise-linear curves, whose
 * pieces meet at their limits so that nothing jumps, and driftFence, which moves a fence in place
 * by one step.
 */
#include "session/StoryEffects.h"

#include "engine/app/StoreRuntime.h"
#include "engine/math/Matrix.h"

#include <cmath>

const AchievementRow achievementsByFlag[kFlagAchievementCount] = {
    {"MaskMerchantLordBought", "ACHIEVEMENT_BARON_MASK"},
    {"QueenStandsAtGrave", "ACHIEVEMENT_BONFIRE"},
    {"RoyaltyLevelOne", "ACHIEVEMENT_BOUNTY_HUNTER"},
    {"ArmorGuildMasterBody_PickedUp", "ACHIEVEMENT_DRAGON_ARMOR"},
    {"YourFluteCrafted", "ACHIEVEMENT_ELVEN_FLUTE"},
    {"Fitting Completed", "ACHIEVEMENT_GRIMALDI_RING"},
    {"GiantPumpkingPoked", "ACHIEVEMENT_KING_PUPPET"},
    {"AchievementForBoarsPoisoned", "ACHIEVEMENT_MANDRAKE_SAP"},
    {"A Fortunate Lady Completed", "ACHIEVEMENT_MIRROR_SHIELD"},
    {"Wolves Completed", "ACHIEVEMENT_NORTHERN_HERO"},
    {"HollowayParasiteDeposited", "ACHIEVEMENT_PRIESTS_GIFT"},
    {"The King's Gift Accepted", "ACHIEVEMENT_PRIVATE_RAJAT"},
    {"HatAdventurer_SirCobold_PickedUp", "ACHIEVEMENT_SIR_COBOLD_HAT"},
    {"SirKuolemaDead", "ACHIEVEMENT_SIR_KUOLEMA"},
    {"Mask and Mirror Completed", "ACHIEVEMENT_STOLEN_MASK"},
    {"QueenIngridBestowsSword", "ACHIEVEMENT_SWORD_FORTUNA"},
    {"WitchAwoken", "ACHIEVEMENT_WITCH_FREE"},
};

// Row order matters: recordStoryEndings reads the first kStoryEndingCount rows as quest flags.
// CoboldEnding comes after them, so it unlocks only if endingsSeen already holds it.
const AchievementRow achievementsByEnding[kEndingAchievementCount] = {
    {"IngridInwardEnding", "ACHIEVEMENT_INGRID_INWARD"},
    {"IngridOutwardEnding", "ACHIEVEMENT_INGRID_OUTWARD"},
    {"IngridAsleepEnding", "ACHIEVEMENT_INGRID_ASLEEP"},
    {"IngridAwakeEnding", "ACHIEVEMENT_INGRID_AWAKE"},
    {"GusInwardEnding", "ACHIEVEMENT_GUS_INWARD"},
    {"GusOutwardEnding", "ACHIEVEMENT_GUS_OUTWARD"},
    {"GusAsleepEnding", "ACHIEVEMENT_GUS_ASLEEP"},
    {"GusAwakeEnding", "ACHIEVEMENT_GUS_AWAKE"},
    {"WoldomyrInwardEnding", "ACHIEVEMENT_WOLDOMYR_INWARD"},
    {"WoldomyrOutwardEnding", "ACHIEVEMENT_WOLDOMYR_OUTWARD"},
    {"WoldomyrAsleepEnding", "ACHIEVEMENT_WOLDOMYR_ASLEEP"},
    {"WoldomyrAwakeEnding", "ACHIEVEMENT_WOLDOMYR_AWAKE"},
    {"CoboldEnding", "ACHIEVEMENT_COBOLDS"},
};

float statsStoreTimer = 0.0f;

namespace {

constexpr float kStatsStoreInterval = 300.0f;

// Sets the achievement when it reads as locked; whether it was set.
bool unlock(kj::StoreRuntime& store, const char* achievement)
{
    bool achieved = false;
    // A failed read and an achievement already unlocked both give false, so a flag that stays set
    // does not cause a store every frame.
    if (!store.getAchievement(achievement, achieved) || achieved)
        return false;
    store.setAchievement(achievement);
    return true;
}

// 1 up to a, 0 from b, linear between.
float fade(float t, float a, float b) noexcept
{
    // Both ends are handled first, so the division is reached only with a < t < b and b - a is
    // above zero. fade(72, 62, 82) gives 0.5.
    if (t <= a)
        return 1.0f;
    if (t >= b)
        return 0.0f;
    return 1.0f - (t - a) / (b - a);
}

} // namespace

void updateAchievements(float dt, const kj::Set<kj::String>& flags, const kj::Array<kj::String>& endingsSeen)
{
    kj::StoreRuntime& store = kj::storeRuntime();
    if (!store.hasUserStats())
        return;
    bool isStoreDue = false;
    statsStoreTimer += dt;
    if (statsStoreTimer > kStatsStoreInterval) {
        // The overshoot is dropped, not carried over. A store caused by an unlock leaves this
        // timer running.
        statsStoreTimer = 0.0f;
        isStoreDue = true;
    }
    // The flag is tested before unlock, so the store is asked only about rows whose key is
    // present.
    for (const AchievementRow& row : achievementsByFlag)
        if (flags.contains(kj::String(row.key)) && unlock(store, row.achievement))
            isStoreDue = true;
    for (const AchievementRow& row : achievementsByEnding)
        if (endingsSeen.contains(kj::String(row.key)) && unlock(store, row.achievement))
            isStoreDue = true;
    if (isStoreDue)
        store.storeStats();
}

void recordStoryEndings(const kj::Set<kj::String>& flags, kj::Array<kj::String>& endingsSeen)
{
    for (int32_t i = 0; i < kStoryEndingCount; ++i) {
        // The same key names the flag and the ending. Calling this every frame adds nothing twice.
        const kj::String ending(achievementsByEnding[i].key);
        if (flags.contains(ending))
            endingsSeen.appendUnique(ending);
    }
}

float butterflyAltitudeFactor(float z) noexcept
{
    if (z <= 45.0f)
        return 0.65f;
    // At 50 this gives 0.55; the next piece gives 0.725 at 70.
    if (z < 55.0f)
        return 0.65f - (z - 45.0f) * 0.02f;
    if (z < 85.0f)
        return 0.45f + (z - 55.0f) / 30.0f * 0.55f;
    return 1.0f;
}

ButterflyPostProcess butterflyPostProcess(float z) noexcept
{
    if (z <= 75.0f)
        return {0.2f, 11.0f};
    // At 80 the result is sharpness 0.6 and distortion 10.5.
    if (z < 85.0f)
        return {0.2f + (z - 75.0f) * 0.08f, 11.0f - (z - 75.0f) * 0.1f};
    return {1.0f, 10.0f};
}

float introMonochromaticity(bool isIntroStarted, float installTimer) noexcept
{
    if (!isIntroStarted)
        return 1.0f;
    return std::fmax(1.0f - installTimer * 0.2f, 0.0f);
}

SongEndingLighting songEndingLighting(float t) noexcept
{
    SongEndingLighting light;
    // At 72 s direct light is at 0.5, ambient at about 0.33 and fog at 0.6.
    light.directLight = fade(t, 62.0f, 82.0f);
    light.ambientLight = fade(t, 62.0f, 77.0f);
    light.fog = fade(t, 62.0f, 87.0f);
    light.monochromaticity = t <= 6.0f ? 0.0f : t < 17.0f ? (t - 6.0f) / 11.0f : 1.0f;
    return light;
}

const char* songEndingMark(float t) noexcept
{
    // Each test is only a lower bound, so the latest mark must come first. The same mark is
    // returned on every call within its span.
    if (t >= 140.0f)
        return "EndingSongEnds";
    if (t >= 5.0f)
        return "EndingCloseEyes";
    if (t >= 1.9f)
        return "EndingDontBlink";
    return nullptr;
}

void driftFence(const FenceDrift& drift, kj::Vector3<float>& position, kj::Quaternion& orientation) noexcept
{
    const kj::Vector3<float>& c = drift.centre;
    kj::Matrix44 toCentre, turn, back;
    toCentre.translation({-c.x, -c.y, -c.z});
    turn.rotationAxisAngle({0.0f, 0.0f, 1.0f}, drift.angle);
    back.translation(c);
    // The point is multiplied as a row vector, with the translation in a[12] to a[14], so the
    // factors apply from left to right: to the centre, turn, back.
    const kj::Matrix44 m = kj::multiply(kj::multiply(toCentre, turn), back);
    const float* a = m.a;
    const kj::Vector3<float> p = position;
    position = {p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12], p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13],
                p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14]};

    // Outwards, along the ground.
    const float dx = position.x - c.x, dy = position.y - c.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float t = drift.scaledTime;
    const float ramp = t <= 10.0f ? 0.0f : t < 40.0f ? (t - 10.0f) / 30.0f : 1.0f;
    const float pz = drift.playerZ;
    // The factor never falls below 0.1 through the player's height; at 54 it is 0.46. The fence's
    // own height can still bring it to 0: at 55 it halves the push, from 70 it stops it.
    float v = pz <= 52.5f ? 1.0f : pz < 55.0f ? 1.0f - (pz - 52.5f) * 0.36f : 0.1f;
    const float z = position.z;
    if (z > 40.0f)
        v *= z < 70.0f ? 1.0f - (z - 40.0f) / 30.0f : 0.0f;
    // A fence exactly on the centre has no outward direction, and dividing by its length would
    // fail. Otherwise the step's length is ramp * v * scaledDt, whatever the distance.
    if (length > 0.0f) {
        const float push = ramp * v * drift.scaledDt / length;
        position.x += dx * push;
        position.y += dy * push;
    }

    // The spin, faster near the ground once the dream has run 10 s.
    float s = z <= 0.0f ? 10.0f : z < 60.0f ? 10.0f - z / 60.0f * 9.0f : 1.0f;
    // Dream time blends the spin in from 1: on the ground at 25 s it is 1 + 0.5 * 9 = 5.5.
    if (t <= 10.0f)
        s = 1.0f;
    else if (t < 40.0f)
        s = 1.0f + (t - 10.0f) / 30.0f * (s - 1.0f);
    kj::Quaternion q;
    // The spin runs against the turn about the centre. Normalizing keeps rounding errors from
    // building up over many steps.
    kj::Quaternion::fromAxisAngle(q, {0.0f, 0.0f, 1.0f}, -s * drift.angle * float(M_PI) / 180.0f);
    orientation = (orientation * q).normalized();
}
