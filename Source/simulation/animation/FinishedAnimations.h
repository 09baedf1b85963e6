#pragma once
// The random overlays of living characters (blinking, drunk eyes, the eyes that close for good at
// the ending) started at random intervals, and the finished part-body playbacks dropped. Culled or
// hidden characters are passed over until they are seen again.
class QuestStorage;

void removeFinishedAnimations(const QuestStorage& quests);
