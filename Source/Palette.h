// The colours of the project's windows: the plug-in's and the listener's player share them.
#pragma once

#include <cstdint>

namespace palette
{
inline constexpr std::uint32_t background = 0xff1e1e23; // ARGB
inline constexpr std::uint32_t accent = 0xff4fd1c5;
} // namespace palette
