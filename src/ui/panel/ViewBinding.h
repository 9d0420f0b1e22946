#pragma once

#include <functional>
#include <utility>

namespace velmora {

// A two-way binding to a value a view shows and edits but does not own
// (a source's gain in the engine, an output volume, a source's effects).
template <class T> struct ViewBinding {
    std::function<T()> get;
    std::function<void(T)> set;

    T value() const { return get(); }
    void setValue(T value) const { set(std::move(value)); }
};

} // namespace velmora
