// The two commands: they read the same options and session files and share most exit codes; each
// has a few of its own.
#pragma once

namespace session
{
enum class Command
{
    render,
    play
};

// Which commands take an option or give an exit code.
enum Commands
{
    forRender = 1,
    forPlay = 2,
    forBoth = forRender | forPlay
};

constexpr int bitOf (Command command) { return command == Command::render ? forRender : forPlay; }
constexpr bool among (int commands, Command command) { return (commands & bitOf (command)) != 0; }

constexpr const char* commandName (Command command) { return command == Command::render ? "zelvora-render" : "zelvora-play"; }
constexpr Command otherThan (Command command) { return command == Command::render ? Command::play : Command::render; }
} // namespace session
