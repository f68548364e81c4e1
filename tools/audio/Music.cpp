#include "audio/Music.h"

#include "core/Numbers.h"

#include "core/BoundedRead.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

namespace audio
{
using session::fail;
using session::Failure;
using session::musicFileError;

namespace
{
constexpr int minRate = session::minSessionRate, maxRate = session::maxSessionRate;
constexpr int maxChannels = 64; // bounds the decoder's buffer
constexpr int blockFrames = 4096; // decoded at a time, at the file's rate
// A file this short (about 5 s at 48 kHz, 2 MiB in pairs) is decoded once and looped from memory:
// a loop of a few frames would otherwise seek and read the file again on every pass.
constexpr juce::int64 wholeFrames = 1 << 18;
constexpr double loopFadeSeconds = 0.05;
constexpr int fileBufferBytes = 1 << 16; // libsndfile's reads, gathered into this many bytes a syscall
constexpr double resamplerLead = 0.05; // seconds the resampler starts early, before a start part way

juce::String oneLine (const char* text) { return juce::String (text).replaceCharacters ("\r\n", "  ").trim(); }

// libmpg123, under libsndfile, writes notes of its own to stderr on damaged MPEG data ("Note:
// Illegal Audio-MPEG-Header ..."), with no setting to stop it; a refusal is one line of ours.
class QuietStandardError
{
public:
    explicit QuietStandardError (bool quiet)
    {
        if (! quiet)
            return;
        saved = dup (STDERR_FILENO);
        const auto nowhere = open ("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && nowhere >= 0)
            dup2 (nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            close (nowhere);
    }
    ~QuietStandardError()
    {
        if (saved < 0)
            return;
        dup2 (saved, STDERR_FILENO);
        close (saved);
    }
    QuietStandardError (const QuietStandardError&) = delete;
    QuietStandardError& operator= (const QuietStandardError&) = delete;

private:
    int saved = -1;
};

// A WAV (or RF64, W64) file whose header claims more sound than the file holds: libsndfile takes
// what is there without a word but in its log ("data : 529200 (should be 176370)"), and the music
// would loop the part that is there.
juce::String claimBeyondTheFile (SNDFILE* sf)
{
    char log[8192] = {};
    sf_command (sf, SFC_GET_LOG_INFO, log, sizeof (log) - 1);
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (log));
    for (const auto& line : lines)
        if (line.trim().startsWith ("data") && line.contains ("(should be"))
        {
            const auto claimed = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            const auto held = line.fromFirstOccurrenceOf ("(should be", false, false).trim().getLargeIntValue();
            if (claimed > held)
                return "its header claims " + juce::String (claimed) + " bytes of sound, the file holds " + juce::String (held);
        }
    return {};
}

// libsndfile through a buffered stream: its decoders read a few bytes at a time and seek back and
// forth over the header, each a syscall when it reads the file itself.
juce::BufferedInputStream& streamOf (void* user) { return *static_cast<juce::BufferedInputStream*> (user); }

SF_VIRTUAL_IO bufferedIo()
{
    SF_VIRTUAL_IO io {};
    io.get_filelen = [] (void* user) -> sf_count_t { return streamOf (user).getTotalLength(); };
    io.seek = [] (sf_count_t offset, int whence, void* user) -> sf_count_t {
        auto& stream = streamOf (user);
        const auto base = whence == SEEK_CUR ? stream.getPosition() : whence == SEEK_END ? stream.getTotalLength() : 0;
        stream.setPosition (base + offset);
        return stream.getPosition();
    };
    io.read = [] (void* out, sf_count_t bytes, void* user) -> sf_count_t {
        auto& stream = streamOf (user);
        sf_count_t done = 0;
        while (done < bytes)
        {
            const auto got = stream.read (static_cast<char*> (out) + done, (int) juce::jmin<sf_count_t> (bytes - done, 1 << 30));
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    };
    io.write = [] (const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [] (void* user) -> sf_count_t { return streamOf (user).getPosition(); };
    return io;
}
} // namespace

// The file as an endless loop at its own rate, in two ears. Pass 0 plays frames [0, period); every
// later pass starts with the file's last `fade` frames cross-faded into its first, so the seam is as
// smooth as the music: period = frames - fade.
struct Music::Decoder
{
    std::unique_ptr<juce::BufferedInputStream> stream; // what libsndfile reads through
    SNDFILE* sf = nullptr;
    int rate = 0, channels = 0;
    juce::int64 frames = 0, period = 0;
    int fade = 0;
    std::vector<float> tail; // the last `fade` frames, in pairs
    std::vector<float> raw; // a block as the file has it
    std::unique_ptr<float[]> whole; // a short file in pairs, its first `held` frames decoded
    juce::int64 held = 0;
    juce::int64 pass = 0, at = 0; // where the loop is: pass, and frame within it
    juce::int64 fileAt = -1; // where libsndfile reads next
    bool mpeg = false; // decoded by libmpg123, which talks on stderr
    juce::String error;

    ~Decoder()
    {
        if (sf != nullptr)
            sf_close (sf);
    }

    // Two ears from the file's channels. Mono goes to both; stereo as it is; with more, the odd
    // channels (1st, 3rd, 5th...) go left and the even ones right, each ear the mean of its own, and
    // the last of an odd count goes to both: 5.1 in WAV order (L R C LFE Ls Rs) gives left = (L + C +
    // Ls) / 3 and right = (R + LFE + Rs) / 3. A mean is never louder than the loudest of its channels.
    // Samples beyond full scale (floating-point files) are held to it, and those that are no number are
    // silence.
    void fold (const float* in, float* out, int n) const
    {
        const auto clean = [] (float x) { return std::isfinite (x) ? juce::jlimit (-1.0f, 1.0f, x) : 0.0f; };
        for (int i = 0; i < n; ++i, in += channels, out += 2)
        {
            if (channels == 1)
            {
                out[0] = out[1] = clean (in[0]);
                continue;
            }
            float sums[2] = {};
            int counts[2] = {};
            for (int c = 0; c < channels; ++c)
            {
                const auto x = clean (in[c]);
                const bool both = channels % 2 == 1 && c == channels - 1;
                for (int ear = 0; ear < 2; ++ear)
                    if (both || c % 2 == ear)
                    {
                        sums[ear] += x;
                        ++counts[ear];
                    }
            }
            out[0] = sums[0] / (float) counts[0];
            out[1] = sums[1] / (float) counts[1];
        }
    }

    // n frames of the file from `from`, in pairs; false, with `error` set, if it has fewer.
    bool readFile (juce::int64 from, float* out, int n)
    {
        if (frames <= wholeFrames)
        {
            // decoded as far as it has been asked for, once: a start part way decodes up to it
            if (whole == nullptr)
                whole.reset (new float[(size_t) frames * 2]);
            if (from + n > held)
            {
                if (! decode (held, whole.get() + 2 * held, from + n - held))
                    return false;
                held = from + n;
            }
            std::memcpy (out, whole.get() + 2 * from, (size_t) n * 2 * sizeof (float));
            return true;
        }
        return decode (from, out, n);
    }

    // n frames from the file itself, a block at a time so that `raw` stays small.
    bool decode (juce::int64 from, float* out, juce::int64 n)
    {
        const QuietStandardError quiet (mpeg);
        if (fileAt != from && sf_seek (sf, from, SEEK_SET) != from)
            return failed ("damaged or truncated: cannot seek to " + time (from) + " of its " + time (frames));
        fileAt = from;
        for (juce::int64 done = 0; done < n;)
        {
            const auto m = (int) juce::jmin (n - done, (juce::int64) blockFrames);
            raw.resize ((size_t) m * (size_t) channels);
            const auto got = sf_readf_float (sf, raw.data(), m);
            if (got > 0)
                fileAt += got;
            if (got != m || sf_error (sf) != SF_ERR_NO_ERROR)
            {
                fileAt = -1;
                const auto where = time (from + done + juce::jmax<sf_count_t> (got, 0));
                if (sf_error (sf) != SF_ERR_NO_ERROR)
                    return failed ("damaged or truncated at " + where + " of its " + time (frames) + " (" + oneLine (sf_strerror (sf))
                                   + ")");
                // A short read alone: a decoder that skips a damaged stretch (Ogg's) runs out early by
                // its length, so where it ran out is not where the damage is.
                return failed ("damaged or truncated: its sound runs out at " + where + " of the " + time (frames)
                               + " it claims, so a part up to there is missing or damaged");
            }
            fold (raw.data(), out + 2 * done, m);
            done += m;
        }
        return true;
    }

    // The largest sample of the file in two ears, from one decode of all of it (a short file stays
    // decoded for the loop). Full scale where the file fails before its end: the failure then shows
    // where the music reaches it, as it does unscanned.
    float loudest()
    {
        std::vector<float> pairs ((size_t) blockFrames * 2);
        auto most = 0.0f;
        for (juce::int64 from = 0; from < frames; from += blockFrames)
        {
            const auto n = (int) juce::jmin ((juce::int64) blockFrames, frames - from);
            if (! readFile (from, pairs.data(), n))
            {
                error.clear();
                fileAt = -1;
                return 1.0f;
            }
            for (int i = 0; i < 2 * n; ++i)
                most = juce::jmax (most, std::abs (pairs[(size_t) i]));
        }
        return most;
    }

    juce::String time (juce::int64 frame) const { return juce::String ((double) frame / rate, 2) + " s"; }

    bool failed (const juce::String& why)
    {
        error = why;
        return false;
    }

    void seek (juce::int64 position)
    {
        pass = position / period;
        at = position % period;
    }

    // n frames of the loop, across its seams; fewer, and 0 with `error` set, if the file failed.
    int next (float* out, int n)
    {
        int done = 0;
        while (done < n)
        {
            if (at == period)
            {
                ++pass;
                at = 0;
            }
            const auto m = (int) juce::jmin ((juce::int64) (n - done), period - at);
            auto* part = out + 2 * done;
            if (! readFile (at, part, m))
                return done;
            if (pass > 0)
                for (auto i = at; i < juce::jmin (at + m, (juce::int64) fade); ++i)
                {
                    // linear: never louder than the louder side, where an equal-power fade could be 3 dB louder
                    const auto in = ((float) i + 0.5f) / (float) fade;
                    for (int ear = 0; ear < 2; ++ear)
                    {
                        auto& x = part[2 * (i - at) + ear];
                        x = x * in + tail[(size_t) (2 * i + ear)] * (1.0f - in);
                    }
                }
            at += m;
            done += m;
        }
        return done;
    }
};

Music::Music (const juce::File& fileIn, int sessionRateIn)
    : file (fileIn), sessionRate (sessionRateIn), decoder (std::make_unique<Decoder>())
{
    const auto refuse
        = [this] (const juce::String& why) { session::fail (musicFileError, "music file " + file.getFullPathName() + ": " + why); };
    // A regular file only, opened without waiting: a FIFO would block, a device never end.
    session::InputFile opened (file);
    if (! opened.isOpen())
        refuse (opened.problem());

    SF_INFO info {};
    decoder->stream
        = std::make_unique<juce::BufferedInputStream> (new session::InputFileStream (std::move (opened)), fileBufferBytes, true);
    auto io = bufferedIo();
    {
        const QuietStandardError quiet (true);
        decoder->sf = sf_open_virtual (&io, SFM_READ, &info, decoder->stream.get());
    }
    // libsndfile's own words here speak of a file name it was never given.
    if (decoder->sf == nullptr)
        refuse ("not audio in a format it reads (WAV, FLAC, Ogg Vorbis, Opus or MP3)");
    decoder->mpeg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (info.frames <= 0)
        refuse ("holds no sound");
    if (const auto claim = claimBeyondTheFile (decoder->sf); claim.isNotEmpty())
        refuse ("cut short: " + claim);
    if (info.frames == SF_COUNT_MAX || ! info.seekable)
        refuse ("its length is unknown");
    if (info.channels < 1 || info.channels > maxChannels)
        refuse ("has " + juce::String (info.channels) + " channels; music files may have 1 to " + juce::String (maxChannels));
    if (info.samplerate < minRate || info.samplerate > maxRate)
        refuse ("is at " + juce::String (info.samplerate) + " Hz; music files may be at " + juce::String (minRate) + " to "
                + juce::String (maxRate) + " Hz");

    rate = info.samplerate;
    channels = info.channels;
    frames = info.frames;
    fadeFrames = (int) juce::jmin ((juce::int64) std::lround (loopFadeSeconds * rate), frames / 2);

    auto& d = *decoder;
    d.rate = rate;
    d.channels = channels;
    d.frames = frames;
    d.fade = fadeFrames;
    d.period = frames - fadeFrames;
    // The last frames, which every loop fades out with; reading them is also where a file cut short
    // shows, without decoding all of it.
    const auto tailFrames = juce::jmax (fadeFrames, 1);
    std::vector<float> tail ((size_t) tailFrames * 2);
    if (! d.decode (frames - tailFrames, tail.data(), tailFrames))
        refuse (d.error);
    tail.resize ((size_t) fadeFrames * 2);
    d.tail = std::move (tail);
    filePeak = d.loudest();
}

float Music::peak() const { return rate == sessionRate ? filePeak : filePeak * musicPeak; }

Music::~Music()
{
    if (resampler != nullptr)
        soxr_delete (static_cast<soxr_t> (resampler));
}

bool Music::fail (const juce::String& why)
{
    failureMessage = "music file " + file.getFullPathName() + ": " + why;
    failed = true;
    return false;
}

std::optional<Failure> Music::failure() const
{
    if (! failed)
        return std::nullopt;
    return Failure { musicFileError, failureMessage };
}

void Music::startAt (juce::int64 sessionSample)
{
    jassert (! started && sessionSample >= 0);
    started = true;

    juce::int64 position = sessionSample;
    if (rate != sessionRate)
    {
        soxr_error_t error = nullptr;
        const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
        const auto runtime = soxr_runtime_spec (1); // one thread: the same samples on every machine
        resampler = soxr_create (rate, sessionRate, 2, &error, &io, &quality, &runtime);
        if (resampler == nullptr)
            fail (juce::String ("cannot resample (") + error + ")");

        // A fresh resampler starts in step with the session only where a file frame falls on a session
        // sample: at a multiple of `inStep`. It starts early enough for its filter to be filled with the
        // music, not silence, by the time its samples are kept: 20 ms settles every pair of rates
        // within a float's rounding, and `resamplerLead` leaves a margin above that. A full second, as
        // before, was a lot of work thrown away on every start at 384 kHz.
        const auto g = std::gcd (rate, sessionRate);
        const juce::int64 inStep = rate / g, outStep = sessionRate / g;
        const auto early = (juce::int64) std::ceil (resamplerLead * sessionRate);
        const auto steps = juce::jmax ((juce::int64) 0, sessionSample / outStep - (early + outStep - 1) / outStep);
        position = steps * inStep;
        discard = sessionSample - steps * outStep;
    }
    decoder->seek (position);
    input.resize ((size_t) blockFrames * 2);
    // The resampler is asked for at most a block at a time, however far it raises the rate: its own
    // buffers grow to what it is asked for, a reallocation at a time.
    piece.resize ((size_t) blockFrames * 2);
}

void Music::produce()
{
    pieceFrames = pieceTaken = 0;
    if (failed)
        return;
    if (inputHeld == 0)
    {
        inputAt = 0;
        inputHeld = decoder->next (input.data(), blockFrames);
        if (inputHeld == 0)
        {
            fail (decoder->error);
            return;
        }
    }
    if (resampler == nullptr)
    {
        std::memcpy (piece.data(), input.data(), (size_t) inputHeld * 2 * sizeof (float));
        pieceFrames = inputHeld;
        inputHeld = 0;
    }
    else
    {
        size_t used = 0, made = 0;
        const auto error = soxr_process (static_cast<soxr_t> (resampler), input.data() + 2 * inputAt, (size_t) inputHeld, &used,
                                         piece.data(), piece.size() / 2, &made);
        if (error != nullptr)
        {
            fail (juce::String ("cannot resample (") + error + ")");
            return;
        }
        inputAt += (int) used;
        inputHeld -= (int) used;
        pieceFrames = (int) made;
        for (size_t i = 0; i < made * 2; ++i)
            piece[i] = juce::jlimit (-filePeak * musicPeak, filePeak * musicPeak, piece[i]);
    }
    const auto dropped = (int) juce::jmin (discard, (juce::int64) pieceFrames);
    pieceTaken = dropped;
    discard -= dropped;
}

bool Music::read (float* left, float* right, int n)
{
    if (! started)
        startAt (0);

    int done = 0;
    bool ended = false;
    while (done < n)
    {
        if (pieceTaken == pieceFrames)
        {
            produce();
            if (failed)
            {
                ended = true;
                break;
            }
            continue;
        }
        const auto m = juce::jmin (n - done, pieceFrames - pieceTaken);
        for (int i = 0; i < m; ++i)
        {
            left[done + i] = piece[(size_t) (pieceTaken + i) * 2];
            right[done + i] = piece[(size_t) (pieceTaken + i) * 2 + 1];
        }
        pieceTaken += m;
        done += m;
    }
    std::fill (left + done, left + n, 0.0f);
    std::fill (right + done, right + n, 0.0f);
    return ! ended;
}
} // namespace audio
