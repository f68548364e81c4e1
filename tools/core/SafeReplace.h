// Files the commands write: only ever a regular file is replaced, and only whole. A device node, a
// FIFO or a socket named as an output is refused, never renamed over; so is an output that is one of
// the inputs, by device and inode, through any link. What is written goes under a temporary name
// beside the target, is synced, and is renamed over it; any failure removes the temporary.
#pragma once

#include "core/Failure.h"

#include <vector>

namespace session
{
// Fails with outputNotWritable or outputExists, naming `what` and the file, unless `target` may be
// written: its folder exists, its name fits the file system, it is missing or a regular file (then
// only with `force`), and it is none of `inputs`.
void checkReplaceable (const juce::File& target, const juce::String& what, bool force, const std::vector<juce::File>& inputs);

// A temporary file beside `target` that becomes it on commit().
class Replacement
{
public:
    explicit Replacement (const juce::File& target);
    ~Replacement();

    bool openedOk() const { return fd >= 0; }
    const juce::File& temporary() const { return path; }
    int descriptor() const { return fd; }

    // All of it, or false.
    bool write (const void*, size_t);
    // Synced, closed and renamed over the target, if that is still missing or a regular file; false
    // otherwise, and the temporary is gone.
    bool commit();
    // What failed first, as the system words it ("No space left on device"), or empty.
    const juce::String& error() const { return problem; }

private:
    void failed (const juce::String&);

    const juce::File target;
    juce::File path;
    int fd = -1;
    bool committed = false;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (Replacement)
};

// `bytes` as the whole of `target`, through a Replacement; fails with outputNotWritable naming `what`.
void replaceWithBytes (const juce::File& target, const void* bytes, size_t size, const juce::String& what);
} // namespace session
