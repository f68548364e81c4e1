// Files handed to the commands, opened and read so that none can hold them up or grow without end:
// regular files only, looked at before they are opened and opened without waiting (a FIFO with no
// writer would block in open for ever), read to a bound that counts the bytes read, since stat gives
// 0 for a device or a pipe.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace session
{
// A file open to read, closed with it.
class InputFile
{
public:
    explicit InputFile (const juce::File&);
    ~InputFile();
    InputFile (InputFile&&) noexcept;
    InputFile& operator= (InputFile&&) = delete;
    InputFile (const InputFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    bool missing() const { return absent; }
    // Why it is not open, to follow the file's name: "is a folder", "is a device, not a file", ...
    const juce::String& problem() const { return why; }
    int descriptor() const { return fd; }
    juce::int64 size() const { return bytes; }

private:
    int fd = -1;
    bool absent = false;
    juce::String why;
    juce::int64 bytes = 0;
};

// The whole file, if it is one and holds at most `limit` bytes; else nothing, and `problem` says
// why ("is larger than N bytes" when it holds more). At most limit + 1 bytes are ever read.
struct WholeFile
{
    std::optional<juce::MemoryBlock> data;
    juce::String problem;
    bool missing = false;
};

WholeFile readWholeFile (const juce::File&, size_t limit);

// An open file as a stream for decoders that seek back and forth in it.
class InputFileStream final : public juce::InputStream
{
public:
    explicit InputFileStream (InputFile&&);

    juce::int64 getTotalLength() override { return file.size(); }
    bool isExhausted() override { return position >= file.size(); }
    int read (void*, int) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override;

private:
    InputFile file;
    juce::int64 position = 0;
};
} // namespace session
