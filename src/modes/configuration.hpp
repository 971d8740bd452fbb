// Puzzle configurations: the fixed set-up of one play (planet shape, the marbles already
// lying on it, the marbles sent one by one, the starting camera and planet orientation),
// looked up by the name of the game mode that plays it. Puzzles and the bonus waves take
// their set-up from the built-in table; a name the table lacks gives an empty set-up.
//
// The table's text form is the one the developer editor writes and reads back:
//   (set! KorvelConfigurationsTable
//     (make-KorvelConfigurationsTable
//       (list (KorvelConfiguration name: 'Enigma_Airborn_01 shape: 'CubicBaseA
//                snapshot: '((stationary?: #t type: 0 pos: (0. 3.2 0.)) ...)
//                wave: '((rank: 0 type: 0 comet?: #f tempo: 0 dir: (0. 1. 0.)))
//                camera-pivot: (make-pivot '(1. 0. 0. 0.) '(0. 0. 18.)))
//             ...)))
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/maths.hpp"
#include "signals/value.hpp"

namespace korvel {

// A marble on the shape at the start.
struct SnapshotItem {
    bool is_stationary = false;  // fixed in place
    int type = 0;                // marble kind
    Vec3 pos;
    friend bool operator==(const SnapshotItem&, const SnapshotItem&) = default;
};

// A marble to send; items are listed from the highest rank down to 0.
struct WaveItem {
    int rank = 0;
    int type = 0;
    bool is_comet = false;
    int tempo = 0;  // 0, 1 or 2
    Vec3 dir;       // unit direction
    friend bool operator==(const WaveItem&, const WaveItem&) = default;
};

// An unset field is nullopt (the empty configuration has only its name).
struct KorvelConfiguration {
    std::string name;
    std::optional<std::string> desc;
    std::optional<std::string> shape;
    std::optional<int> shape_scale_index;
    std::optional<std::vector<SnapshotItem>> snapshot;
    std::optional<std::vector<WaveItem>> wave;
    std::optional<Pivot> camera_pivot;
    std::optional<Pivot> planet_pivot;
    friend bool operator==(const KorvelConfiguration&, const KorvelConfiguration&);
};

// The text form that rebuilds config: a constructor call with name: and every set field.
std::string export_configuration(const KorvelConfiguration& config);
// Builds a configuration from a constructor call form. The keys the editor used to write
// (version:, properties:, dynamic-snapshot:, ...) are accepted and ignored; any other key
// or a value of the wrong kind throws korvel::Error naming the key.
KorvelConfiguration configuration_from_form(const Value& form);

class KorvelConfigurationsTable {
public:
    KorvelConfigurationsTable() = default;
    // Throws korvel::Error when two configurations share a name.
    explicit KorvelConfigurationsTable(std::vector<KorvelConfiguration> configurations);

    // The entry of name, or nullptr. Entries are shared: holders see later saves.
    std::shared_ptr<KorvelConfiguration> find(const std::string& name) const;
    std::size_t size() const { return entries_.size(); }
    // Names in sorted order.
    std::vector<std::string> names() const;

    // Copies into config the fields of the entry for name, or the empty configuration of
    // that name when there is none.
    void load_config(KorvelConfiguration& config, const std::string& name) const;
    // Overwrites the entry of config's name in place, or stores a copy under that name.
    void save_config(const KorvelConfiguration& config);

    // The whole table as text, sorted by name; parse() reads it back. parse() throws
    // korvel::Error (naming source and place) on malformed text.
    std::string to_text() const;
    static KorvelConfigurationsTable parse(std::string_view text, std::string_view source = "configurations");

    // Developer save and load of the table file: on failure they print one line naming
    // the file and change nothing, answering false.
    bool save_file(const std::string& path) const;
    bool load_file(const std::string& path);

private:
    std::map<std::string, std::shared_ptr<KorvelConfiguration>> entries_;
};

// The developer table file, relative to the program's folder.
inline constexpr const char* configurations_table_file = "KorvelEngine/KorvelConfigurations.txt";

// The game's table (empty until the catalogue installs the built-in one). With a source
// set, the first call builds the table from it; a source that throws is tried again on the
// next call.
KorvelConfigurationsTable& korvel_configurations_table();
// Makes the game's table come from source when it is first asked for, in place of what it
// holds now, so a start does not wait for a table it may never look at.
void set_configurations_source(std::function<KorvelConfigurationsTable()> source);

// Copies into config the game table's set-up for name (the empty one when missing).
void load_config(KorvelConfiguration& config, const std::string& name);

}  // namespace korvel
