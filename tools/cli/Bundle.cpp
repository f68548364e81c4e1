/*
 * Chooses the plug-in bundle by trying a fixed order of places and taking the first that is a
 * directory. bundleToLoad() prefers the path it is given and fails if there is neither that nor a
 * default. The list is built anew at each call, so the search, the help text and the error message
 * name the same places.
 */
#include "cli/Bundle.h"

#include <climits>
#include <cstdlib>

namespace session
{
namespace
{
// The program's own folder, links resolved: argv[0] would be taken from the current folder, where
// a tree that is not the user's could put a bundle of its own.
juce::File programFolder()
{
    char resolved[PATH_MAX];
    // An empty File tells defaultBundlePlaces() to leave out the two places beside the program.
    if (::realpath ("/proc/self/exe", resolved) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (resolved)).getParentDirectory();
}
} // namespace

juce::Array<juce::File> defaultBundlePlaces()
{
    juce::Array<juce::File> places;
    if (const auto here = programFolder(); here != juce::File())
        places.addArray ({ here.getChildFile ("../lib/vst3/ZelvoraFree.vst3"), here.getChildFile (ZELVORA_BUILT_BUNDLE) });
    places.addArray ({ juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/ZelvoraFree.vst3"),
                       juce::File ("/usr/lib/vst3/ZelvoraFree.vst3"), juce::File ("/usr/local/lib/vst3/ZelvoraFree.vst3") });
    return places;
}

std::optional<juce::File> defaultBundle()
{
    // A bundle is a folder on Linux, so a plain file of that name is passed over.
    for (const auto& place : defaultBundlePlaces())
        if (place.isDirectory())
            return place;
    return std::nullopt;
}

juce::String describeDefaultBundle()
{
    if (const auto found = defaultBundle())
        return found->getFullPathName();
    // The list has at least its three fixed places, so the first entry exists.
    return "none found; the package puts it in " + defaultBundlePlaces()[0].getFullPathName();
}

juce::File bundleToLoad (const juce::File& given)
{
    // Returned without a look at the disk, and with no fall back to the default.
    if (given != juce::File())
        return given;
    if (const auto found = defaultBundle())
        return *found;
    juce::StringArray places;
    for (const auto& place : defaultBundlePlaces())
        places.add (place.getFullPathName());
    fail (pluginNotLoadable, "no ZelvoraFree.vst3 in " + places.joinIntoString (", ") + "; name a bundle with --plugin PATH");
}
} // namespace session
