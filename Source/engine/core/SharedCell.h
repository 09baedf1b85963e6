#pragma once
// kj::SharedCell<T>: a shared pointer to a heap copy of another shared pointer. Every holder of
// the cell sees the one inner pointer, so assigning a new object to it replaces the object for
// all of them at once:
//
//   kj::SharedCell<UniformBuffer> cell = kj::makeSharedCell(buffer);   // buffer's count + 1
//   kj::SharedCell<UniformBuffer> other = cell;                         // the same inner pointer
//   *cell = rebuilt;                                                    // other sees rebuilt too
//
// The last holder's release releases the inner pointer and frees the cell.
#include "engine/core/SharedPtr.h"

namespace kj {

template <class T>
using SharedCell = SharedPtr<SharedPtr<T>>;

// A new cell (count 1) holding a copy of object.
template <class T>
SharedCell<T> makeSharedCell(const SharedPtr<T>& object)
{
    return makeShared<SharedPtr<T>>(object);
}

} // namespace kj
