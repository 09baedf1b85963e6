#pragma once
// A shared or rule-local view, registered with the entity database again when a clear or shutdown
// of the database has forgotten it.
#include "engine/entity/EntityDatabase.h"

template <class View>
View& registeredView(View& view)
{
    if (view.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&view);
    return view;
}

// A rule's own view of type View, made on first use and registered again when forgotten.
template <class View>
View& localView()
{
    static View view;
    return registeredView(view);
}
