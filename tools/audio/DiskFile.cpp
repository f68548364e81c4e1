/*
 * Gathers small writes in a fixed buffer and sends them out with pwrite at explicit offsets, so
 * position alone decides where bytes land. drain empties that buffer before a seek, a sync or the
 * close. The first failure sets a flag that is never cleared, and later calls then write nothing.
 */
#include "audio/DiskFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace audio
{
DiskFileStream::DiskFileStream (const juce::File& file, size_t bufferBytes) : pending (bufferBytes)
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

DiskFileStream::~DiskFileStream()
{
    if (fd >= 0)
    {
        drain();
        ::close (fd);
    }
}

bool DiskFileStream::put (const char* data, size_t bytes, juce::int64 at)
{
    while (bytes > 0 && ! failed)
    {
        const auto n = ::pwrite (fd, data, bytes, (off_t) at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failed = true;
        else
        {
            data += n;
            bytes -= (size_t) n;
            at += n;
        }
    }
    return ! failed;
}

bool DiskFileStream::drain()
{
    if (! ok())
        return false;
    const auto written = put (pending.data(), used, position);
    position += (juce::int64) used;
    used = 0;
#if JUCE_LINUX
    // Start writing the new stretch to the disk now, while the render goes on, instead of leaving
    // it all to the sync at the end.
    if (written && position > handedToDisk)
    {
        ::sync_file_range (fd, (off_t) handedToDisk, (off_t) (position - handedToDisk), SYNC_FILE_RANGE_WRITE);
        // A header rewritten after a seek to 0 ends below this mark, so no range is started for it
        // and the fsync in flush covers it.
        handedToDisk = position;
    }
#endif
    return written;
}

bool DiskFileStream::write (const void* data, size_t bytes)
{
    if (! ok())
        return false;
    // Pending bytes come before the new ones, so they go out first, even when the new block is
    // then written directly.
    if (used + bytes > pending.size() && ! drain())
        return false;
    if (bytes >= pending.size())
    {
        const auto written = put (static_cast<const char*> (data), bytes, position);
        position += (juce::int64) bytes;
        return written;
    }
    std::memcpy (pending.data() + used, data, bytes);
    used += bytes;
    return true;
}

bool DiskFileStream::setPosition (juce::int64 newPosition)
{
    // Pending bytes belong at the old position and must be written before it changes.
    if (newPosition < 0 || ! drain())
        return false;
    position = newPosition;
    return true;
}

void DiskFileStream::flush()
{
    if (drain() && ::fsync (fd) != 0)
        failed = true;
}
} // namespace audio
