// The game-logic error: carries the message text the player or developer sees. Loaders
// catch it and fall back; one that reaches the frame loop ends the program (status 1).
// A FatalError is for internal state that cannot be trusted any more: nothing catches it
// but the frame loop, which ends the program with status 70.
#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

class FatalError : public std::runtime_error {
public:
    explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace korvel
