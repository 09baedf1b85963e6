#include "simulation/OrphanedAttachments.h"

#include "data/components/AttachmentComponents.h"
#include "engine/core/Hash.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"

#include <cstdint>

void removeOrphanedAttachments(kj::EntityTransaction& transaction, EntityFactory& factory)
{
    shared::AttachmentViewType& view = shared::attachmentView;
    if (view.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&view);
    // Per attachment: whether it is settled (kept from the start, or looked at this run).
    kj::Hash<int32_t, bool> done;
    bool isAnyRemovable = false;
    for (const shared::AttachmentViewCursor& row : view) {
        const bool removable = row.attachment->removeIfNoParent;
        done.insert(row.entity->m_id, !removable);
        isAnyRemovable = isAnyRemovable || removable;
    }
    if (!isAnyRemovable)
        return;
    for (;;) {
        bool isWaiting = false;
        bool isSettled = false;
        for (const shared::AttachmentViewCursor& row : view) {
            const int32_t id = row.entity->m_id;
            bool* own = done.find(id);
            if (!own || *own)
                continue;
            // A parent that is an attachment of its own is looked at first.
            const int32_t parent = row.attachment->parentEntityId;
            const bool* parentDone = done.find(parent);
            if (parentDone && !*parentDone) {
                isWaiting = true;
                continue;
            }
            *own = true;
            isSettled = true;
            if (!factory.getSpawnEntityInfo(parent))
                factory.removeEntity(transaction, id);
        }
        // Attachments that wait on each other in a ring have parents that exist: they stay.
        if (!isWaiting || !isSettled)
            return;
    }
}
