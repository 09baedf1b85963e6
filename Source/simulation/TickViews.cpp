/*
 * Defines the accessor behind each view that the tick walks. A single macro gives them all the
 * same body, so the views differ only in their type and name.
 */
#include "simulation/TickViews.h"

namespace tick {

// The static is built when control first passes through the accessor, not at program start, and
// the language builds it once even if two threads arrive together. Later calls return a reference
// to that same object.
#define TICK_VIEW(Type, name)                                                                                          \
    Type& name()                                                                                                       \
    {                                                                                                                  \
        static Type view;                                                                                              \
        return view;                                                                                                   \
    }

TICK_VIEW(FarTextViewType, farTextView)
TICK_VIEW(TransitionViewType, transitionView)
TICK_VIEW(RemoveSimpleParticleViewType, removeSimpleParticleView)
TICK_VIEW(DartingViewType, dartingView)
TICK_VIEW(TreasureLocatorViewType, treasureLocatorView)
TICK_VIEW(GrowthViewType, growthView)
TICK_VIEW(DefendedViewType, defendedView)
TICK_VIEW(SwarmTargetViewType, swarmTargetView)
TICK_VIEW(SwarmViewType, swarmView)
TICK_VIEW(CriticalHitViewType, criticalHitView)
TICK_VIEW(EldestKingViewType, eldestKingView)
TICK_VIEW(SleepViewType, sleepView)
TICK_VIEW(ActionViewType, actionView)
TICK_VIEW(ArmorItemViewType, armorItemView)

#undef TICK_VIEW

} // namespace tick
