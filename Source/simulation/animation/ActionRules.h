#pragma once
// Fills the world tick's slots of the action side: the actions (after the items' in-use flags are
// cleared), the weapon trails' effects and the random overlays with the removal of finished
// playbacks; and hands the animation rules the action starts, stops and trail samples. quests
// holds the flags of the ending; it outlives the rules.
class QuestStorage;
class TickRules;

void installActionRules(TickRules& rules, const QuestStorage& quests);
