/*
 * Builds the table of puzzle set-ups. A layout is described in face coordinates through Build,
 * whose Layer turns each spot into a point on the planet, while wave_items turns a string of
 * letters into the marbles to send. built_in_designs takes the hundred puzzles in play order, from
 * the hand-written lists or from the seeded generator, then fills the other configuration names
 * with bonus waves and tutorial entries. Generated layouts rest on the exact sequence of Dice
 * draws, so a changed draw changes the puzzles. configurations_text writes the result out.
 */
#include "design.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "data/catalogue/catalogue.hpp"
#include "foundation/error.hpp"
#include "puzzle_run.hpp"
#include "table_check.hpp"

namespace korvel {

namespace {

// The marble kinds as they are stored in snapshots and waves and printed after "type:". The letter
// K has two readings here: kind_of takes it as the black marble, face_of as a face of the planet.
constexpr int C = 0, M = 1, Y = 2, G = 3, R = 4, W = 7, K = 8;
// The flat puzzle cube: its faces are drawn at 3.2 from the centre.
constexpr double cube_face = 3.2;
constexpr double row_step = 1.0;       // touching marbles
// With centres one unit apart as touching, the third centre lies sqrt(1 - 0.5 * 0.5) = 0.866 above
// the middle of the other two.
constexpr double tri_height = 0.866;   // the third marble of a touching triangle

// The frame of one face: n points out of the planet, u and v span the face. All three have length
// one, so the coordinates a and b of a spot are plain distances from the centre of the face.
struct Face {
    Vec3 n, u, v;
};

// On the four side faces v points up (+y). On T the v axis runs toward F and on B toward K, and
// there u x v is -n where the side faces have +n, so a layout moved between a side face and T or B
// turns into its mirror image seen from outside.
Face face_of(char f) {
    switch (f) {
        case 'T': return {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
        case 'B': return {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}};
        case 'F': return {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
        case 'K': return {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}};
        case 'R': return {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
        case 'L': return {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    }
    throw Error(std::string("no face ") + f);
}

// Lays marbles onto a planet: on the puzzle cube straight onto its faces, on any other
// shape by a ray along the face normal, so that every marble rests where the physics
// would put it.
class Layer {
public:
    explicit Layer(const std::string& mode_name, std::optional<std::string> shape) : shape_(shape) {
        // This shape is the flat cube that place() can work out by itself, so no game is started
        // for it and run_ stays null. A missing shape is not the same as the cube: it goes through
        // PuzzleRun too.
        if (shape_ && *shape_ == "CubicBaseA") return;
        KorvelConfiguration c;
        c.name = mode_name;
        c.shape = shape;
        run_ = std::make_unique<PuzzleRun>(mode_name, c);
        run_->tick();  // installs the planet in the physics
    }
    // Turns spot (a, b) of face f into a position. On the flat cube T with a = 1, b = 0 gives (1,
    // 3.2, 0). On other shapes the answer comes from the physics of the run started in the
    // constructor, so the height over the face may differ from spot to spot.
    Vec3 place(char f, double a, double b) const {
        const Face fc = face_of(f);
        const Vec3 flat = cube_face * fc.n + a * fc.u + b * fc.v;
        if (!run_) return flat;
        const MarbleDynamics& d = *run_->world().global->test.motion.dynamics;
        // The ray starts 12 out along the normal and runs back parallel to it, so it keeps the
        // same a and b as the flat spot. The start has to lie outside the shape for the ray to
        // meet its outer surface.
        const Vec3 from = 12.0 * fc.n + a * fc.u + b * fc.v;
        RayCast hit = d.ray_cast(from, -1.0 * fc.n);
        if (hit.nb_collisions > 0) return hit.position;
        // Nothing below (a hole in the shape): snap toward the centre instead.
        RayCast s = d.snap_on_planet(flat);
        // When the snap finds nothing either, the flat cube position is used, so place() returns a
        // position for each known face and does not fail on a gap.
        return s.nb_collisions > 0 ? s.position : flat;
    }

private:
    std::optional<std::string> shape_;
    // Null means the flat cube, and place() then returns before it touches the physics.
    std::unique_ptr<PuzzleRun> run_;
};

// Accepts capitals only; grid() raises its lower case letters before it asks. Any other character
// throws, so a typing slip in a layout or a wave stops the build.
int kind_of(char c) {
    switch (c) {
        case 'C': return C;
        case 'M': return M;
        case 'Y': return Y;
        case 'G': return G;
        case 'R': return R;
        case 'W': return W;
        case 'K': return K;
    }
    throw Error(std::string("no marble letter ") + c);
}

}  // namespace

// Reads the letters in sending order but returns the list reversed, with the rank telling the real
// order. "C* M" gives M with rank 1 first and then the C comet with rank 0. The same tempo goes to
// each marble.
std::vector<WaveItem> wave_items(const std::string& w, int tempo) {
    std::vector<WaveItem> out;
    std::vector<WaveItem> items;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] == ' ') continue;
        WaveItem it;
        it.type = kind_of(w[i]);
        // The star is consumed together with its letter. A star at the start or after a space is
        // read as a marble letter and makes kind_of throw.
        if (i + 1 < w.size() && w[i + 1] == '*') it.is_comet = true, ++i;
        it.tempo = tempo;
        items.push_back(it);
    }
    // Listed from the highest rank down to 0, rank 0 going first.
    const int n = int(items.size());
    // Walks in sending order and inserts at the front, which is what leaves the highest rank first
    // in the result.
    for (int r = 0; r < n; ++r) {
        WaveItem it = items[std::size_t(r)];
        it.rank = r;
        // Spreads the marbles sideways, odd ranks to one side and even ranks to the other, further
        // out as the rank grows: rank 0 gets 0, ranks 1 and 2 get -0.18 and 0.18, ranks 3 and 4
        // get -0.36 and 0.36. From rank 7 on the factor is capped at 1 and the offset stays at 0.6
        // either way.
        const double a = 0.6 * (r % 2 ? -1.0 : 1.0) * std::min(1.0, 0.3 * ((r + 1) / 2));
        // Ranks 2, 5, 8 and so on also lean along z. The y part is fixed at 0.8, so the vector is
        // never zero and can be normalized.
        it.dir = normalize(Vec3{a, 0.8, r % 3 == 2 ? 0.6 : 0.0});
        out.insert(out.begin(), it);
    }
    return out;
}

namespace {

// A set-up under construction.
class Build {
public:
    Build(std::string name, std::optional<std::string> shape, std::string idea)
        : layer_(name, shape), idea_(std::move(idea)) {
        // The name and the shape are moved only here in the body, because layer_ is built from
        // both of them in the initializer list before.
        c_.name = std::move(name);
        c_.shape = std::move(shape);
        c_.shape_scale_index = 0;
        // Snapshot and wave start as present but empty, not as unset. configurations_text makes
        // that difference for the wave: an empty one is written as '() and an unset one is left
        // out.
        c_.snapshot = std::vector<SnapshotItem>{};
        c_.wave = std::vector<WaveItem>{};
        c_.camera_pivot = make_pivot(quat_identity, Vec3{0.0, 0.0, 18.0});
        c_.planet_pivot = make_pivot(quat_identity, Vec3{});
    }
    // Lays one marble of kind k; the other layout methods all end up here. Marbles are stationary
    // unless the caller says otherwise, and nothing checks whether two of them overlap, so the
    // spacing is up to the caller.
    Build& at(int k, char f, double a, double b, bool stationary = true) {
        // Kept as the text writes it, so that the set-up read back plays the same.
        auto hundredth = [](double x) { return std::round(x * 100.0) / 100.0; };
        const Vec3 p = layer_.place(f, a, b);
        c_.snapshot->push_back({stationary, k, Vec3{hundredth(p.x), hundredth(p.y), hundredth(p.z)}});
        return *this;
    }
    // Starts at a and grows toward larger a, it is not centred. A row of three in the middle of a
    // face therefore starts at -1 and a pair at -0.5.
    Build& line(int k, char f, int n, double a, double b, bool st = true) {
        for (int i = 0; i < n; ++i) at(k, f, a + i * row_step, b, st);
        return *this;
    }
    // Three touching marbles: two side by side and one above their middle.
    Build& tri(int k, char f, double a, double b, bool st = true) {
        return at(k, f, a, b, st).at(k, f, a + 1.0, b, st).at(k, f, a + 0.5, b + tri_height, st);
    }
    // A heart of one kind with an arc of three touching marbles of another around it.
    Build& ring(int heart, int k, char f, double a, double b, bool st = true) {
        // The heart sits at (a, b) and the arc at 0, 60 and 120 degrees around it. Each arc marble
        // is one unit from the heart, for example (0.5, 0.866) has length 1, and one unit from the
        // next, so the heart has three touching neighbours while its lower side stays open.
        at(heart, f, a, b, st);
        at(k, f, a + 1.0, b, st).at(k, f, a + 0.5, b + tri_height, st).at(k, f, a - 0.5, b + tri_height, st);
        return *this;
    }
    // A picture of one face, rows from the top down, one character a spot a unit apart
    // (touching), the picture centred on the face: a marble letter (C M Y G R W K) lays a
    // stationary marble, its lower case a loose one, '.' nothing. Loose marbles belong
    // where they cannot roll: in the middle of the face or held by stationary ones.
    Build& grid(char f, const std::vector<std::string>& rows) {
        // Puts the middle of the picture at the centre of the face. For {"CCC", "CYC"} top is 0.5
        // and left is -1, so Y lands at (0, -0.5) and touches the cyan at its left, at its right
        // and above it. Diagonal neighbours are 1.41 apart and do not touch.
        const double top = 0.5 * double(rows.size() - 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Each row is centred by its own length. Rows of one picture need equal lengths,
            // filled up with '.', or a shorter row slides out of its columns: a single "G" under
            // "GKG" would stand below the K and not below the first G.
            const double left = -0.5 * double(rows[i].size() - 1);
            for (std::size_t j = 0; j < rows[i].size(); ++j) {
                const char ch = rows[i][j];
                if (ch == '.') continue;
                // The cast to unsigned char is needed because islower and toupper are undefined
                // for negative char values.
                const bool loose = std::islower(static_cast<unsigned char>(ch));
                at(kind_of(char(std::toupper(static_cast<unsigned char>(ch)))), f, left + double(j), top - double(i), !loose);
            }
        }
        return *this;
    }
    // The wave in sending order: letters, a * after a letter makes it a comet.
    Build& wave(const std::string& w, int tempo = 1) {
        // Replaces the wave set before, it does not append, so a set-up has to give its whole wave
        // in one call.
        c_.wave = wave_items(w, tempo);
        return *this;
    }
    // Leaves both pivots unset, so that the written entry has no camera-pivot and no planet-pivot
    // key.
    Build& no_pivots() {
        c_.camera_pivot.reset();
        c_.planet_pivot.reset();
        return *this;
    }
    Build& desc(std::string d) {
        c_.desc = std::move(d);
        return *this;
    }
    // Hands out copies, and the Build stays usable afterwards. The idea is the one given to the
    // constructor; generated() and bonus() pass an empty one and fill it in on the returned
    // Design.
    Design done() { return {c_, idea_}; }

private:
    Layer layer_;
    KorvelConfiguration c_;
    std::string idea_;
};

// A small deterministic source for the generated layouts.
struct Dice {
    // The whole state of the generator. Unsigned arithmetic wraps at 64 bits by definition, so a
    // seed gives the same sequence on each platform.
    std::uint64_t s;
    explicit Dice(std::uint64_t seed) : s(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    // Gives a number from 0 to n - 1; n must be above zero, since it is the divisor. Each call
    // moves the state on by one step, so adding, dropping or reordering a call changes all draws
    // after it.
    int below(int n) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the top 31 bits of the state, because the low bits of such a multiply-and-add
        // sequence repeat after short cycles. The value also fits an int.
        return int((s >> 33) % std::uint64_t(n));
    }
};

using Maker = std::function<Design(const std::string& name)>;

// A cyan chain around two hearts: each heart touches three cyan, and the cyan all touch.
void two_hearts(Build& b, char f, int first, int second) {
    // With the common shift of -0.1 left out, the first heart is at (-1, 0) and touches (0, 0),
    // (-0.5, 0.866) and (-1.5, 0.866), and the second at (0.5, -0.866) touches (0, 0), (1, 0) and
    // (1.5, -0.866). The cyan at (0, 0) is shared and joins both halves into one cluster, so one
    // pop reaches both hearts.
    for (auto [a, c] : {std::pair{0.0, 0.0}, {-0.5, tri_height}, {-1.5, tri_height}, {1.0, 0.0}, {1.5, -tri_height}})
        b.at(C, f, a - 0.1, c, true);
    // These places already contain the shift of -0.1 of the chain above; a change to one has to be
    // made to the other as well. The hearts are 1.73 apart and do not touch each other.
    b.at(first, f, -1.1, 0).at(second, f, 0.4, -tri_height);
}

// ---- the first three levels, one by one ------------------------------------------------

std::vector<Maker> first_levels() {
    // The place in this list is the place in play: built_in_designs gives entry i the i-th name of
    // play_order(). The thirty entries fill levels 0 to 2, ten each. One entry fewer would leave a
    // name that generated_design refuses, because it only serves the names from index 30 on.
    std::vector<Maker> m;
    auto add = [&m](std::optional<std::string> shape, std::string idea, std::function<void(Build&)> f) {
        // Each maker keeps its own copies of shape, idea and f, so it can be called after this
        // function has returned. The name comes in only then, which lets the list be put in a new
        // order without touching the entries.
        m.push_back([shape, idea, f](const std::string& name) {
            Build b(name, shape, idea);
            f(b);
            return b.done();
        });
    };
    const std::string cube = "CubicBaseA";
    // Initiate: the rules in the order the rules pages give them.
    add(cube, "Three frozen cyan on top: turn the planet and drop the fourth cyan to pop them", [](Build& b) {
        b.at(C, 'T', -1, 0).at(C, 'T', 0, 0).at(C, 'T', 1, 0).wave("C", 0);
    });
    add(cube, "Two colours on opposite faces: each marble completes its own cluster of three", [](Build& b) {
        b.line(C, 'T', 3, -1, 0).line(M, 'B', 3, -1, 0).wave("C M", 0);
    });
    add(cube, "Gather four cyan around the lone yellow: their popping blows it up", [](Build& b) {
        // The only marble on the planet is a loose one; all four cyan have to come from the wave.
        b.at(Y, 'B', 0, 0, false).wave("C C C C", 1);
    });
    add(cube, "Pop the cyan arc and the yellow in its middle bursts into a fireball", [](Build& b) {
        b.ring(Y, C, 'T', 0, -0.4).wave("C", 0);
    });
    add(cube, "Two cyan arcs, two hearts to blow: pop each arc in turn", [](Build& b) {
        b.ring(Y, C, 'T', 0, -0.4).ring(M, C, 'F', 0, -0.4).wave("C C", 0);
    });
    add(cube, "One cyan cluster holds a yellow and a magenta: pop it once and both explode", [](Build& b) {
        two_hearts(b, 'T', Y, M);
        b.wave("C", 0);
    });
    add(cube, "Drop the yellow into the cyan pocket first, then pop the pocket around it", [](Build& b) {
        // The arc that ring() would lay, but with the heart's place left empty. A marble that
        // lands at (0, 0) touches all three cyan at once.
        b.at(C, 'F', 1, 0).at(C, 'F', 0.5, tri_height).at(C, 'F', -0.5, tri_height).wave("Y C", 0);
    });
    add(cube, "Cyan first on top frees the yellow; then yellow on the front blows the magenta", [](Build& b) {
        // The top heart and the front arc have the same colour, which is how the two clusters are
        // linked: the yellow of the wave is meant for the front arc, which holds the magenta.
        b.ring(Y, C, 'T', 0, -0.4).ring(M, Y, 'F', 0, -0.4).wave("C Y", 0);
    });
    add(cube, "A pair needs two: the first cyan waits beside it as support for the second", [](Build& b) {
        b.line(C, 'T', 2, -0.5, 0).wave("C C", 0);
    });
    add(cube, "Park the first yellow by the yellow pair, pop the cyan arc, then finish the yellows", [](Build& b) {
        b.ring(M, C, 'T', 0, -0.4).line(Y, 'F', 2, -0.5, 0).wave("Y C Y", 0);
    });
    // Apprentice: more faces, more colours, an order to find.
    add(cube, "Three faces, three colours: send each marble to its own cluster", [](Build& b) {
        b.tri(C, 'T', -0.5, -0.4).tri(M, 'F', -0.5, -0.4).tri(Y, 'R', -0.5, -0.4).wave("C M Y");
    });
    add(cube, "Clear the yellow for good: the cyan arc frees one, the front cluster takes the rest", [](Build& b) {
        b.ring(Y, C, 'T', 0, -0.4).tri(Y, 'F', -0.5, -0.4).wave("C Y");
    });
    add(cube, "Two pairs, two colours: each pair takes two marbles", [](Build& b) {
        b.line(C, 'T', 2, -0.5, 0).line(M, 'F', 2, -0.5, 0).wave("C C M M");
    });
    add(cube, "Two cyan clusters far apart: pop them one after the other", [](Build& b) {
        b.tri(C, 'T', -0.5, -0.4).tri(C, 'B', -0.5, -0.4).wave("C C");
    });
    add(cube, "Keep a magenta by its pair while the cyan work, then complete it", [](Build& b) {
        b.ring(M, C, 'T', 0, -0.4).line(M, 'F', 2, -0.5, 0).tri(C, 'B', -0.5, -0.4).wave("M C C M");
    });
    add(cube, "Loose marbles roll to the middle of their face: let them gather, then pop", [](Build& b) {
        // The three loose marbles start 2 and 2.24 apart, so none of them touches another before
        // it rolls.
        b.at(C, 'T', -1, -1, false).at(C, 'T', 1, -1, false).at(C, 'T', 0, 1, false);
        b.at(M, 'F', -1, -1, false).at(M, 'F', 1, -1, false).at(M, 'F', 0, 1, false).wave("C M");
    });
    add(cube, "Two cyan arcs around yellow hearts on two faces: two pops, two fireballs", [](Build& b) {
        b.ring(Y, C, 'T', 0, -0.4).ring(Y, C, 'L', 0, -0.4).wave("C C");
    });
    add(cube, "Four faces, four colours: the order of the wave decides the turns", [](Build& b) {
        b.tri(C, 'T', -0.5, -0.4).tri(M, 'B', -0.5, -0.4).tri(Y, 'L', -0.5, -0.4).tri(G, 'R', -0.5, -0.4);
        b.wave("C M Y G");
    });
    add(cube, "A chain of hearts: cyan frees yellow, yellow frees magenta, magenta frees green", [](Build& b) {
        b.ring(Y, C, 'T', 0, -0.4).ring(M, Y, 'F', 0, -0.4).ring(G, M, 'R', 0, -0.4).wave("C Y M");
    });
    add(cube, "A pair on top and a yellow arc on the front: mind which marble goes where", [](Build& b) {
        b.line(C, 'T', 2, -0.5, 0).ring(M, Y, 'F', 0, -0.4).wave("C Y C");
    });
    // Clever: comets, white and black marbles, bridges.
    add(cube, "The comet freezes the loose cyan where they lie; the last cyan pops them all", [](Build& b) {
        b.at(C, 'T', -1, -1, false).at(C, 'T', 1, -1, false).at(C, 'T', 0, 1, false).wave("C* C");
    });
    add(cube, "A white marble takes the colour of the first marble it touches", [](Build& b) {
        b.tri(C, 'T', -0.5, -0.4).wave("W");
    });
    add(cube, "Two whites for two clusters: each turns the colour of the cluster it lands on", [](Build& b) {
        b.tri(C, 'T', -0.5, -0.4).tri(M, 'F', -0.5, -0.4).wave("W W");
    });
    add(cube, "Black only goes by popping: pop the cyan around it", [](Build& b) {
        b.ring(K, C, 'T', 0, -0.4).wave("C");
    });
    add(cube, "Colour first, white after: each white completes a cluster a colour began", [](Build& b) {
        b.line(C, 'T', 2, -0.5, 0).line(M, 'F', 2, -0.5, 0).wave("C W M W");
    });
    add(cube, "Comets of two colours freeze two loose groups; the plain marbles pop them", [](Build& b) {
        b.at(M, 'F', -1, -1, false).at(M, 'F', 1, -1, false).at(M, 'F', 0, 1, false);
        b.at(C, 'T', -1, -1, false).at(C, 'T', 1, -1, false).at(C, 'T', 0, 1, false).wave("M* C* M C");
    });
    add(cube, "Two cyan pairs with a gap between: one marble in the gap bridges them", [](Build& b) {
        // The pairs stand at -1.6, -0.6 and 0.6, 1.6. The inner two are 1.2 apart, too far to
        // touch, yet near enough for one marble to touch both: at (0, 0.8) its distance to each is
        // sqrt(0.36 + 0.64) = 1.
        b.line(C, 'T', 2, -1.6, 0).line(C, 'T', 2, 0.6, 0).wave("C");
    });
    add(cube, "Three pairs on three faces: a comet first on each makes it three, its marble pops it", [](Build& b) {
        b.line(C, 'T', 2, -0.5, 0).line(M, 'F', 2, -0.5, 0).line(Y, 'R', 2, -0.5, 0).wave("C* C M* M Y* Y");
    });
    add(cube, "Two cyan clusters with two strangers each: two pops, four explosions", [](Build& b) {
        two_hearts(b, 'T', Y, M);
        two_hearts(b, 'F', G, R);
        b.wave("C C", 1);
    });
    add(cube, "A comet, a white and a black heart: freeze, colour, then pop", [](Build& b) {
        b.ring(K, M, 'T', 0, -0.4).at(C, 'F', -1, -1, false).at(C, 'F', 1, -1, false).at(C, 'F', 0, 1, false);
        b.wave("C* C W");
    });
    return m;
}

// ---- the last puzzles of the Oracle level, one by one -------------------------------------

// The largest puzzles, drawn face by face. Each face holds one piece: a frame that pops
// with one marble of its colour around a pool or a heart of another, a cross around a heart
// (a heart with three or more popping neighbours explodes with them), a black heart that only
// goes that way, a pair that a comet makes three, a lone marble that two comets build up.
// They are dealt to the level's last places in the order of the solver's effort.
const std::map<std::string, Maker>& last_puzzles() {
    // Built on the first call and then kept, so the returned reference stays valid. Being listed
    // here also takes a name out of the generator: generated_puzzle_level gives -1 for it, and
    // built_in_designs looks here first.
    static const std::map<std::string, Maker> m = [] {
        std::map<std::string, Maker> out;
        auto add = [&out](const char* name, std::string idea, std::function<void(Build&)> f) {
            out[name] = [idea, f](const std::string& n) {
                // All these puzzles use the large shape, so their marbles are laid by ray against
                // the running physics and not by the flat cube formula.
                Build b(n, std::string("CubicBase"), idea);
                f(b);
                return b.done();
            };
        };
        add("Enigma_Airborn_67", "Five arcs hold five hearts, one of them black: pop each arc with its colour; a comet makes the yellow pair three",
            [](Build& b) {
                b.grid('T', {"CCC", "CYC"});
                b.grid('F', {"MMM", "MCM"});
                b.ring(M, Y, 'R', 0, -0.4);
                b.grid('B', {"GGG", "GKG"});
                b.ring(G, R, 'L', 0, -0.4);
                b.grid('K', {"YY"});
                b.wave("C M Y G R Y* Y", 2);
            });
        add("Enigma_Airborn_79", "Three frames around their hearts: a frame pops with one marble and blows its heart; comets for the pairs",
            [](Build& b) {
                b.grid('T', {"CCC", "CYC", "CCC"});
                b.grid('F', {"MM.", "MKM", "MMM"});
                b.grid('R', {"GGG", "GRG", "GGG"});
                b.grid('L', {"YY"});
                b.grid('B', {"RR"});
                b.grid('K', {"ccc"});
                b.wave("C M G Y* Y R* R C", 2);
            });
        add("Enigma_Airborn_86", "A magenta pool in a cyan frame: pop the frame and the pool stays for its own marble; pairs wait for their comets",
            [](Build& b) {
                // A four by four picture: the rows and columns lie at -1.5, -0.5, 0.5 and 1.5, so
                // twelve stationary cyan enclose four loose magenta and keep them from rolling
                // off.
                b.grid('T', {"CCCC", "CmmC", "CmmC", "CCCC"});
                b.grid('F', {"MMYY"});
                b.grid('R', {"ggg", "ggg"});
                b.grid('B', {"RRR", "RKR"});
                b.grid('L', {"yyy"});
                b.grid('K', {"CCC", ".c."});
                b.wave("C M M* M Y* Y G R Y C", 2);
            });
        add("Enigma_Airborn_66", "Black hearts in every frame, and a lone yellow that only two comets can build into a cluster",
            [](Build& b) {
                b.grid('T', {"CCC", "CKC", "CCC"});
                b.grid('F', {"MMMM", "MKKM", "MMMM"});
                b.grid('B', {"gg", "gg"});
                b.grid('L', {"RRRR", "RyyR", "RyyR", "RRRR"});
                b.grid('K', {"ccc"});
                b.grid('R', {"Y"});
                b.wave("C M G R Y C* C Y* Y* Y", 2);
            });
        add("Enigma_Airborn_75", "Two frames, two pools, two hearts, then a yellow pair that one comet makes three and a lone magenta that two comets build up",
            [](Build& b) {
                b.grid('T', {"CCCC", "CmmC", "CmmC", "CCCC"});
                b.grid('F', {"YYYY", "YggY", "YggY", "YYYY"});
                b.grid('R', {"RRR", "RCR"});
                b.grid('B', {"M"});
                b.grid('L', {"YY"});
                // The dots keep the last G under the first column. The black heart has green at
                // its left, at its right and above it, and nothing below.
                b.grid('K', {"GGG", "GKG", "G.."});
                b.wave("C M Y G R Y* Y M* M* M G", 2);
            });
        add("Enigma_Airborn_89", "Every piece at once on six full faces: frame and pool, hearts black and yellow, a loose block, pairs and a lone cyan for the comets",
            [](Build& b) {
                b.grid('T', {"CCC.", "CyyC", "CyyC", "CCCC"});
                b.grid('F', {"MM.", "MKM", "MMM"});
                b.grid('R', {"ggg", "ggg"});
                b.grid('B', {"RRR", "RYR"});
                b.grid('L', {"YYYY", "YKKY", "YYYY"});
                // Three separate pieces on one face. The cyan in the centre is 1.41 from the
                // nearest green and from the nearest red, so it touches neither pair.
                b.grid('K', {"GG...", "..C..", "...RR"});
                b.wave("C Y M G R Y G* G C* C* C R* R", 2);
            });
        return out;
    }();
    return m;
}

// ---- the later levels, from the same pieces ---------------------------------------------

struct PieceKind {
    enum { tri, pair, ring, black_ring, loose, bridge } kind;
};

// A generated puzzle: its clusters on distinct faces, the wave built cluster by cluster.
// The layout follows from the name it was found under (layout), the seed and the level.
Design generated(const std::string& name, const std::string& layout, int level, int seed, const std::vector<std::string>& shapes) {
    // Hashes the layout name character by character in fixed 64-bit arithmetic. The value has to
    // be the same on each machine, which std::hash does not promise, because the table of seeds
    // relies on it.
    std::uint64_t h = 1469598103934665603ull;
    for (char ch : layout) h = (h ^ std::uint64_t(static_cast<unsigned char>(ch))) * 1099511628211ull;
    // Seed and level are mixed in after the name, so one name gives a different layout for each
    // seed. The name of the puzzle that receives the layout plays no part in it.
    Dice d(h + std::uint64_t(seed) * 977 + std::uint64_t(level) * 131);
    // The first draw picks the shape. The list must not be empty, and the lists of levels 0 to 2
    // are; generated_design keeps those levels away. A longer or shorter list changes the shape of
    // seeds already chosen.
    const std::string shape = shapes[std::size_t(d.below(int(shapes.size())))];
    const int colours[] = {C, M, Y, G, R};
    const char faces[] = {'T', 'F', 'R', 'B', 'L', 'K'};
    const char letters[] = {'C', 'M', 'Y', 'G', 'R'};
    // Seeds from 100 on give the plainer layouts: fewer clusters, none loose, whites only
    // on clusters they cannot miss.
    const bool plain = seed >= 100;
    // The number of clusters grows with the level: 3 or 4 on level 3, 4 or 5 on level 6, 5 or 6 on
    // level 9. The cap of 6 matches the six faces, as cluster i takes faces[i]. Plain layouts stop
    // at 4.
    const int nb = std::min(plain ? 4 : 6, 2 + level / 3 + d.below(2));
    Build b(name, shape, "");
    std::string wave;
    std::vector<std::string> parts;
    int whites = 0, comets = 0, pairs = 0, hearts = 0, blacks = 0, bridges = 0, looses = 0;
    for (int i = 0; i < nb; ++i) {
        const int ci = d.below(5);
        const int k = colours[ci];
        const char L = letters[ci];
        const char f = faces[i];
        int roll = d.below(10);
        // In a plain layout the rolls 8 and 9, which would give a loose group, are drawn again
        // among 0 to 3 and become a triangle or a pair.
        if (plain && roll >= 8) roll = d.below(4);
        // From level 4 on a cluster gets a white with a chance of 2 + level / 3 in ten: three in
        // ten on level 4, five in ten on level 9. Below level 4 the condition stops early and no
        // number is drawn. In plain layouts only triangles and pairs keep their white, but the
        // draw is made all the same.
        const bool white = level >= 4 && d.below(10) < 2 + level / 3 && !(plain && roll >= 4);
        const std::string send = white ? std::string("W") : std::string(1, L);
        whites += white;
        // A comet of the cluster's colour sent ahead of its marble: it lands frozen in the
        // cluster without popping it, so it must be aimed as well as the marble after it.
        const std::string lead = std::string(1, L) + "* ";
        // The roll picks the piece: 0 and 1 a triangle, 2 and 3 a pair, 4 and 5 a ring, 6 a black
        // heart, 7 a bridge, 8 and 9 a loose group. Below level 5 a 6 falls through to the bridge.
        // The branches use different numbers of draws, so the piece on one face also decides what
        // the later faces get.
        if (roll < 2) {
            b.tri(k, f, -0.5, -0.4);
            const bool led = d.below(10) < 5;
            parts.push_back(led ? lead + send : send);
            comets += led;
        } else if (roll < 4) {
            b.line(k, f, 2, -0.5, 0);
            // The first marble of a pair is a comet of its colour: a white needs a colour
            // to find, and the comet makes the pair three without popping it.
            parts.push_back(lead + send);
            // A pair always brings its comet, without a draw, so both counters rise together.
            ++pairs, ++comets;
        } else if (roll < 6) {
            // The offset runs from 1 to 4 among five colours, so the heart never has the colour of
            // its ring. With ci = 4 and a draw of 0 the index is 5 % 5 = 0, cyan.
            const int heart = colours[(ci + 1 + d.below(4)) % 5];
            b.ring(heart, k, f, 0, -0.4);
            const bool led = d.below(10) < 4;
            parts.push_back(led ? lead + send : send);
            comets += led;
            ++hearts;
        } else if (roll < 7 && level >= 5) {
            // No comet is drawn for this piece; its single marble is the whole part.
            b.ring(K, k, f, 0, -0.4);
            parts.push_back(send);
            ++blacks;
        } else if (roll < 8) {
            b.line(k, f, 2, -1.6, 0).line(k, f, 2, 0.6, 0);
            parts.push_back(send);
            ++bridges;
        } else {
            // The same three spots as in the hand-written levels, at least 2 apart, so the group
            // does not touch at the start.
            b.at(k, f, -1, -1, false).at(k, f, 1, -1, false).at(k, f, 0, 1, false);
            // Most loose groups come with a comet that freezes them where they lie.
            if (d.below(4) != 0) {
                parts.push_back(lead + send);
                ++comets;
            } else {
                parts.push_back(send);
            }
            ++looses;
        }
    }
    // The clusters are served in a shuffled order.
    for (int i = int(parts.size()) - 1; i > 0; --i) std::swap(parts[std::size_t(i)], parts[std::size_t(d.below(i + 1))]);
    // Each part is one cluster's marbles, and the shuffle moved whole parts. A comet therefore
    // still goes directly before the marble it belongs to: "M" and "C* C" can become "C* C M" but
    // never "C* M C".
    for (const auto& p : parts) wave += (wave.empty() ? "" : " ") + p;
    b.wave(wave, level >= 7 ? 2 : 1);
    std::string idea = std::to_string(nb) + " clusters on " + std::to_string(nb) + " faces of " + shape;
    // Kinds of pieces that do not occur are left out of the sentence. The counts are known only
    // after the loop, which is why the Build was given an empty idea.
    auto count = [&idea](int n, const char* what) {
        if (n) idea += ", " + std::to_string(n) + " " + what;
    };
    count(pairs, "pair(s) to complete");
    count(hearts, "heart(s) to blow");
    count(blacks, "black heart(s)");
    count(bridges, "gap(s) to bridge");
    count(looses, "loose group(s)");
    count(comets, "comet(s) to aim");
    count(whites, "white(s) to colour");
    Design out = b.done();
    out.idea = idea + ": find the order of turns";
    return out;
}

// ---- bonus waves and the tutorial entries -------------------------------------------------

// Placed marbles for a bonus wave: stationary bands of the wave's colours around the planet,
// with a few loose marbles between them.
Design bonus(const std::string& name, std::optional<std::string> shape, int size, const std::string& colours, int seed) {
    // A missing shape is passed on as missing; the marbles are then laid on the planet that
    // PuzzleRun installs for this name.
    Build b(name, shape, "");
    Dice d(std::uint64_t(seed) + 11);
    const char faces[] = {'T', 'F', 'R', 'B', 'L', 'K'};
    // Nine spots a face, 1.5 apart so that no two touch, faces in turn.
    for (int placed = 0; placed < size && placed < 54; ++placed) {
        // Nine marbles fill a face before the next one starts. Marble 13 is on face 1 (F) at i =
        // 4, the centre spot.
        const int f = placed / 9, i = placed % 9;
        // A row of three shares one colour, and the bands move on by one colour from face to face.
        // For marble 13 and "CMY" that is (1 + 1) % 3 = 2, yellow. The colours must not be empty,
        // as their number is the divisor.
        const int k = kind_of(colours[std::size_t((i / 3 + f) % int(colours.size()))]);
        // Seven in twenty marbles are stationary from the start, the others are laid loose.
        b.at(k, faces[f], -1.5 + 1.5 * (i % 3), -1.5 + 1.5 * (i / 3), d.below(20) < 7);
    }
    // The rest test below needs the whole set-up, because a loose marble may lean on others, so it
    // runs only after the last marble is laid.
    Design out = b.done();
    out.configuration.wave = std::vector<WaveItem>{};
    // A loose marble that rolls off where it was laid (a ledge, a slope) is frozen there.
    for (std::size_t i : marbles_not_at_rest(name, out.configuration)) (*out.configuration.snapshot)[i].is_stationary = true;
    out.idea = std::to_string(size) + " placed marbles in bands of \"" + colours + "\" for the bonus wave";
    return out;
}

}  // namespace

namespace {

// Lists the puzzle names level by level as the registry holds them. The position in this list, not
// the number in a name, decides the level of a puzzle.
std::vector<std::string> play_order() {
    GameModeRegistry& reg = puzzle_registry();
    std::vector<std::string> order;
    for (int l = 0; l < 10; ++l) {
        const GameMode* level = reg.get("Enigma_L" + std::to_string(l));
        if (!level) throw Error("no puzzle level " + std::to_string(l));
        for (const GameMode* p : children(*level, reg)) order.push_back(p->name);
    }
    // Callers take index / 10 as the level and index % 10 + 1 as the place in it. That holds only
    // with ten puzzles a level; the total of 100 is what is checked here.
    if (order.size() != 100) throw Error("expected 100 puzzles");
    return order;
}

// Shapes of the later levels, growing larger.
const std::vector<std::vector<std::string>> level_shapes = {
    {}, {}, {},
    {"CubicBaseA", "CubicBaseB"},
    {"CubicBaseA", "CubicBaseB", "CubicBaseC"},
    {"CubicBaseB", "CubicBaseC", "CubicBase"},
    {"CubicBaseB", "CubicBaseC", "CubicBase"},
    {"CubicBaseC", "CubicBase", "CubicBaseB"},
    {"CubicBase", "CubicBaseC"},
    {"CubicBase", "CubicBaseC"},
};

// The layout of each generated puzzle: the name it was found under and its seed, the first
// whose layout the solver could solve (korvel-puzzles seek finds them). Within a level the
// layouts are dealt out in the order of the solver's effort, the easiest first in play.
struct Layout {
    // The name whose hash gives the layout. An empty string makes generated_design use the
    // puzzle's own name.
    const char* found_as;
    int seed;
};
// Enigma_Airborn_21, for example, gets the layout of Enigma_Airborn_46 with seed 105, which is a
// plain one as the seed is 100 or more. Both names of an entry must belong to the same level, or
// generated_design throws. A change to the draws in generated() or to level_shapes makes the seeds
// stand for other layouts than those the solver tried.
const std::map<std::string, Layout>& generated_seeds() {
    static const std::map<std::string, Layout> seeds = {
        {"Enigma_Airborn_100", {"Enigma_Airborn_87", 0}},
        {"Enigma_Airborn_21", {"Enigma_Airborn_46", 105}},
        {"Enigma_Airborn_31", {"Enigma_Airborn_35", 0}},
        {"Enigma_Airborn_32", {"Enigma_Airborn_32", 0}},
        {"Enigma_Airborn_33", {"Enigma_Airborn_37", 0}},
        {"Enigma_Airborn_34", {"Enigma_Airborn_38", 0}},
        {"Enigma_Airborn_35", {"Enigma_Airborn_40", 0}},
        {"Enigma_Airborn_36", {"Enigma_Airborn_31", 1}},
        {"Enigma_Airborn_37", {"Enigma_Airborn_36", 0}},
        {"Enigma_Airborn_38", {"Enigma_Airborn_34", 0}},
        {"Enigma_Airborn_39", {"Enigma_Airborn_39", 0}},
        {"Enigma_Airborn_40", {"Enigma_Airborn_33", 0}},
        {"Enigma_Airborn_41", {"Enigma_Airborn_49", 0}},
        {"Enigma_Airborn_42", {"Enigma_Airborn_41", 0}},
        {"Enigma_Airborn_43", {"Enigma_Airborn_42", 0}},
        {"Enigma_Airborn_44", {"Enigma_Airborn_93", 0}},
        {"Enigma_Airborn_45", {"Enigma_Airborn_48", 1}},
        {"Enigma_Airborn_46", {"Enigma_Airborn_75", 117}},
        {"Enigma_Airborn_47", {"Enigma_Airborn_43", 2}},
        {"Enigma_Airborn_48", {"Enigma_Airborn_94", 0}},
        {"Enigma_Airborn_49", {"Enigma_Airborn_47", 2}},
        {"Enigma_Airborn_50", {"Enigma_Airborn_89", 100}},
        {"Enigma_Airborn_51", {"Enigma_Airborn_55", 1}},
        {"Enigma_Airborn_52", {"Enigma_Airborn_53", 1}},
        {"Enigma_Airborn_53", {"Enigma_Airborn_60", 1}},
        {"Enigma_Airborn_54", {"Enigma_Airborn_59", 0}},
        {"Enigma_Airborn_55", {"Enigma_Airborn_95", 0}},
        {"Enigma_Airborn_56", {"Enigma_Airborn_57", 0}},
        {"Enigma_Airborn_57", {"Enigma_Airborn_54", 1}},
        {"Enigma_Airborn_58", {"Enigma_Airborn_67", 1}},
        {"Enigma_Airborn_59", {"Enigma_Airborn_51", 1}},
        {"Enigma_Airborn_60", {"Enigma_Airborn_52", 1}},
        {"Enigma_Airborn_61", {"Enigma_Airborn_69", 5}},
        {"Enigma_Airborn_62", {"Enigma_Airborn_97", 2}},
        {"Enigma_Airborn_63", {"Enigma_Airborn_64", 3}},
        {"Enigma_Airborn_64", {"Enigma_Airborn_70", 0}},
        {"Enigma_Airborn_65", {"Enigma_Airborn_96", 2}},
        {"Enigma_Airborn_66", {"Enigma_Airborn_21", 0}},
        {"Enigma_Airborn_67", {"Enigma_Airborn_86", 103}},
        {"Enigma_Airborn_68", {"Enigma_Airborn_63", 2}},
        {"Enigma_Airborn_69", {"Enigma_Airborn_62", 1}},
        {"Enigma_Airborn_70", {"Enigma_Airborn_61", 1}},
        {"Enigma_Airborn_71", {"Enigma_Airborn_99", 1}},
        {"Enigma_Airborn_72", {"Enigma_Airborn_98", 3}},
        {"Enigma_Airborn_73", {"Enigma_Airborn_78", 1}},
        {"Enigma_Airborn_74", {"Enigma_Airborn_71", 7}},
        {"Enigma_Airborn_75", {"Enigma_Airborn_50", 100}},
        {"Enigma_Airborn_76", {"Enigma_Airborn_73", 0}},
        {"Enigma_Airborn_77", {"Enigma_Airborn_77", 1}},
        {"Enigma_Airborn_78", {"Enigma_Airborn_80", 2}},
        {"Enigma_Airborn_79", {"Enigma_Airborn_58", 10}},
        {"Enigma_Airborn_80", {"Enigma_Airborn_72", 1}},
        {"Enigma_Airborn_81", {"Enigma_Airborn_82", 106}},
        {"Enigma_Airborn_82", {"Enigma_Airborn_81", 1}},
        {"Enigma_Airborn_83", {"Enigma_Airborn_91", 0}},
        {"Enigma_Airborn_84", {"Enigma_Airborn_90", 2}},
        {"Enigma_Airborn_85", {"Enigma_Airborn_88", 0}},
        {"Enigma_Airborn_86", {"Enigma_Airborn_79", 5}},
        {"Enigma_Airborn_87", {"Enigma_Airborn_85", 0}},
        {"Enigma_Airborn_88", {"Enigma_Airborn_83", 111}},
        {"Enigma_Airborn_89", {"Enigma_Airborn_66", 5}},
        {"Enigma_Airborn_90", {"Enigma_Airborn_84", 4}},
        {"Enigma_Airborn_91", {"Enigma_Airborn_100", 0}},
        {"Enigma_Airborn_93", {"Enigma_Airborn_44", 0}},
        {"Enigma_Airborn_94", {"Enigma_Airborn_45", 1}},
        {"Enigma_Airborn_95", {"Enigma_Airborn_56", 0}},
        {"Enigma_Airborn_96", {"Enigma_Airborn_68", 1}},
        {"Enigma_Airborn_97", {"Enigma_Airborn_65", 4}},
        {"Enigma_Airborn_98", {"Enigma_Airborn_76", 2}},
        {"Enigma_Airborn_99", {"Enigma_Airborn_74", 1}},
    };
    return seeds;
}

}  // namespace

namespace {

// The level of a puzzle of the later levels (3 to 9), or -1.
int later_level(const std::string& name) {
    const auto order = play_order();
    auto it = std::find(order.begin(), order.end(), name);
    // An unknown name and a puzzle of the first three levels give the same -1, so callers cannot
    // tell the two apart.
    if (it == order.end()) return -1;
    const int i = int(it - order.begin());
    // Index 47 gives level 4; the first thirty are the hand-written ones of first_levels().
    return i >= 30 ? i / 10 : -1;
}

}  // namespace

// The level of a puzzle that the generator may make, or -1 for the hand-drawn last puzzles, the
// first thirty and unknown names.
int generated_puzzle_level(const std::string& name) { return last_puzzles().count(name) ? -1 : later_level(name); }

// Makes one generated puzzle, either with the layout of its own name or with the one found under
// another name of the same level. It throws when the name is not a generated puzzle or the two
// levels differ.
Design generated_design(const std::string& name, int seed, const std::string& found_as) {
    const int level = generated_puzzle_level(name);
    if (level < 0) throw Error(name + " is not a generated puzzle");
    const std::string layout = found_as.empty() ? name : found_as;
    // A layout keeps the name it was found under, also where that puzzle is drawn by hand now.
    if (later_level(layout) != level) throw Error(layout + " is not a puzzle of the level of " + name);
    const auto order = play_order();
    // The search cannot miss here, since a level of 0 or more was only given to a name in this
    // order.
    const int i = int(std::find(order.begin(), order.end(), name) - order.begin());
    Design d = generated(name, layout, level, seed, level_shapes[std::size_t(level)]);
    d.idea = "level " + std::to_string(level) + ", puzzle " + std::to_string(i % 10 + 1) + ": " + d.idea;
    return d;
}

// Works in two passes and then sorts the result. The hundred puzzles come first, because the
// tutorial entries of the second pass copy two of them out of by_name.
std::vector<Design> built_in_designs() {
    const std::vector<std::string> order = play_order();
    std::map<std::string, Design> by_name;
    const auto firsts = first_levels();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& name = order[i];
        const int level = int(i / 10);
        // The hand-drawn puzzles have to be looked up before the generated ones: generated_design
        // refuses their names.
        if (auto hand = last_puzzles().find(name); hand != last_puzzles().end()) {
            Design d = hand->second(name);
            d.idea = "level " + std::to_string(level) + ", puzzle " + std::to_string(i % 10 + 1) + ": " + d.idea;
            by_name.emplace(name, std::move(d));
            continue;
        }
        if (i >= firsts.size()) {
            auto it = generated_seeds().find(name);
            // A puzzle without an entry falls back to its own name with seed 0.
            const Layout layout = it == generated_seeds().end() ? Layout{"", 0} : it->second;
            by_name.emplace(name, generated_design(name, layout.seed, layout.found_as));
            continue;
        }
        Design d = firsts[i](name);
        d.idea = "level " + std::to_string(level) + ", puzzle " + std::to_string(i % 10 + 1) + ": " + d.idea;
        by_name.emplace(name, std::move(d));
    }

    // Bonus waves: their wave's colours; the worlds of frozen marbles name their cube.
    const std::map<std::string, std::pair<int, std::string>> bonus_sizes = {
        {"S0_1", {6, "CMY"}},   {"S0_2", {11, "CMY"}},  {"S1_1", {15, "CMY"}},  {"S1_2", {18, "CMYR"}},
        {"S2_1", {20, "CMY"}},  {"S2_2", {23, "CMYR"}}, {"S3_1", {25, "CMY"}},  {"S3_2", {27, "CMY"}},
        {"S4_1", {28, "CMY"}},  {"S4_2", {30, "CMYR"}}, {"S5_1", {32, "CMY"}},  {"S5_2", {34, "CMYR"}},
        {"S6_2", {36, "CMY"}},  {"S7_2", {38, "CMYRG"}}, {"S8_2", {41, "CMYR"}}, {"S9_1", {43, "CMY"}},
        {"S9_2", {45, "CMY"}},  {"S10_1", {47, "CMY"}}, {"S10_2", {50, "CMY"}}, {"S11_2", {53, "CMY"}},
    };
    // Counts the names of this pass, tutorial entries included, and seeds the bonus layouts. A
    // name added to configuration_names() in front of others shifts their seeds, and with them
    // which of their marbles are stationary.
    int seed = 0;
    for (const std::string& name : configuration_names()) {
        if (by_name.count(name)) continue;
        ++seed;
        if (name.rfind("Genesis_S", 0) == 0 || name.rfind("Journey_S", 0) == 0) {
            // Both prefixes have eight characters up to and including the underscore, so the rest
            // starts at the S of the code.
            const std::string rest = name.substr(8);
            // The code ends after the digits behind the underscore: "S10_2" followed by more text
            // gives "S10_2". Without an underscore find() gives npos, the added 1 wraps to 0, the
            // code stays empty and the lookup below throws.
            std::size_t j = rest.find('_') + 1;
            while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j;
            const std::string code = rest.substr(0, j);
            auto it = bonus_sizes.find(code);
            if (it == bonus_sizes.end()) throw Error("no bonus layout for " + name);
            // Journey waves have one marble fewer than the table says, Ice waves one more.
            int size = it->second.first + (name[0] == 'J' ? -1 : 0) + int(name.find("Ice") != std::string::npos);
            // Catches the ends of the table: a Journey wave of S0_1 would have 6 - 1 = 5 marbles
            // and keeps 6, an Ice wave of S11_2 would have 54 and keeps 53.
            size = std::clamp(size, 6, 53);
            // Worlds 3 to 5 name their cube, except the plain wave of world 4's first bonus.
            const char world = code[1];
            // The length test makes sure that code[1] is the whole world number; in a code such as
            // "S10_1" it would be only the first digit.
            const bool named = code.size() == 4 && world >= '3' && world <= '5' && name.find("CubicBaseNormal") == std::string::npos;
            by_name.emplace(name, bonus(name, named ? std::optional<std::string>("CubicBase") : std::nullopt, size,
                                        it->second.second, seed));
            continue;
        }
        Design d;
        if (name == "Initiation") {
            Build b(name, std::nullopt, "Introduction planet: a cluster of each colour waiting for its marble");
            b.line(C, 'T', 3, -1, 0).line(M, 'F', 3, -1, 0).line(Y, 'R', 3, -1, 0).wave("C M Y", 0);
            d = b.done();
        } else if (name == "Initiation_01" || name == "Initiation_03") {
            // Both originals are in by_name since the first pass. The reference is only read, and
            // d is a copy, so the changes below leave the puzzle itself as it is.
            const Design& p = by_name.at(name == "Initiation_01" ? "Enigma_Airborn_01" : "Enigma_Airborn_03");
            d = p;
            d.configuration.name = name;
            // Shape and pivots are unset, so their keys are missing from the written entry.
            // Marbles and wave stay exactly those of the puzzle.
            d.configuration.shape.reset();
            d.configuration.camera_pivot.reset();
            d.configuration.planet_pivot.reset();
            d.configuration.desc = name == "Initiation_01" ? "Pop four of a colour" : "Surround a marble with three popping ones";
            d.idea = "tutorial copy of " + p.configuration.name;
        } else if (name == "tutorial") {
            Build b(name, std::optional<std::string>("CubicBaseA"), "The rules page's planet: one cluster, one marble");
            b.tri(C, 'T', -0.5, -0.4).wave("C", 0).no_pivots();
            d = b.done();
        } else if (name == "GenesisCubicBase3G") {
            Build b(name, std::nullopt, "Three green clusters for the first planet of the Action mode");
            b.tri(G, 'T', -0.5, -0.4).tri(G, 'F', -0.5, -0.4).tri(G, 'R', -0.5, -0.4).wave("G G G");
            d = b.done();
        } else if (name == "Genesis_L1_01") {
            Build b(name, std::nullopt, "A ring of the first colours on the Gamma planet");
            b.ring(Y, C, 'T', 0, -0.4).ring(C, M, 'F', 0, -0.4).ring(M, Y, 'R', 0, -0.4).wave("C M Y");
            d = b.done();
        } else {
            // A new configuration name has to get a branch here, or the whole table fails to build
            // and not just this entry.
            throw Error("no design for " + name);
        }
        by_name.emplace(name, std::move(d));
    }

    // Puts the designs in the order of configuration_names(). The lookup cannot fail, because the
    // loop above has either stored a design for each name or thrown.
    std::vector<Design> out;
    for (const std::string& name : configuration_names()) out.push_back(by_name.at(name));
    return out;
}

namespace {

// Prints two decimals and drops trailing zeros but keeps the point: 18 becomes "18.", 0.5 becomes
// "0.5". The point stops the loop, so zeros before it survive. A tiny negative value prints as
// "-0.00" and ends as "0.", so the text does not depend on the sign of a zero.
std::string number(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    std::string s = buf;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s == "-0.") s = "0.";
    return s;
}

std::string vec(const Vec3& v) { return "(" + number(v.x) + " " + number(v.y) + " " + number(v.z) + ")"; }

// The quaternion is written with w first, then x, y and z, followed by the translation.
std::string pivot(const Pivot& p) {
    return "(make-pivot '(" + number(p.Q.w) + " " + number(p.Q.x) + " " + number(p.Q.y) + " " + number(p.Q.z) + ") '" +
           vec(p.T) + ")";
}

}  // namespace

// Writes one entry for each design, in the given order. A field that is unset is left out
// completely.
std::string configurations_text(const std::vector<Design>& designs) {
    std::string out =
        "; Puzzle set-ups, in the text form the developer editor writes and reads back. Snapshot\n"
        "; marbles lie on the shape at the start (stationary ones are frozen in place); wave marbles\n"
        "; are sent in rank order, rank 0 first. The comment above an entry gives its idea.\n"
        "; Written by korvel-puzzles design; the puzzles' solutions are in solutions.txt.\n"
        "(set! KorvelConfigurationsTable\n  (make-KorvelConfigurationsTable\n    (list";
    for (const Design& d : designs) {
        const KorvelConfiguration& c = d.configuration;
        // The idea goes into a comment that ends with the line, so it must not contain a line
        // break; what follows one would be read as code.
        out += "\n      ; " + c.name + ": " + d.idea + "\n      (KorvelConfiguration name: '" + c.name;
        if (c.desc) out += " desc: \"" + *c.desc + "\"";
        if (c.shape) out += " shape: '" + *c.shape;
        // Tests whether the index is set, not whether it is zero, so the 0 that Build stores is
        // written.
        if (c.shape_scale_index) out += " shape-scale-index: " + std::to_string(*c.shape_scale_index);
        // An empty snapshot is left out like an unset one, unlike the wave below, where an empty
        // list is written as such.
        if (c.snapshot && !c.snapshot->empty()) {
            out += "\n        snapshot: '(";
            for (std::size_t i = 0; i < c.snapshot->size(); ++i) {
                const SnapshotItem& s = (*c.snapshot)[i];
                if (i) out += "\n                    ";
                // The stationary? key appears only when true, so a loose marble is one without the
                // key. The wave writes comet? in both cases.
                out += "(" + std::string(s.is_stationary ? "stationary?: #t " : "") + "type: " + std::to_string(s.type) +
                       " pos: " + vec(s.pos) + ")";
            }
            out += ")";
        }
        if (c.wave && c.wave->empty()) out += "\n        wave: '()";
        if (c.wave && !c.wave->empty()) {
            out += "\n        wave: '(";
            // Keeps the order of the vector, highest rank first as wave_items made it; the sending
            // order is in the rank field.
            for (std::size_t i = 0; i < c.wave->size(); ++i) {
                const WaveItem& w = (*c.wave)[i];
                if (i) out += "\n                ";
                out += "(rank: " + std::to_string(w.rank) + " type: " + std::to_string(w.type) +
                       " comet?: " + (w.is_comet ? "#t" : "#f") + " tempo: " + std::to_string(w.tempo) + " dir: " + vec(w.dir) + ")";
            }
            out += ")";
        }
        if (c.camera_pivot) out += "\n        camera-pivot: " + pivot(*c.camera_pivot);
        if (c.planet_pivot) out += "\n        planet-pivot: " + pivot(*c.planet_pivot);
        out += ")";
    }
    // Closes the list, the make call and the set! opened in the header. Each entry has closed its
    // own parentheses, so an empty list of designs gives balanced text as well.
    return out + ")))\n";
}

}  // namespace korvel
