/*
 * Runs the changing remarks in entity labels in two passes over the same view. The first stores a
 * set index in each dialogue component; the second reads that index, counts the component's timer
 * down and, once it runs out, expands the next text's markup and writes it to the label. The
 * index, the timer and each set's next text position live in the component, so a tick resumes
 * where the last one stopped. Without quest storage neither pass runs.
 */
#include "simulation/interaction/FarTexts.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "game/EntityLabels.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/ItemRules.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view kDelayOpen = "<DELAY>";
constexpr std::string_view kDelayClose = "</DELAY>";
constexpr std::string_view kItemOpen = "<SINGLE_ITEM_ON_AREA>";
constexpr std::string_view kItemClose = "</SINGLE_ITEM_ON_AREA>";

// The next pair of tags at or after from: the opening one and the first closing one after it.
bool findTagPair(const std::string& text, std::size_t from, std::string_view open, std::string_view close,
                 std::size_t& openAt, std::size_t& closeAt)
{
    openAt = text.find(open, from);
    if (openAt == std::string::npos)
        return false;
    // The search starts behind the opening tag, so a closing tag standing earlier in the text is
    // passed over.
    closeAt = text.find(close, openAt + open.size());
    return closeAt != std::string::npos;
}

bool isAggroed(const AIControlComponent* ai)
{
    if (!ai)
        return false;
    for (const AggroListItem& item : ai->s.aggroList)
        if (item.isAggroedAt || item.threateningTimer > 0.0f)
            return true;
    return false;
}

bool doLinkedEntitiesExist(const kj::Array<kj::String>& identifiers)
{
    // An empty list passes, so a set without links is not held up here; one missing name fails the
    // whole list.
    for (const kj::String& identifier : identifiers) {
        bool found = false;
        for (const shared::NameViewType::Cursor& row : registeredView(shared::nameView))
            if (row.name->uniqueIdentifier == identifier) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

bool isAreaConditionMet(const FarTextSet& set, const QuestComponent* quest)
{
    const kj::Array<kj::String>& areas = set.requiredVisitAreas;
    // The number of areas changes the test: a single area must be one of the current ones, while
    // two or more must all have been visited, wherever the entity is now. An entity without a
    // quest component passes.
    if (areas.isEmpty() || !quest)
        return true;
    if (areas.count() == 1)
        return quest->currentAreas.contains(areas[0]);
    for (const kj::String& area : areas)
        if (!quest->visitedAreas.contains(area))
            return false;
    return true;
}

void chooseFarTextSet(const tick::FarTextViewType::Cursor& row, int32_t focusedEntity, const kj::Set<kj::String>& flags)
{
    DialogueComponent& dialogue = *row.dialogue;
    // Walking backwards makes the last matching set win. When none matches, the index keeps its
    // value, so a set chosen by id stays in force until a set without an id applies.
    for (int32_t i = dialogue.farTextSets.count() - 1; i >= 0; --i) {
        const FarTextSet& set = dialogue.farTextSets[i];
        if (!set.farTextSetId.isEmpty() || (set.isPlayerFocusRequired && focusedEntity != row.entity->m_id))
            continue;
        if (!areFlagConditionsMet(set.requiredAllFlags, set.requiredAnyFlag, set.forbiddenAnyFlag,
                                  set.forbiddenAllFlags, flags) ||
            !isAreaConditionMet(set, row.quest))
            continue;
        dialogue.currentFarTextSetIndex = i;
        if (set.isPlayerFocusRequired)
            dialogue.farTextChangeTimer = 0.0f;
        return;
    }
}

// The display name of the first item lying on the area the inventory reaches.
bool findSingleItemName(const InventoryComponent* inventory, const WorldBubble::Impl& world, kj::String& name)
{
    if (!inventory || inventory->accessLevitatingItemsOnArea.isEmpty())
        return false;
    for (const shared::ItemViewType::Cursor& item : registeredView(shared::itemView))
        if (item.item->levitatingOnArea == inventory->accessLevitatingItemsOnArea) {
            const kj::String& shown = item.name ? item.name->name : item.entity->m_name;
            name = getItemDisplayName(shown, item.entity->m_name, world.dissolvedTemplateNames);
            return true;
        }
    return false;
}

void showFarText(const tick::FarTextViewType::Cursor& row, int32_t focusedEntity, float dt, bool hasActiveCaption,
                 const WorldBubble::Impl& world)
{
    DialogueComponent& dialogue = *row.dialogue;
    const int32_t index = dialogue.currentFarTextSetIndex;
    if (!dialogue.isFarTextEnabled || index < 0 || index >= dialogue.farTextSets.count())
        return;
    FarTextSet& set = dialogue.farTextSets[index];
    if (set.farTexts.isEmpty())
        return;
    const int32_t id = row.entity->m_id;
    const bool isLinked = !set.linkedUniqueIdentifiers.isEmpty();
    // Aggro clears the label but leaves the timer and the text position alone, so the remarks
    // later go on from where they stopped. Sets with linked entities are exempt here and in the
    // focus test below.
    if (!dialogue.isFarTextAllowedInAggro && !isLinked && isAggroed(row.aiControl)) {
        clearEntityLabel(id, true);
        return;
    }
    if (set.isFarTextAllowedOnlyInFocus && !isLinked && focusedEntity != id) {
        // With no delay left over, the next text is due as soon as the player focuses the entity.
        dialogue.farTextChangeTimer = 0.0f;
        clearEntityLabel(id, true);
        return;
    }
    // Only a running delay is frozen: with 1.2 seconds left and a linked entity gone, the timer
    // stays at 1.2, whereas a timer already at zero still passes the test below.
    bool advances = doLinkedEntitiesExist(set.linkedUniqueIdentifiers);
    if (advances && set.isOnlyVisibleFarTextChanged && !isLinked) {
        const bool isOutOfView = row.instance && (row.instance->isCulled || row.instance->isHidden);
        const bool isLabelBusy = !row.label->text.text.isEmpty() && row.label->state != LabelState::Visible;
        advances = !isOutOfView && !isLabelBusy && !hasActiveCaption;
    }
    if (advances)
        dialogue.farTextChangeTimer -= dt;
    if (!(dialogue.farTextChangeTimer <= 0.0f))
        return;
    // Drops the overshoot, so the next delay is counted in full: a timer at 0.01 with a dt of 0.03
    // reaches -0.02 and is set back to 0. A finished set that does not cycle returns just below
    // and leaves the label as it is.
    dialogue.farTextChangeTimer = 0.0f;
    if (set.nextFarTextIndex >= set.farTexts.count()) {
        if (!set.isFarTextCycling)
            return;
        set.nextFarTextIndex = 0;
    }
    // A stored index below zero starts the set again.
    if (set.nextFarTextIndex < 0)
        set.nextFarTextIndex = 0;
    kj::String itemName;
    const bool hasItem = findSingleItemName(row.inventory, world, itemName);
    const FarTextMarkup shown =
        expandFarTextMarkup(set.farTexts[set.nextFarTextIndex], set.farTextChangeDelay, hasItem ? &itemName : nullptr);
    if (!shown.text.isEmpty())
        setEntityLabel(*row.label, shown.text, true);
    else
        clearEntityLabel(id, true);
    set.nextFarTextIndex += 1;
    dialogue.farTextChangeTimer = shown.delay;
}

} // namespace

FarTextMarkup expandFarTextMarkup(const kj::String& source, float defaultDelay, const kj::String* itemName)
{
    std::string text(source.cStr(), std::size_t(source.length()));
    FarTextMarkup result;
    result.delay = defaultDelay;
    std::size_t open = 0, close = 0;
    // Each round cuts one pair out, so starting again at 0 must come to an end. With several
    // delays the last one decides: 1 followed by 3 gives 3.
    while (findTagPair(text, 0, kDelayOpen, kDelayClose, open, close)) {
        const std::size_t start = open + kDelayOpen.size();
        const double value = std::atof(text.substr(start, close - start).c_str());
        // Tested as a float because 1e50 is finite as a double but not in the stored type. Text
        // without a number, such as "soon", reads as 0, which makes the following text due on the
        // next tick.
        result.delay = std::isfinite(float(value)) ? float(value) : defaultDelay;
        text = text.substr(0, open) + text.substr(close + kDelayClose.size());
    }
    std::size_t from = 0;
    while (findTagPair(text, from, kItemOpen, kItemClose, open, close)) {
        if (itemName) {
            const std::string name(itemName->cStr(), std::size_t(itemName->length()));
            text = text.substr(0, open) + name + text.substr(close + kItemClose.size());
            // Going on behind the inserted name keeps tags inside a name from being expanded.
            from = open + name.size();
        } else {
            text = text.substr(0, open) + text.substr(open + kItemOpen.size(), close - open - kItemOpen.size()) +
                   text.substr(close + kItemClose.size());
            from = open;
        }
    }
    result.text = kj::String(text.c_str());
    return result;
}

void updateFarTexts(WorldBubble::Impl& world, float dt)
{
    if (!world.questStorage)
        return;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    const int32_t focusedEntity =
        !players.isEmpty() && players[0].interaction ? players[0].interaction->focusedEntity : -1;
    tick::FarTextViewType& view = registeredView(tick::farTextView());
    for (const tick::FarTextViewType::Cursor& row : view)
        chooseFarTextSet(row, focusedEntity, world.questStorage->questFlags);
    const bool hasActiveCaption = world.hooks.fade().hasActiveCaption;
    for (const tick::FarTextViewType::Cursor& row : view)
        showFarText(row, focusedEntity, dt, hasActiveCaption, world);
}
