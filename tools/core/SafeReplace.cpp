#include "core/SafeReplace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace session
{
namespace
{
juce::String errorText (int error) { return juce::String (std::strerror (error)); }

bool isReplaceable (const char* path)
{
    struct stat info
    {};
    return ::stat (path, &info) != 0 ? errno == ENOENT : S_ISREG (info.st_mode);
}
} // namespace

void checkReplaceable (const juce::File& target, const juce::String& what, bool force, const std::vector<juce::File>& inputs)
{
    const auto shown = what + " " + target.getFullPathName();
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        fail (outputNotWritable, "no folder " + folder.getFullPathName() + " for the " + shown);
    const auto longest = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    if (const auto length = (long) target.getFileName().getNumBytesAsUTF8(); length > (longest > 0 ? longest : NAME_MAX))
        fail (outputNotWritable,
              "the name of the " + what + " " + target.getFileName().substring (0, 40) + "... is " + juce::String (length)
                  + " bytes long; the file system takes at most " + juce::String (longest > 0 ? longest : NAME_MAX));

    struct stat info
    {};
    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0)
    {
        if (errno != ENOENT)
            fail (outputNotWritable, "cannot write the " + shown + " (" + errorText (errno) + ")");
        return;
    }
    if (S_ISDIR (info.st_mode))
        fail (outputNotWritable, "the " + shown + " is a folder, not a file");
    if (! S_ISREG (info.st_mode))
        fail (outputNotWritable,
              "the " + shown + " is "
                  + (S_ISFIFO (info.st_mode)       ? "a FIFO (a named pipe)"
                         : S_ISSOCK (info.st_mode) ? "a socket"
                                                   : "a device")
                  + ", which is never replaced: name a file");
    for (const auto& input : inputs)
    {
        struct stat other
        {};
        if (input != juce::File() && ::stat (input.getFullPathName().toRawUTF8(), &other) == 0 && other.st_dev == info.st_dev
            && other.st_ino == info.st_ino)
            fail (outputNotWritable, "the " + shown + " is the input " + input.getFullPathName() + ", which it would destroy");
    }
    if (! force)
        fail (outputExists, "the " + shown + " exists (use --force to overwrite it)");
}

Replacement::Replacement (const juce::File& targetIn) : target (targetIn)
{
    // A short name of its own, so that a target whose name is near the file system's limit fits.
    auto pattern = target.getParentDirectory().getChildFile (".zelvora-XXXXXX").getFullPathName().toStdString();
    fd = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (fd < 0)
    {
        problem = errorText (errno);
        return;
    }
    path = juce::File (juce::String::fromUTF8 (pattern.c_str()));
    // As any new file of the user's: mkstemp makes it private.
    const auto mask = ::umask (0);
    ::umask (mask);
    ::fchmod (fd, 0666 & ~mask);
}

Replacement::~Replacement()
{
    if (fd >= 0)
        ::close (fd);
    if (! committed && path != juce::File())
        ::unlink (path.getFullPathName().toRawUTF8());
}

void Replacement::failed (const juce::String& why)
{
    if (problem.isEmpty())
        problem = why;
}

bool Replacement::write (const void* data, size_t bytes)
{
    const auto* p = static_cast<const char*> (data);
    while (bytes > 0 && fd >= 0)
    {
        const auto n = ::write (fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            failed (n < 0 ? errorText (errno) : juce::String ("nothing written"));
            return false;
        }
        p += n;
        bytes -= (size_t) n;
    }
    return fd >= 0 && problem.isEmpty();
}

bool Replacement::commit()
{
    if (fd < 0 || problem.isNotEmpty())
        return false;
    // A full disk may show only here: in the sync, or in the close.
    if (::fsync (fd) != 0)
        failed (errorText (errno));
    if (::close (std::exchange (fd, -1)) != 0)
        failed (errorText (errno));
    if (problem.isNotEmpty())
        return false;
    const auto* to = target.getFullPathName().toRawUTF8();
    if (! isReplaceable (to))
    {
        failed ("it is no longer a regular file");
        return false;
    }
    if (::rename (path.getFullPathName().toRawUTF8(), to) != 0)
    {
        failed (errorText (errno));
        return false;
    }
    committed = true;
    return true;
}

void replaceWithBytes (const juce::File& target, const void* bytes, size_t size, const juce::String& what)
{
    Replacement replacement (target);
    if (! replacement.write (bytes, size) || ! replacement.commit())
        fail (outputNotWritable, "cannot write the " + what + " " + target.getFullPathName() + " (" + replacement.error() + ")");
}
} // namespace session
