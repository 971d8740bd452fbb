/*
 * Keeps the sounds of running marbles in three maps, so that they can be stopped later by key.
 * Travel and burning sounds are keyed by ball, and each call first stops that ball's previous
 * entry; reactions are keyed by an id that play hands out. Empty source lists are not stored, and
 * the destructor stops what the maps still hold.
 */
#include "sound/marble_sounds.hpp"

namespace korvel {

namespace {

// The returned function shares ownership of the position, so it stays readable while a sound fades
// after the marble is gone; a null pointer yields the origin.
std::function<Vec3()> follow(std::shared_ptr<const Vec3> position) {
    if (!position) return [] { return Vec3{}; };
    return [position] { return *position; };
}

// Stops what a key holds and forgets it.
void stop_entry(std::map<int, AudioSources>& m, int key) {
    auto it = m.find(key);
    if (it == m.end()) return;
    abort_politely(it->second);
    m.erase(it);
}

}  // namespace

MarbleSounds::~MarbleSounds() { stop_all(); }

void MarbleSounds::travel(int ball, bool on, bool step_mode, SoundMarbleMode mode, int kind,
                          std::shared_ptr<const Vec3> position) {
    stop_entry(travel_, ball);
    if (!on) return;
    const AudioDefinition d = snd_marble_travel(sounds_, step_mode, mode, kind);
    if (!d) return;
    AudioSources s = sounds_.engine().source(d, {.position = SourcePosition(follow(std::move(position)))});
    if (!s.empty()) travel_[ball] = std::move(s);
}

void MarbleSounds::ignited(int ball, bool on, SoundMarbleMode world_mode, bool comet, std::shared_ptr<const Vec3> position) {
    stop_entry(ignited_, ball);
    if (!on) return;
    AudioSources s = sources_marble_ignited(sounds_, world_mode, comet, follow(std::move(position)));
    if (!s.empty()) ignited_[ball] = std::move(s);
}

int MarbleSounds::play(const AudioDefinition& definition, const Vec3& position) {
    const int id = next_++;
    if (next_ <= 0) next_ = 1;
    if (definition) {
        AudioSources s = sounds_.engine().source(definition, {.position = SourcePosition(position)});
        if (!s.empty()) reactions_[id] = std::move(s);
    }
    // The id is returned even when nothing was started; stop then finds no entry and does nothing.
    return id;
}

void MarbleSounds::launched(const Vec3& position) {
    const AudioDefinition d = sounds_.menu_sound("strategy-marbles", "fade");
    if (d) sounds_.engine().source(d, {.position = SourcePosition(position)});
}

int MarbleSounds::spark(const Vec3& position) { return play(sounds_.pre_launch_spark(), position); }
int MarbleSounds::lightning(const Vec3& position) { return play(sounds_.snd_lightning(), position); }
void MarbleSounds::stop(int sound) { stop_entry(reactions_, sound); }

void MarbleSounds::stop_all() {
    for (auto* m : {&travel_, &ignited_, &reactions_}) {
        for (auto& [key, s] : *m) abort_politely(s);
        m->clear();
    }
}

}  // namespace korvel
