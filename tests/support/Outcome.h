#pragma once

// What a reader of the user's words gave, a value or the failure, and the mistake a test expects:
// its exit code and what its message must hold.
#include "core/Failure.h"

#include <gtest/gtest.h>

#include <optional>

// What reading gave: a value, or the failure.
template <typename T>
struct Outcome
{
    std::optional<T> value;
    std::optional<session::Failure> failure;
};

template <typename Read>
auto outcomeOf (Read read) -> Outcome<decltype (read())>
{
    try
    {
        return { read(), std::nullopt };
    }
    catch (const session::Failure& f)
    {
        return { std::nullopt, f };
    }
}

// A mistake: its exit code and what its message must hold.
struct Mistake
{
    session::Exit code;
    const char* says;
};

template <typename T>
void expectMistake (const Outcome<T>& outcome, const Mistake& mistake)
{
    ASSERT_TRUE (outcome.failure.has_value()) << "taken, expected exit " << (int) mistake.code << " saying " << mistake.says;
    EXPECT_EQ (outcome.failure->code, mistake.code) << outcome.failure->message;
    EXPECT_TRUE (outcome.failure->message.contains (mistake.says)) << outcome.failure->message << "\ndoes not say: " << mistake.says;
}
