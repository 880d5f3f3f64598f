#pragma once

#include <cstddef>
#include <string>

/// The 64 symbols of the short random ids.
inline constexpr char kNanoidAlphabet[] =
    "_-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

/// A random id of `length` symbols from the kernel's random source
/// (getrandom); each byte's low six bits pick a symbol, so every symbol is
/// equally likely.
std::string nanoid(std::size_t length);
