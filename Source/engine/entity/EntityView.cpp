/*
 * Defines out of line the view destructor and the templates' log call.
 */
#include "engine/entity/EntityView.h"

#include "engine/io/Log.h"

namespace kj {

EntityView::~EntityView() = default;

namespace detail {

void logEntityNotFound()
{
    print_message("Entity not found");
}

} // namespace detail

} // namespace kj
