#include "game/SharedViews.h"

namespace shared {

HUDViewType HUDView;
LabelViewType LabelView;

} // namespace shared
