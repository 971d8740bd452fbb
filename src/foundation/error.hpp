// The game-logic error: carries the message text the player or developer sees. Loaders
// catch it and fall back; one that reaches the frame loop ends the program (status 1).
#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace korvel
