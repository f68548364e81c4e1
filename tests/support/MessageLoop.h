#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// The framework's own step of its message loop: plug-in builds permit no modal loops, so tests
// drive the loop by hand with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// Runs every message posted so far, and those they post in turn, on this (the message) thread.
inline void deliverPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {}
}
