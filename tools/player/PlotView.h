// The session's picture as --plot draws it, scaled to the component and drawn by the framework at
// the screen's own pixel density, with the play position over it; clicking or dragging on it seeks.
// The picture is drawn once per size into an image, and only the strip the position moves across
// is painted again.
#pragma once

#include "player/SessionSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace player
{
class PlotView final : public juce::Component
{
public:
    PlotView();

    void show (const OpenedSession*);
    // Seconds into the session; NaN hides the position.
    void setPosition (double seconds);

    // While dragging, `done` is false; on release, true.
    std::function<void (double seconds, bool done)> onSeek;

    // The component's x for a time in the session, and back: the tests click through the same mapping.
    float xFor (double seconds) const;
    double secondsAt (float x) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::Rectangle<float> pictureArea() const;
    juce::Rectangle<int> stripAround (double seconds) const;
    void drawPicture (juce::Graphics&, juce::Rectangle<float> area) const;
    void seekTo (const juce::MouseEvent&, bool done);

    const OpenedSession* session = nullptr;
    double position = std::numeric_limits<double>::quiet_NaN();
    double hover = std::numeric_limits<double>::quiet_NaN();
    juce::Image cache;
    float cacheScale = 0.0f;
};
} // namespace player
