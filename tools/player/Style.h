// The window's colours: the plug-in's dark background and accent, and the picture's light card.
#pragma once

#include "../../Source/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace player::style
{
inline const juce::Colour background { palette::background };
inline const juce::Colour accent { palette::accent };
inline const juce::Colour panel { 0xff2a2a31 };
inline const juce::Colour raised { 0xff34343d };
inline const juce::Colour text { 0xffeeeeF2 };
inline const juce::Colour faintText { 0xff9a9aa6 };
inline const juce::Colour card { 0xfffcfcfa }; // the picture's own background
inline const juce::Colour ink { 0xff30343b }; // the picture's text
inline const juce::Colour cursor { 0xff0f8f84 }; // the accent, dark enough to show on the card
inline const juce::Colour warning { 0xffe0a040 };
} // namespace player::style
