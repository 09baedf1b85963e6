/*
 * Registers the dialogue, far text and quest records for reflection, defines their special member
 * functions, and holds the one lookup that switches a character's far text set. A registration
 * lists members by hand, so a member added to a class must be added to its list here as well. The
 * lookup works on three pieces of state that must change together: the component's set index, its
 * timer and the chosen set's own line index.
 */
#include "data/components/DialogueComponents.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// Flattened: most of its lists are empty, and each is then let go, or copied, without a call.
[[gnu::flatten]] DialogueNpcGreetingInfo::~DialogueNpcGreetingInfo() = default;
// The class declares its copy constructor and destructor, so it gets no implicit move: a greeting
// that is moved is copied, lists included.
[[gnu::flatten]] DialogueNpcGreetingInfo::DialogueNpcGreetingInfo(const DialogueNpcGreetingInfo& other) = default;
KJ_REGISTER_CLASS(DialogueNpcGreetingInfo, kj::RTTINoParent,
                  KJ_FIELD(text),
                  KJ_FIELD(requiredAllFlagsOnShow),
                  KJ_FIELD(requiredAnyFlagOnShow),
                  KJ_FIELD(forbiddenAllFlagsOnShow),
                  KJ_FIELD(forbiddenAnyFlagOnShow),
                  KJ_FIELD(requiredAllEquippedItemsOnShow),
                  KJ_FIELD(requiredAnyEquippedItemOnShow),
                  KJ_FIELD(forbiddenAllEquippedItemsOnShow),
                  KJ_FIELD(forbiddenAnyEquippedItemOnShow),
                  KJ_FIELD(isPlayerRidingWolfRequired),
                  KJ_FIELD(isClueGreetingInjectedHere));

// Like the copy constructor above, defaulted here and not in the class, so the code releasing the
// many lists is defined once.
FarTextSet::~FarTextSet() = default;
KJ_REGISTER_CLASS(FarTextSet, kj::RTTINoParent,
                  KJ_FIELD(requiredVisitAreas),
                  KJ_FIELD(requiredAllFlags),
                  KJ_FIELD(requiredAnyFlag),
                  KJ_FIELD(forbiddenAllFlags),
                  KJ_FIELD(forbiddenAnyFlag),
                  KJ_FIELD(isPlayerFocusRequired),
                  KJ_FIELD(farTextSetId),
                  KJ_FIELD(farTexts),
                  KJ_FIELD(linkedUniqueIdentifiers),
                  KJ_FIELD(farTextChangeDelay),
                  KJ_FIELD(isFarTextCycling),
                  KJ_FIELD(isFarTextAllowedOnlyInFocus),
                  KJ_FIELD(isOnlyVisibleFarTextChanged),
                  KJ_FIELD(nextFarTextIndex));

// Progress such as currentChoice and farTextChangeTimer is registered beside the authored lists.
KJ_REGISTER_COMPONENT(DialogueComponent,
                      KJ_FIELD(requiredAllEquippedItemsToEnable),
                      KJ_FIELD(forbiddenAnyEquippedItemsToEnable),
                      KJ_FIELD(choices),
                      KJ_FIELD(currentChoice),
                      KJ_FIELD(parentChoice),
                      KJ_FIELD(currentDialogueChoiceId),
                      KJ_FIELD(currentNpcTextIndex),
                      KJ_FIELD(npcGreetings),
                      KJ_FIELD(interactionText),
                      KJ_FIELD(currentFarTextSetIndex),
                      KJ_FIELD(farTextSets),
                      KJ_FIELD(farTextChangeTimer),
                      KJ_FIELD(isFarTextEnabled),
                      KJ_FIELD(isFarTextAllowedInAggro),
                      KJ_FIELD(isTogglableByPlayer),
                      KJ_FIELD(isMasterDialogue),
                      KJ_FIELD(isSyncedToMasterDialogue),
                      KJ_FIELD(isInited));

QuestAddFlagsOnVisitAreas::~QuestAddFlagsOnVisitAreas() = default;
KJ_REGISTER_CLASS(QuestAddFlagsOnVisitAreas, kj::RTTINoParent, KJ_FIELD(requiredVisitArea), KJ_FIELD(addFlags));

// Four is a starting size for each set and not a limit.
QuestComponent::QuestComponent()
{
    currentAreas.rehash(4);
    visitedAreas.rehash(4);
}

KJ_REGISTER_COMPONENT(QuestComponent, KJ_FIELD(currentAreas), KJ_FIELD(visitedAreas), KJ_FIELD(addFlagsOnVisitAreas));

// Scans the sets in list order. With ids a, b, b and set 1 current, asking for b picks set 2, and
// asking again picks set 1.
void DialogueComponent::selectFarTextSet(const kj::String& name)
{
    for (int32_t i = 0; i < farTextSets.count(); ++i) {
        // Skipping the current set keeps a repeated request from restarting its lines. At index -1
        // no set is skipped.
        if (i == currentFarTextSetIndex || farTextSets[i].farTextSetId != name)
            continue;
        currentFarTextSetIndex = i;
        // Otherwise time left over from the previous set would hold back the first line.
        farTextChangeTimer = 0.0f;
        // Each set keeps its own position, so one shown before would resume midway. The set being
        // left keeps its index.
        farTextSets[i].nextFarTextIndex = 0;
        return;
    }
}
