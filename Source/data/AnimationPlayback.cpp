/*
 * Plays clips and layers them into a pose. Each call of play puts a new clip at the front if
 * needed, then advances the items from newest to oldest and cuts off what a fully blended one
 * covers; applyToSkeleton goes the other way, from oldest to newest. Stopping an unfinished
 * playback only records a time, which advance turns into the end of that pass. Playbacks point at
 * clips without owning them, so a clip must outlive them.
 */
#include "data/AnimationPlayback.h"

#include "engine/math/Angle.h"
#include "engine/reflection/Reflect.h"

#include <algorithm>
#include <cstring>
#include <utility>

AnimationPlaybackInfo::AnimationPlaybackInfo(const AnimationInfo* clip, const StaticSkeleton& skeleton)
    : animation(clip)
{
    const int32_t n = skeleton.boneCount;
    if (!clip || clip->startBones.isEmpty()) {
        initialBoneWeights.resize(n);
        targetBoneWeights.resize(n);
        std::fill(initialBoneWeights.begin(), initialBoneWeights.end(), 1.0f);
        std::fill(targetBoneWeights.begin(), targetBoneWeights.end(), 1.0f);
        return;
    }
    // Bone numbers are stored as bytes; bones from kMaxBoneCount on are not tested and get weight
    // 0 below.
    const int32_t visited = std::min(n, kMaxBoneCount);
    for (int32_t b = 0; b < visited; ++b) {
        // Bounded by the bone count, so a parent cycle in bad data ends the walk.
        int32_t w = b;
        // Climbs from bone b towards the root; the first name containing a pattern selects b
        // itself, not the ancestor that matched.
        for (int32_t step = 0; step < n; ++step) {
            const char* name = skeleton.boneNames[w].cStr();
            bool matched = false;
            for (const kj::String& pattern : clip->startBones) {
                if (std::strstr(name, pattern.cStr())) {
                    matched = true;
                    break;
                }
            }
            if (matched) {
                affectedBones.append(uint8_t(b));
                break;
            }
            const int32_t parent = skeleton.boneParents[w];
            if (parent == kNoParentBone || parent >= n)
                break;
            w = parent;
        }
    }
    initialBoneWeights.resize(n);
    targetBoneWeights.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        const float weight = i < kMaxBoneCount && affectedBones.contains(uint8_t(i)) ? 1.0f : 0.0f;
        initialBoneWeights[i] = weight;
        targetBoneWeights[i] = weight;
    }
}

bool AnimationPlaybackInfo::isFinished() const noexcept
{
    if (!animation)
        return true;
    const float duration = animation->getDuration();
    if (!animation->looping)
        return holdAtEnd ? false : time >= duration;
    if (duration <= 0.0f)
        return true;
    if (animation->loopCount == 0)
        return false;
    double loops = double(time) / double(duration);
    // Casting a double outside the int64_t range is undefined, so huge values are pinned. A 2 s
    // clip at 5 s has run 2.5 passes, counted as 2, or as 1 round trip when ping-ponging.
    int64_t n = loops < 9.0e18 && loops > -9.0e18 ? int64_t(loops) : (loops > 0.0 ? INT64_MAX : INT64_MIN);
    if (animation->pingPong)
        n /= 2;
    return n >= animation->loopCount;
}

void AnimationPlaybackInfo::stop() noexcept
{
    if (animation && !isFinished())
        stopTime = time;
    else
        animation = nullptr;
}

bool AnimationPlaybackQueueItem::advance(float dt) noexcept
{
    if (animation) {
        const AnimationInfo& clip = *animation;
        const float duration = clip.getDuration();
        previousTime = time;
        if (!clip.advanceTimerManually)
            time += dt * speed;
        // The cap holds a finished clip at its end: 3 loops of a 2 s ping-pong clip stop at 12 s.
        if (!clip.looping)
            time = std::min(time, duration);
        else if (clip.loopCount > 0)
            time = std::min(time, float(clip.loopCount) * duration * (clip.pingPong ? 2.0f : 1.0f));
        if (stopTime >= 0.0f) {
            // Moves the stop to the end of its pass: a 2 s clip stopped at 5 s ends at 5 - 1 + 2 =
            // 6 s. A stop at exactly 4 s also gives 6. A zero duration skips the modulo and ends
            // at once.
            const float end = duration == 0.0f ? 0.0f : stopTime - kj::positiveModulo(stopTime, duration) + duration;
            if (end <= time)
                animation = nullptr;
        }
    }
    // An item whose clip has ended keeps its weight.
    if (!animation)
        return weight >= 1.0f;
    if (animation->blendInFrameCount < 1) {
        weight = 1.0f;
        return true;
    }
    blendTime += dt * speed;
    // At 30 fps with 5 blend frames, a blendTime of 0.1 s gives 3 / 5 = 0.6.
    weight = std::min(float(animation->fps) * blendTime / float(animation->blendInFrameCount), 1.0f);
    return weight >= 1.0f;
}

bool AnimationPlaybackQueue::play(const AnimationInfo* clip, float speed, float startTime, float dt)
{
    // Replaying the front clip keeps its time, so startTime matters only for a new item or a
    // manually timed clip.
    if (items.isEmpty() || items[0].animation != clip) {
        float start = startTime;
        if (clip->continuous && items.count() > 1) {
            for (int32_t j = 1; j < items.count(); ++j) {
                if (items[j].animation == clip) {
                    start = items[j].time;
                    break;
                }
            }
        }
        AnimationPlaybackQueueItem item;
        item.animation = clip;
        item.previousTime = start;
        item.time = start;
        pushFront(item);
    }
    items[0].speed = speed;
    for (int32_t j = 0; j < items.count(); ++j) {
        AnimationPlaybackQueueItem& item = items[j];
        if (clip->advanceTimerManually && item.animation == clip)
            item.time = startTime;
        // Drops the older items but keeps this one, so items[0] still exists for the return below.
        if (item.advance(dt) && j + 1 < items.count()) {
            items.resize(j + 1);
            break;
        }
    }
    return items[0].isFinished();
}

void AnimationPlaybackQueue::pushFront(const AnimationPlaybackQueueItem& item)
{
    // Copied first because item may itself be an element of items, which the append and the shift
    // would disturb.
    AnimationPlaybackQueueItem front(item);
    items.append(AnimationPlaybackQueueItem());
    for (int32_t i = items.count() - 1; i > 0; --i)
        items[i] = std::move(items[i - 1]);
    items[0] = std::move(front);
}

void AnimationPlaybackQueue::applyToSkeleton(const StaticSkeleton& skeleton, DynamicSkeleton& target) const
{
    thread_local DynamicSkeleton scratch;
    int32_t oldest = items.count() - 1;
    while (oldest >= 0 && !items[oldest].animation)
        --oldest;
    if (oldest < 0)
        return;
    // The oldest live item is the base and its weight is not used, so a lone clip shows in full
    // even at weight 0.
    target.sample(skeleton, items[oldest]);
    for (int32_t i = oldest - 1; i >= 0; --i) {
        if (!items[i].animation)
            continue;
        scratch.sample(skeleton, items[i]);
        target.blend(scratch, items[i].weight);
    }
}

const AnimationPlaybackQueue& buildFallbackPlaybackQueue()
{
    // Declared before the queue that points at it, so it is built first and destroyed last.
    static const AnimationInfo clip;
    static const AnimationPlaybackQueue queue = [] {
        AnimationPlaybackQueue q;
        AnimationPlaybackQueueItem item;
        item.animation = &clip;
        q.items.append(item);
        return q;
    }();
    return queue;
}

KJ_REGISTER_CLASS(AnimationPlaybackInfo, kj::RTTINoParent);
KJ_REGISTER_CLASS(AnimationPlaybackQueueItem, kj::RTTINoParent);
KJ_REGISTER_CLASS(AnimationPlaybackQueue, kj::RTTINoParent);
