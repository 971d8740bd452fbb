// Messages a source reads at its next update, oldest first.
#pragma once

namespace korvel {

enum class AudioMessage {
    start,          // a new source's first message; nothing acts on it
    stop,           // the sequence stops looping and plays out
    abort,          // the same, and the fader falls to 0, then the source ends
    absolute_stop,  // added by the engine to the update in which the source ends
};

}  // namespace korvel
