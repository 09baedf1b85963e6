#pragma once
// Entities that ride on another: placed on their parent's transform or on one bone of its posed
// skeleton at a fixed offset, parents before children, and removed with their chain once the
// parent is gone.
//
//   updateAttachments();                                  // each drawn frame and each tick
//   removeOrphanedAttachments(transaction, factory);      // in a committed transaction rule
//
// An attachment of a static parent (one with a StaticInstanceComponent and no wave animation)
// becomes static itself on its first placement and is not placed again. The passes run at most
// one more time than there are attachments: the members of a parent cycle are left unplaced
// and, when they go with no parent, removed as orphans. Main thread, on the shared views.
#include "game/SharedViews.h"

#include <cstdint>

class EntityFactory;
namespace kj {
class EntityTransaction;
}

void updateAttachments();
// Whether the attachment takes part in this run's placement: no static one, none without a
// parent, a static parent's only on the run that makes it static.
bool prepareAttachment(const shared::AttachmentViewType::Cursor& row);
// Moves one attachment onto its parent. With a placement map, false while the parent waits to
// be placed; without one (the animation rule's call before posing) it always places.
struct AttachmentPlacement;
bool placeAttachment(const shared::AttachmentViewType::Cursor& row, AttachmentPlacement* placement);
void removeOrphanedAttachments(kj::EntityTransaction& transaction, EntityFactory& factory);
