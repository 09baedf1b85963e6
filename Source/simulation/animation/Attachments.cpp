/*
 * Carries attached entities along with their parents and removes those whose parent is gone. Both
 * jobs first fill a table of done marks from the attachment view, then sweep that view repeatedly,
 * so that a parent is settled before whatever hangs from it. Placement combines the parent's bone
 * pose or transform with the attachment's offsets, then refreshes the attachment's own model
 * poses, which its children read in turn. Each job has its own static table, so a run must not be
 * started from inside itself.
 */
#include "simulation/animation/Attachments.h"

#include "data/AssetData.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/Hash.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "game/RegisteredView.h"
#include "game/factory/EntityFactory.h"
#include "worldgen/SpawnGround.h"

#include <cmath>

// Done marks by attachment entity id, emptied at the start of each run.
struct AttachmentPlacement {
    // True is settled and false is still waiting; an id with no entry isn't part of the run, as
    // with a parent that is an ordinary entity.
    kj::Hash<int32_t, bool> done;
};

namespace {

// Turns a bone's pose into the frame attached items are authored in.
const kj::Quaternion& boneCorrection()
{
    // Two quarter turns, built once on first use. The product depends on the order of its factors.
    static const kj::Quaternion correction = [] {
        kj::Quaternion aboutZ, aboutX;
        kj::Quaternion::fromAxisAngle(aboutZ, kj::Vector3<float>(0.0f, 0.0f, 1.0f), float(M_PI) * 0.5f);
        kj::Quaternion::fromAxisAngle(aboutX, kj::Vector3<float>(1.0f, 0.0f, 0.0f), float(M_PI) * 0.5f);
        return aboutZ * aboutX;
    }();
    return correction;
}

AttachmentPlacement& placementRun()
{
    static AttachmentPlacement placement;
    return placement;
}

AttachmentPlacement& removalRun()
{
    static AttachmentPlacement removal;
    return removal;
}

// Overwrites an existing entry, so an id has one mark however often it is set.
void mark(AttachmentPlacement& run, int32_t id, bool done)
{
    if (bool* existing = run.done.find(id))
        *existing = done;
    else
        run.done.insert(id, done);
}

// Returns false both for a waiting id and for an absent one; known tells them apart. Callers hold
// an attachment back only when its parent is known and not done.
bool isDone(const AttachmentPlacement& run, int32_t id, bool& known)
{
    const bool* mark = run.done.find(id);
    known = mark != nullptr;
    return mark && *mark;
}

// Passes of one call over every attachment until a pass in which none had to wait for its
// parent, at most one more than there are attachments (a cycle waits forever). The ids still
// waiting after the last pass.
template <class Call>
kj::Array<int32_t> runPasses(Call&& call)
{
    // Example: A hangs from B, B from an ordinary entity, and the view yields A first. Pass one
    // defers A and settles B, pass two settles A, within the limit of 3.
    const int32_t most = shared::attachmentView.count() + 1;
    for (int32_t pass = 0; pass < most; ++pass) {
        bool everyoneDone = true;
        // The call stands left of && so that it still runs for later rows once one has had to
        // wait. Settled rows are called again too, so the call must tolerate repeats.
        for (const shared::AttachmentViewType::Cursor& row : registeredView(shared::attachmentView))
            everyoneDone = call(row) && everyoneDone;
        if (everyoneDone)
            return {};
    }
    kj::Array<int32_t> waiting;
    for (const shared::AttachmentViewType::Cursor& row : registeredView(shared::attachmentView))
        if (!call(row))
            waiting.append(row.entity->m_id);
    return waiting;
}

// Whether the removal pass handled the attachment: false while its parent waits.
bool removeAttachmentIfOrphaned(kj::EntityTransaction& transaction, const shared::AttachmentViewType::Cursor& row,
                                EntityFactory& factory)
{
    AttachmentPlacement& run = removalRun();
    const int32_t id = row.entity->m_id, parent = row.attachment->parentEntityId;
    // With an empty table the order is ignored and only the parent's existence is tested.
    if (!run.done.isEmpty()) {
        bool known = false;
        if (!isDone(run, parent, known) && known)
            return false;
        if (isDone(run, id, known))
            return true;
        // Marked before the removal, so a later pass returns early and doesn't remove the same
        // entity twice.
        mark(run, id, true);
    }
    if (!factory.getSpawnEntityInfo(parent))
        factory.removeEntity(transaction, id);
    return true;
}

} // namespace

// Returns whether the attachment takes part in this placement run. State 0 is undecided and is
// settled once a parent is found: 1 for a static parent without wave animation, 2 otherwise. A
// missing parent leaves it at 0, to be tried again on the next run.
bool prepareAttachment(const shared::AttachmentViewType::Cursor& row)
{
    AttachmentComponent& attachment = *row.attachment;
    // A static attachment is placed only in the run that made it static, where the state 0 branch
    // returns true.
    if (attachment.staticInstanceState == 1)
        return false;
    const shared::TransformViewType::Cursor* parent = registeredView(shared::transformView).find(attachment.parentEntityId);
    if (!parent)
        return false;
    if (attachment.staticInstanceState == 0) {
        if (parent->staticInstance && !parent->waveAnimation) {
            attachment.staticInstanceState = 1;
            kj::AutoPtr<StaticInstanceComponent> statics(new StaticInstanceComponent);
            statics->isUpdated = false;
            statics->isDynamic = true;
            statics->cachedIsDirty = true;
            statics->cacheIndex = -1;
            kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
            transaction.addComponent(row.entity, kj::AutoPtr<kj::ComponentBase>(statics.detach()));
            transaction.commit();
        } else {
            attachment.staticInstanceState = 2;
        }
        return true;
    }
    // A static parent whose isDynamic is false keeps its attachment out; one with the flag set, as
    // given to attachments above, doesn't.
    return !(parent->staticInstance && !parent->staticInstance->isDynamic);
}

// Returns false only while the parent is itself waiting for placement. Without a table, or with an
// empty one, it places at once, and the caller must see to it that the parent's pose is current.
bool placeAttachment(const shared::AttachmentViewType::Cursor& row, AttachmentPlacement* placement)
{
    AttachmentComponent& attachment = *row.attachment;
    if (placement && !placement->done.isEmpty()) {
        bool known = false;
        if (!isDone(*placement, attachment.parentEntityId, known) && known)
            return false;
        // Placing twice in a run would copy the new position over previousPosition and lose the
        // motion between the two.
        if (isDone(*placement, row.entity->m_id, known))
            return true;
        if (known)
            mark(*placement, row.entity->m_id, true);
    }
    const shared::TransformViewType::Cursor* parent = registeredView(shared::transformView).find(attachment.parentEntityId);
    if (!parent)
        return true;

    const InstanceComponent* parentInstance = parent->instance;
    const AssetData* parentAsset = parentInstance ? parentInstance->asset.get() : nullptr;
    const StaticSkeleton* skeleton = parentAsset ? parentAsset->staticSkeleton.get() : nullptr;
    const bool onBone = parentInstance && parentInstance->isPoseUpdated && !attachment.boneName.isEmpty();
    // The name is searched once and the index kept. This waits for an updated pose, so until then
    // the parent's transform is used.
    if (onBone && attachment.boneIndex < 0) {
        attachment.boneIndex = -1;
        if (skeleton)
            for (int32_t b = 0; b < skeleton->boneNames.count(); ++b)
                if (skeleton->boneNames[b] == attachment.boneName) {
                    attachment.boneIndex = b;
                    break;
                }
        // A bone the skeleton lacks is not looked for again: the parent's transform serves.
        if (attachment.boneIndex < 0)
            attachment.boneName = kj::String();
    }

    if (TransformComponent* transform = row.transform) {
        const TransformComponent& parentTransform = *parent->transform;
        kj::Vector3<float> base = parentTransform.position;
        kj::Quaternion turn = parentTransform.orientation;
        const kj::Array<BonePose>* bones = parentInstance ? &parentInstance->dynamicSkeleton.modelPoses : nullptr;
        if (onBone && bones && attachment.boneIndex >= 0 && attachment.boneIndex < bones->count()) {
            // Bone poses already include the parent's position and orientation, so they replace
            // base and turn instead of adding to them.
            const BonePose& bone = (*bones)[attachment.boneIndex];
            kj::Quaternion r = bone.rotation;
            if (attachment.worldUpWeight > 0.0f)
                r = alignOrientationToNormal(r, kj::Vector3<float>(0.0f, 0.0f, -1.0f), attachment.worldUpWeight, 180.0f);
            turn = boneCorrection() * r;
            base = bone.translation;
        }
        // The offset is scaled by the parent, then turned. With an unturned parent at (10, 0, 0),
        // scale 2 and offset (1, 0, 0), the result is (12, 0, 0). In the orientation product the
        // local offset stays on the left, as the correction does above.
        const kj::Vector3<float> position = base + kj::rotate(turn, attachment.positionOffset * parentTransform.scale);
        const kj::Quaternion orientation = (attachment.orientationOffset * turn).normalized();
        // When the flag is false, this call turns the item but leaves its position alone; the flag
        // is set at the end, so the next call moves it as well.
        if (attachment.isPositionAttached) {
            transform->previousPosition = transform->position;
            transform->position = position;
        }
        transform->previousOrientation = transform->orientation;
        transform->orientation = orientation;
        // Must follow the parent's placement and precede the children's, since they read these
        // poses as their base.
        if (InstanceComponent* instance = row.instance)
            if (const AssetData* asset = instance->asset.get(); asset && asset->staticSkeleton)
                instance->dynamicSkeleton.computeModelPoses(position, orientation, transform->scale,
                                                            *asset->staticSkeleton, true);
    }
    // Takes the larger value, so 0.8 on the parent lifts 0.3 to 0.8, and parent-first order passes
    // it down a chain.
    if (row.hide && parent->hide)
        row.hide->hideValue = std::max(parent->hide->hideValue, row.hide->hideValue);
    attachment.isPositionAttached = true;
    return true;
}

// Every attachment is marked before any is placed; otherwise a child could find its parent unknown
// and use its old pose. Those not taking part start as done, so their children don't wait. Members
// of a parent cycle stay unplaced.
void updateAttachments()
{
    AttachmentPlacement& run = placementRun();
    run.done.clear();
    bool any = false;
    for (const shared::AttachmentViewType::Cursor& row : registeredView(shared::attachmentView)) {
        const bool takesPart = prepareAttachment(row);
        mark(run, row.entity->m_id, !takesPart);
        any = any || takesPart;
    }
    if (any)
        runPasses([&run](const shared::AttachmentViewType::Cursor& row) { return placeAttachment(row, &run); });
}

// Attachments without removeIfNoParent start as done and hold nobody back. Removals go into the
// caller's transaction, which isn't committed here.
void removeOrphanedAttachments(kj::EntityTransaction& transaction, EntityFactory& factory)
{
    AttachmentPlacement& run = removalRun();
    run.done.clear();
    bool any = false;
    for (const shared::AttachmentViewType::Cursor& row : registeredView(shared::attachmentView)) {
        mark(run, row.entity->m_id, !row.attachment->removeIfNoParent);
        any = any || row.attachment->removeIfNoParent;
    }
    if (!any)
        return;
    const kj::Array<int32_t> waiting = runPasses([&](const shared::AttachmentViewType::Cursor& row) {
        return removeAttachmentIfOrphaned(transaction, row, factory);
    });
    // A cycle of parents never finds its root: its members go as orphans.
    for (int32_t id : waiting) {
        print_message("Attachment %d is in a cycle of parents; removed as an orphan.\n", id);
        factory.removeEntity(transaction, id);
    }
}
