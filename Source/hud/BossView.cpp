// The boss view and the bosses' visibility.
#include "hud/BossView.h"

#include <cmath>

BossViewType bossView;

void updateBossVisibility(const kj::Vector3<float>& position)
{
    for (const BossViewCursor& row : bossView) {
        const kj::Vector3<float>& at = row.transform->position;
        const float dx = position.x - at.x, dy = position.y - at.y;
        // The limit itself counts as visible: offsets of 3 and 4 give 5, shown at a limit of 5.
        row.boss->isVisible = std::sqrt(dx * dx + dy * dy) <= row.boss->maxDistanceToShowHUD;
    }
}

const BossViewCursor* findShownBoss()
{
    // The first visible row decides alone; with its name hidden, later visible bosses are not
    // considered.
    for (const BossViewCursor& row : bossView)
        if (row.boss->isVisible)
            return row.boss->isNameDisplayed ? &row : nullptr;
    return nullptr;
}
