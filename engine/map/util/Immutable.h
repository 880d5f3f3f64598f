#pragma once

#include <memory>

namespace map {

/// A shared object that is never changed once published: a change builds a new one and
/// replaces the pointer, so whoever holds the old one keeps an unchanged snapshot.
template <class T>
using Immutable = std::shared_ptr<const T>;

}  // namespace map
