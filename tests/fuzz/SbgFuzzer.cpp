// libFuzzer target: an .sbg file as a stranger hands it over, through the reader, read as a render
// or as live play, with or without a length. It may only give the reader's own refusal, on one line;
// what it reads keeps the timeline's promises: segments in order without gaps from 0 to the length,
// each slot one kind from end to end, every number finite, no tone-set past full scale.
#include "FuzzInput.h"
#include "formats/Sbg.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace
{
constexpr const char* name = "sbg fuzzer";

void checkSession (const formats::SbgSession& s)
{
    const auto& segments = s.tones.segments;
    fuzz::check (std::isfinite (s.seconds) && s.seconds > 0, name, "a length that is no length");
    fuzz::check (! segments.empty() && segments.size() <= formats::maxSbgSegments, name, "no segments, or more than the bound");
    fuzz::check (segments.front().start == 0.0 && segments.back().end == s.seconds, name, "the timeline does not span the session");
    double previous = 0.0;
    for (const auto& segment : segments)
    {
        fuzz::check (segment.start == previous && segment.end > segment.start, name, "segments out of order, overlapping or apart");
        previous = segment.end;
        // at each end, and where a bell strikes beside them, the voices stay within full scale
        double struck = 0.0;
        for (size_t i = 0; i < segment.from.size(); ++i)
            if (segment.strike[i] && segment.from[i].kind == session::ToneKind::bell)
                struck += segment.from[i].amplitude;
        double most = 0.0;
        for (const auto* end : { &segment.from, &segment.to })
        {
            double sum = 0.0;
            for (const auto& v : *end)
            {
                fuzz::check (std::isfinite (v.carrier) && std::isfinite (v.beat) && std::isfinite (v.amplitude), name,
                             "a number not finite");
                fuzz::check (v.amplitude >= 0.0 && std::abs (v.carrier) <= 100000 && std::abs (v.beat) <= 20000, name,
                             "a voice out of bounds");
                fuzz::check (v.kind != session::ToneKind::wave || (v.wave >= 0 && (size_t) v.wave < s.tones.waves.size()), name,
                             "a wave voice without its waveform");
                if (v.kind != session::ToneKind::bell) // a bell's level is where it was struck, decaying since
                    sum += v.amplitude;
            }
            most = std::max (most, sum);
        }
        fuzz::check (most + struck <= 1.0 + 1e-9, name, "voices past full scale");
        for (size_t i = 0; i < segment.from.size(); ++i)
            fuzz::check (segment.from[i].kind == segment.to[i].kind, name, "a slot that changes kind inside a segment");
    }
    fuzz::check (std::isnan (s.startClock) || (s.startClock >= 0 && s.startClock < 86400), name, "a start clock off the clock");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // soundtracks are looked for in a folder of nothing, and beside a session that is nowhere
    static const auto empty = [] {
        const auto folder = std::filesystem::temp_directory_path() / "zelvora-sbg-fuzz-empty";
        std::filesystem::create_directories (folder);
        return folder.string();
    }();
    fuzz::Input in (data, size);
    const auto how = in.read<uint8_t>();
    const double lengths[] { 0.0, 1.0, 3600.0, 3 * 86400.0 };
    formats::SbgContext context;
    context.clock = (how >> 4) * 5400.0 + 0.5;
    context.live = (how & 1) != 0;
    context.fromFirstLine = (how & 2) != 0;
    if (const auto length = lengths[(how >> 2) & 3]; length > 0)
        context.seconds = length;
    context.currentFolder = empty;
    const auto bytes = in.rest();
    const std::string text (bytes.begin(), bytes.end());

    try
    {
        checkSession (formats::readSbg (text, empty + "/nowhere/fuzz.sbg", context));
        formats::looksLikeSbg (text);
    }
    catch (const session::Failure& failure)
    {
        fuzz::check (failure.code == session::sbgFileError, name, "a refusal with another code");
        fuzz::check (failure.message.isNotEmpty() && ! failure.message.containsChar ('\n'), name, "a refusal not on one line");
    }
    return 0;
}
