/*
 * Registers the swaying, hopping and skeletal animation components with reflection, and replaces
 * the archive read of AnimationComponent. That read differs because nextPrimaryAnimation is a raw
 * pointer: normally it points into the shared clip tables, but reading makes a new object that
 * needs an owner. The read therefore remembers the pointer, reads the fields, and hands a changed
 * pointer to loadedNextPrimaryAnimation.
 */
#include "data/components/AnimationComponents.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

namespace {

// Keeps a newly read clip in loadedNextPrimaryAnimation (releasing the one read before); a
// pointer that reading left alone still points where it did.
void keepReadClip(AnimationComponent& animation, const AnimationInfo* before)
{
    // Only the addresses are compared, and the old clip is not accessed through the pointer.
    // Equality means that the field was not reached, or was left alone, so ownership must not
    // change: the pointer may belong to a clip table.
    if (animation.nextPrimaryAnimation == before)
        return;
    // The clip is destroyed through its reflected type's destroy operation, to match an object
    // that reflection created.
    if (animation.nextPrimaryAnimation)
        animation.loadedNextPrimaryAnimation.adopt(animation.nextPrimaryAnimation,
                                                   kj::typeOf<AnimationInfo>()->ops.destroy,
                                                   animation.nextPrimaryAnimation);
    else
        animation.loadedNextPrimaryAnimation.release();
}

} // namespace

KJ_REGISTER_COMPONENT(WaveAnimationComponent,
                      KJ_FIELD(displaceValue),
                      KJ_FIELD(timer),
                      KJ_FIELD(frequency),
                      KJ_FIELD(amplitude),
                      KJ_FIELD(maxWave),
                      KJ_FIELD(stiffness),
                      KJ_FIELD(waveValue),
                      KJ_FIELD(bendValue),
                      KJ_FIELD(maxBend),
                      KJ_FIELD(bendAxis),
                      KJ_FIELD(maxDisplace));
// hopOffset is left out, so reading an archive does not restore it.
KJ_REGISTER_COMPONENT(HoppingAnimationComponent,
                      KJ_FIELD(timer),
                      KJ_FIELD(duration),
                      KJ_FIELD(angularRangeFront),
                      KJ_FIELD(angularRangeUp),
                      KJ_FIELD(angularAbruptness),
                      KJ_FIELD(movementAbruptness));
KJ_REGISTER_COMPONENT(AnimationComponent,
                      KJ_FIELD(animations),
                      KJ_FIELD(animationOverrides),
                      KJ_FIELD(animationsActivatedByFlags),
                      KJ_FIELD(animationIndices),
                      KJ_FIELD(fallDelay),
                      KJ_FIELD(primaryAnimationPlaybackQueue),
                      KJ_FIELD(randomPlayback),
                      KJ_FIELD(secondaryPlaybacks),
                      KJ_FIELD(randomPlaybackDelayTimer),
                      KJ_FIELD(nextPrimaryAnimation),
                      KJ_FIELD(nextPrimaryAnimationSpeed),
                      KJ_FIELD(nextPrimaryAnimationStartTime),
                      KJ_FIELD(isAnimationAllowedToPlayback),
                      KJ_FIELD(isRiding),
                      KJ_FIELD(rideAnimationName),
                      KJ_FIELD(isSignatureAnimationEnabled),
                      KJ_FIELD(isFloatingInAirRequested),
                      KJ_FIELD(levitationAmount),
                      KJ_FIELD(isInited));

// The header declares this specialization, so code that includes it uses this version instead of
// instantiating the generic one.
template <>
void kj::readEntry<AnimationComponent>(kj::BinaryInArchiver& reader, void* object)
{
    const RTTITypeClass* type = typeOf<AnimationComponent>();
    // The parent part is read first, at its own offset within the object. It stays outside the try
    // block because no field of this class has been read yet.
    type->parent->hooks.readEntry(reader, static_cast<char*>(object) + type->parentOffset);
    auto& animation = *static_cast<AnimationComponent*>(object);
    const AnimationInfo* before = animation.nextPrimaryAnimation;
    // A read pointer is a new object or null: owned from here on, also when a later field fails.
    try {
        for (const RTTIField& field : *fieldsOf<AnimationComponent>())
            field.read(reader, object, field, false);
    } catch (...) {
        // A field after nextPrimaryAnimation can fail when the new clip already exists. Without
        // this call nothing would own that clip.
        keepReadClip(animation, before);
        throw;
    }
    keepReadClip(animation, before);
}
