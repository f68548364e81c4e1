#pragma once

// The fuzzers' input, read front to back as the arguments of the calls a host makes; once it runs
// out, every read gives zeros.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz
{
class Input
{
public:
    Input (const uint8_t* d, size_t n) : data (d), size (n) {}

    template <typename T>
    T read()
    {
        T value {};
        const auto n = std::min (sizeof (T), size - position);
        std::memcpy (&value, data + position, n);
        position += n;
        return value;
    }

    // One of the given values, picked by the next byte.
    template <typename T, size_t N>
    T pick (const T (&values)[N])
    {
        return values[read<uint8_t>() % N];
    }

    std::vector<uint8_t> bytes (size_t n)
    {
        n = std::min (n, size - position);
        std::vector<uint8_t> out (data + position, data + position + n);
        position += n;
        return out;
    }

    std::vector<uint8_t> rest() { return bytes (size - position); }
    bool empty() const { return position >= size; }

private:
    const uint8_t* data;
    size_t size, position = 0;
};

// A broken promise ends the run as a crash would, with the reason.
inline void check (bool condition, const char* fuzzer, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "%s: %s\n", fuzzer, what);
        std::abort();
    }
}
} // namespace fuzz
