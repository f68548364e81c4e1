#include "core/BoundedRead.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace session
{
namespace
{
juce::String kindProblem (mode_t mode)
{
    if (S_ISDIR (mode))
        return "is a folder, not a file";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "is a device, not a file";
    if (S_ISFIFO (mode))
        return "is a FIFO (a named pipe), not a file";
    if (S_ISSOCK (mode))
        return "is a socket, not a file";
    return "is no regular file";
}

juce::String errorText (int error) { return juce::String (std::strerror (error)); }
} // namespace

InputFile::InputFile (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    // Its kind first: opening a device can do something of its own.
    struct stat info
    {};
    if (::stat (path, &info) != 0)
    {
        absent = errno == ENOENT || errno == ENOTDIR;
        why = absent ? juce::String ("not found") : "cannot be read (" + errorText (errno) + ")";
        return;
    }
    if (! S_ISREG (info.st_mode))
    {
        why = kindProblem (info.st_mode);
        return;
    }
    // Without waiting, in case it was swapped for a FIFO in between; and checked again once open.
    fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        why = "cannot be read (" + errorText (errno) + ")";
        return;
    }
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        why = kindProblem (info.st_mode);
        ::close (std::exchange (fd, -1));
        return;
    }
    bytes = (juce::int64) info.st_size;
}

InputFile::InputFile (InputFile&& other) noexcept
    : fd (std::exchange (other.fd, -1)), absent (other.absent), why (other.why), bytes (other.bytes)
{}

InputFile::~InputFile()
{
    if (fd >= 0)
        ::close (fd);
}

WholeFile readWholeFile (const juce::File& file, size_t limit)
{
    const InputFile input (file);
    if (! input.isOpen())
        return { std::nullopt, input.problem(), input.missing() };

    // Grown as it fills, so that a file that claims much and holds little costs little.
    juce::MemoryBlock data (juce::jmin (limit + 1, (size_t) 1 << 16));
    size_t got = 0;
    while (got <= limit)
    {
        if (got == data.getSize())
            data.setSize (juce::jmin (limit + 1, data.getSize() * 2));
        const auto n = ::read (input.descriptor(), static_cast<char*> (data.getData()) + got, data.getSize() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return { std::nullopt, "cannot be read (" + errorText (errno) + ")" };
        if (n == 0)
            break;
        got += (size_t) n;
    }
    if (got > limit)
        return { std::nullopt, "is larger than " + juce::String ((juce::int64) limit) + " bytes" };
    data.setSize (got);
    return { std::move (data), {} };
}

InputFileStream::InputFileStream (InputFile&& f) : file (std::move (f)) {}

int InputFileStream::read (void* out, int bytes)
{
    if (! file.isOpen() || bytes <= 0)
        return 0;
    for (;;)
    {
        const auto n = ::pread (file.descriptor(), out, (size_t) bytes, (off_t) position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        position += n;
        return (int) n;
    }
}

bool InputFileStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, file.size(), newPosition);
    return true;
}
} // namespace session
