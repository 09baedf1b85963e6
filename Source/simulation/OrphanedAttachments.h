#pragma once
// The attached entities whose parent is gone: an attachment with removeIfNoParent goes once the
// entity factory has no spawn description for its parent (none, or its removal pending). The
// chain goes in one run, parents before children, as a removal makes the parent's children
// orphans at once.
//
//   removeOrphanedAttachments(transaction, factory);
//   transaction.commit();
namespace kj {
class EntityTransaction;
}
class EntityFactory;

void removeOrphanedAttachments(kj::EntityTransaction& transaction, EntityFactory& factory);
