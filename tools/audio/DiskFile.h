// A file written from the start, for a render: in large pieces, each handed on to the disk as soon as
// it is written, so that making the whole file durable at the end (flush) waits only for the last of
// it. Any failure, of a write or of the sync, is kept and seen through ok().
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace audio
{
class DiskFileStream final : public juce::OutputStream
{
public:
    explicit DiskFileStream (const juce::File&, size_t bufferBytes = 1 << 20);
    ~DiskFileStream() override;

    bool openedOk() const { return fd >= 0; }
    bool ok() const { return fd >= 0 && ! failed; }

    void flush() override;
    bool setPosition (juce::int64) override;
    juce::int64 getPosition() override { return position + (juce::int64) used; }
    bool write (const void*, size_t) override;

private:
    bool put (const char*, size_t, juce::int64 at);
    bool drain();

    int fd = -1;
    std::vector<char> pending;
    size_t used = 0;
    juce::int64 position = 0; // where the pending bytes go
    juce::int64 handedToDisk = 0; // everything before it is on its way
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (DiskFileStream)
};
} // namespace audio
