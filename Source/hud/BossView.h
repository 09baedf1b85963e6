#pragma once
// The bosses whose bar the HUD may show: every entity with a boss, a transform and a name, with
// its health and stamina when it has them. HUD::update keeps each boss's isVisible; the boss bar
// shows the first visible one.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityView.h"

struct BossViewCursor {
    BossComponent* boss;
    TransformComponent* transform;
    NameComponent* name;
    HealthComponent* health;
    StaminaComponent* stamina;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        boss = kj::requiredComponent<BossComponent>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
        name = kj::requiredComponent<NameComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        stamina = kj::optionalComponent<StaminaComponent>(e);
    }
    using Fields = kj::CursorFields<BossComponent, TransformComponent, NameComponent, HealthComponent, StaminaComponent>;
};

class BossViewType : public kj::EntityCursorView<BossViewCursor> {
public:
    using Cursor = BossViewCursor;
    static kj::EntityFilter makeFilter()
    {
        return kj::EntityFilter().require<BossComponent, TransformComponent, NameComponent>();
    }
    BossViewType() : EntityCursorView(makeFilter()) {}
};

// Built and registered before main.
extern BossViewType bossView;

// Every boss's isVisible: whether it stands within its maxDistanceToShowHUD of position on the
// ground plane (x and y).
void updateBossVisibility(const kj::Vector3<float>& position);

// The boss whose bar is shown: the first visible one of the view, or null when there is none or
// that one does not display its name.
const BossViewCursor* findShownBoss();
