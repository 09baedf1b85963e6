#pragma once
// The game's shared entity views: global views over component combinations that several game
// rules read. Each registers with the entity database when the program starts; a reader walks its
// rows or finds an entity's row by id (engine/entity/EntityView.h).
//
//   if (!shared::HUDView.isEmpty())
//       HUDComponent* hud = shared::HUDView[0].hud;
//
// So far the views the entity labels use.
#include "data/components/DialogueComponents.h"
#include "data/components/HudComponents.h"
#include "data/components/InteractionComponent.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityView.h"

namespace shared {

// The entities with a HUDComponent; the game keeps one, the first row's.
struct HUDViewCursor {
    HUDComponent* hud;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { hud = kj::requiredComponent<HUDComponent>(e); }
};

class HUDViewType : public kj::EntityCursorView<HUDViewCursor> {
public:
    using Cursor = HUDViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<HUDComponent>(); }
    HUDViewType() : EntityCursorView(makeFilter()) {}
};

// The entities with a label and a transform, with their dialogue and interaction when they have
// them (null otherwise).
struct LabelViewCursor {
    LabelComponent* label;
    TransformComponent* transform;
    DialogueComponent* dialogue;
    InteractionComponent* interaction;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        label = kj::requiredComponent<LabelComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        dialogue = kj::optionalComponent<DialogueComponent>(e);
        interaction = kj::optionalComponent<InteractionComponent>(e);
    }
};

class LabelViewType : public kj::EntityCursorView<LabelViewCursor> {
public:
    using Cursor = LabelViewCursor;
    static kj::EntityFilter makeFilter() { return kj::EntityFilter().require<LabelComponent, TransformComponent>(); }
    LabelViewType() : EntityCursorView(makeFilter()) {}
};

extern HUDViewType HUDView;
extern LabelViewType LabelView;

} // namespace shared
