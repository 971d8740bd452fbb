// Setting game-mode fields from data: the catalogue's tables name record fields as the
// record's design does (`tempo`, `step-mode?`, `greatCircle`, ...) and give their values in
// the data notation of foundation/datum.hpp.
//
// Value forms: flags #t/#f; numbers; names for shapes, environments, textures and tags;
// lists of names; texts as a string (a literal), a tag, or (tag number ...); scenarios as
// (procedure text ...); rules and controls windows as (play-mode more); physics parameters
// as `default` or (field value ...); sending descriptions as lists of forms.
#pragma once

#include <string_view>

#include "foundation/value.hpp"
#include "modes/game_mode.hpp"

namespace korvel {

// Sets one field of mode. Throws korvel::Error naming the field for an unknown field, a
// field the data may not set (name, parent, children-name), or a value of the wrong form.
void set_game_mode_field(GameMode& mode, std::string_view field, const Value& value);

// The text a value names (see above); throws korvel::Error for another form.
TextRef text_ref_of(const Value& value, std::string_view where);

}  // namespace korvel
