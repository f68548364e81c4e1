#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The one door between the processor's parameter tree and the state a host stores in its projects.
// Whatever comes in is read by a well-kept XML parser within fixed bounds, and only a tree with a
// finite value for every parameter reaches the framework; a refused block changes nothing.
namespace SavedState
{
// Far above what the plug-in writes (215 bytes, two levels, five elements, eight attributes), far
// below what could hurt a host: the framework's trees and names cost more than linear time in the
// number of elements and attributes.
inline constexpr int maxBytes = 1 << 20;
inline constexpr int maxDepth = 32;
inline constexpr int maxElements = 4096;
inline constexpr int maxAttributes = 4096;
inline constexpr int maxAttributesPerElement = 64;

// The tree to hand to the parameter tree's replaceState, or an invalid tree if the data is refused.
// Every parameter gets exactly the value the restore gives it; see the definition for the rules.
juce::ValueTree read (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters);

// Replaces the destination's content with the container holding the current state.
void write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);
} // namespace SavedState
