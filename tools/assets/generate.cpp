// Draws and synthesises every file of the catalogue into a folder tree (data/...), on a few
// threads. Each file depends only on its own name, so the bytes are the same whatever the
// number of threads or the order in which the jobs run.
#include "generate.hpp"

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace korvel::gen {
namespace {

// One unit of work for a thread: run makes a picture or sound and answers the pack paths with
// their encoded bytes. One job can yield two files, a picture and its half-size copy.
struct Job {
    // Names the job in error messages and in the verbose timing lines.
    std::string label;
    double cost;  // a rough guess, so that the long jobs start first
    std::function<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>()> run;
};

// Every kind but png is encoded as JPEG, at encode_jpeg's default quality.
std::vector<std::uint8_t> encode(const Image& image, assets::AssetKind kind) {
    return kind == assets::AssetKind::png ? image.encode_png() : image.encode_jpeg();
}

// Both sides must match exactly, since the catalogue states the size of each picture. Runs on the
// full-size picture, before a half-size copy is taken.
void check_size(const Image& image, int width, int height, const std::string& file) {
    if (image.width() != width || image.height() != height) {
        throw std::runtime_error(file + ": drawn at " + std::to_string(image.width()) + " x " +
                                 std::to_string(image.height()) + ", the catalogue promises " + std::to_string(width) +
                                 " x " + std::to_string(height));
    }
}

std::string file_of(std::string_view name, assets::AssetKind kind) {
    return std::string(name) + std::string(assets::extension_of(kind));
}

// Recipes are looked up here, on the calling thread, so a picture or sound without one throws
// before any worker starts. Every job copies its recipe and names into its closure and no longer
// needs the `recipes` argument when it runs.
std::vector<Job> make_jobs(const Recipes& recipes, const std::string& only) {
    std::vector<Job> jobs;
    // A plain, case-sensitive substring test on the whole pack path; an empty filter matches
    // everything.
    auto wanted = [&](const std::string& path) { return only.empty() || path.find(only) != std::string::npos; };
    auto image_job = [&](const assets::ImageSpec& spec, std::string folder, std::string key, bool with_lowres,
                         std::string lowres_folder) {
        // The filter sees only the full-size path, and the half-size copy goes along with it. For
        // a key without a slash, rfind answers npos, and npos + 1 wraps to 0, so the whole key is
        // kept.
        if (!wanted(folder + key.substr(key.rfind('/') + 1))) return;
        const ImageRecipe* recipe = recipes.find_image(key);
        if (!recipe) throw std::runtime_error("no recipe draws " + key);
        const ImageRequest request{spec.name, spec.kind, spec.width, spec.height, spec.div_x, spec.div_y};
        const std::string file = key.substr(key.rfind('/') + 1);
        // The cost is the pixel count: 1024 x 512 gives 524288. The closure runs after this lambda
        // has returned, so it captures by value, with its own string for the name; r is a fresh
        // copy on each run because the captured request is const.
        jobs.push_back({key, double(spec.width) * spec.height, [=, recipe = *recipe, name = std::string(spec.name)] {
                            ImageRequest r = request;
                            r.name = name;
                            Image image = recipe(r);
                            check_size(image, spec.width, spec.height, key);
                            // Additive drawing can push colours above 1. They are cut before
                            // encoding and before half(), which would otherwise average the excess
                            // into neighbouring pixels.
                            image.clamp();
                            std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
                            out.emplace_back(folder + file, encode(image, spec.kind));
                            if (with_lowres) out.emplace_back(lowres_folder + file, encode(image.half(), spec.kind));
                            return out;
                        }});
    };
    for (const auto& spec : assets::shared_images) {
        image_job(spec, "data/images/", file_of(spec.name, spec.kind), true, "data/images-lowres/");
    }
    for (const auto& spec : assets::language_font_sheets) {
        image_job(spec, "data/images/", file_of(spec.name, spec.kind), false, "");
    }
    if (!recipes.sky() && wanted("data/images-lowres/skybox/")) throw std::runtime_error("no recipe draws the sky boxes");
    for (auto sky : assets::skies) {
        // Each face is a job of its own, so the faces of one sky can be drawn on different
        // threads.
        for (auto face : assets::skybox_faces) {
            const std::string file = "data/images-lowres/skybox/" + std::string(sky) + "-" + std::string(face) + ".jpg";
            if (!wanted(file)) continue;
            // A sky pixel counts as one and a half ordinary pixels: a face of 100 x 100 would cost
            // 15000.
            jobs.push_back({file, double(assets::skybox_face_size) * assets::skybox_face_size * 1.5,
                            [file, recipe = recipes.sky(), sky = std::string(sky), face = std::string(face)] {
                                const int size = assets::skybox_face_size;
                                Image image = recipe(sky, face, size);
                                check_size(image, size, size, file);
                                image.clamp();
                                std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
                                out.emplace_back(file, image.encode_jpeg());
                                return out;
                            }});
        }
    }
    for (const auto& spec : assets::sounds) {
        // The filter comes before the lookup, so a missing recipe only matters for the sounds that
        // were asked for.
        if (!wanted("data/sounds/" + std::string(spec.name) + ".ogg")) continue;
        const SoundRecipe* recipe = recipes.find_sound(std::string(spec.name));
        if (!recipe) throw std::runtime_error("no recipe makes the sound " + std::string(spec.name));
        const std::string file = "data/sounds/" + std::string(spec.name) + ".ogg";
        // The music tracks take several times as long as any other sound.
        const double cost = std::string_view(spec.name).starts_with("music") ? 3.0e7 : 3.0e6;
        // Sound costs share one scale with the pixel counts: at 3.0e6 an ordinary sound starts
        // before a 2048 x 1024 picture, which costs 2097152.
        jobs.push_back({file, cost, [file, recipe = *recipe, name = std::string(spec.name), channels = spec.channels] {
                            Sound sound = recipe(name, channels);
                            if (sound.channels != channels) {
                                throw std::runtime_error(file + ": made with " + std::to_string(sound.channels) +
                                                         " channels, the catalogue promises " + std::to_string(channels));
                            }
                            // A single NaN or infinite sample fails the job here, before anything
                            // reaches the encoder.
                            for (float v : sound.samples) {
                                if (!std::isfinite(v)) throw std::runtime_error(file + ": the synthesis went unstable");
                            }
                            std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
                            out.emplace_back(file, encode_ogg(sound, name));
                            return out;
                        }});
    }
    // The sort has to be stable: many jobs cost the same, and generate_all deals them out by
    // index. With ties left in catalogue order, separate runs for part 0, 1, 2 agree on who makes
    // what, and no file is missed or made twice.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.cost > b.cost; });
    return jobs;
}

// Tells a file that cannot be opened (found is false, no bytes) from an empty one (found is true,
// no bytes), which differences must report differently.
std::vector<std::uint8_t> read_file(const std::filesystem::path& file, bool& found) {
    std::ifstream in(file, std::ios::binary);
    found = bool(in);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// generate_all uses this to leave out the catalogue entries that are not made here.
bool is_thumbnail(const std::string& path) { return path.find("/vignettes/") != std::string::npos; }

}  // namespace

// Recipes::image and Recipes::sound throw on a name that is already taken, so two families that
// claim the same file fail here, before any drawing.
Recipes all_recipes(const FontFiles& fonts) {
    Recipes recipes;
    recipes.set_fonts(fonts);
    register_font_sheets(recipes);
    register_marble_art(recipes);
    register_backgrounds(recipes);
    register_interface_art(recipes);
    register_hud_art(recipes);
    register_effect_sounds(recipes);
    register_music(recipes);
    return recipes;
}

// Builds the job list, keeps the share of the selected part, and lets the workers draw job indices
// from one shared counter. The results gather in a map sorted by path, so the order in which jobs
// finish does not show. A full run is then checked against the catalogue.
std::map<std::string, std::vector<std::uint8_t>> generate_all(const Recipes& recipes, int threads, bool verbose,
                                                              const Selection& selection) {
    std::vector<Job> jobs = make_jobs(recipes, selection.only);
    // Parts count from 0 in the code and from 1 in the message: part 4 of 4 is reported as "no
    // part 5 of 4".
    if (selection.parts < 1 || selection.part < 0 || selection.part >= selection.parts)
        throw std::runtime_error("no part " + std::to_string(selection.part + 1) + " of " + std::to_string(selection.parts));
    if (selection.parts > 1) {
        std::vector<Job> mine;
        // Deals like cards: part 1 of 3 takes jobs 1, 4, 7 and so on, so each job belongs to
        // exactly one part. A part beyond the end of a short list gets nothing and makes an empty
        // map.
        for (std::size_t i = std::size_t(selection.part); i < jobs.size(); i += std::size_t(selection.parts))
            mine.push_back(std::move(jobs[i]));
        jobs = std::move(mine);
    }
    std::map<std::string, std::vector<std::uint8_t>> files;
    // Guards files and first_error, and keeps the verbose lines whole.
    std::mutex files_mutex;
    std::atomic<std::size_t> next{0};
    std::string first_error;
    std::atomic<bool> failed{false};
    auto work = [&] {
        // After a failure no new job is started, but jobs already running on other threads are
        // finished first.
        while (!failed) {
            // The atomic increment hands each index to one thread only. Every worker runs the
            // counter past the end once, which is its signal to stop.
            const std::size_t i = next++;
            if (i >= jobs.size()) return;
            const auto started = std::chrono::steady_clock::now();
            try {
                // The slow part runs without the lock; only storing the result is serialised.
                auto made = jobs[i].run();
                std::lock_guard lock(files_mutex);
                for (auto& [path, bytes] : made) files.emplace(path, std::move(bytes));
            } catch (const std::exception& e) {
                std::lock_guard lock(files_mutex);
                // exchange answers the old value, so only the first failing job writes first_error
                // and later failures are dropped.
                if (!failed.exchange(true)) first_error = jobs[i].label + ": " + e.what();
                return;
            }
            if (verbose) {
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
                std::lock_guard lock(files_mutex);
                std::fprintf(stderr, "%8.1f ms  %s\n", ms, jobs[i].label.c_str());
            }
        }
    };
    std::vector<std::thread> pool;
    // The calling thread works too, hence the start at 1: for 4 threads, 3 are created. Zero or a
    // negative count leaves the caller to do everything.
    for (int t = 1; t < std::max(1, threads); ++t) pool.emplace_back(work);
    work();
    // All threads must be joined before failed, first_error and files are read below without the
    // lock, and before these locals go out of scope.
    for (auto& thread : pool) thread.join();
    if (failed) throw std::runtime_error(first_error);
    // A partial run lacks most catalogue files by design, so the completeness checks below apply
    // to full runs only.
    if (!selection.is_everything()) return files;
    // The puzzle thumbnails are drawn afterwards by korvel-vignettes, into the same tree.
    std::size_t thumbnails = 0;
    for (const auto& info : assets::asset_catalogue()) {
        if (is_thumbnail(info.path)) {
            ++thumbnails;
            continue;
        }
        if (!files.contains(info.path)) throw std::runtime_error("nothing made " + info.path);
    }
    // Every catalogue path but the thumbnails was found above, so a surplus in the count means
    // some job made a path the catalogue does not list.
    if (files.size() + thumbnails != assets::asset_count) throw std::runtime_error("made files outside the catalogue");
    return files;
}

// Goes by the made files only: a file that is in the tree but was not made is not reported. The
// lines come out sorted by path, as the map is.
std::vector<std::string> differences(const std::filesystem::path& root,
                                     const std::map<std::string, std::vector<std::uint8_t>>& files) {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : files) {
        bool found = false;
        const auto old = read_file(root / path, found);
        if (!found) out.push_back(path + ": made again, and not in the tree");
        else if (old != bytes) out.push_back(path + ": made again with other bytes");
    }
    return out;
}

void write_tree(const std::filesystem::path& root, const std::map<std::string, std::vector<std::uint8_t>>& files) {
    for (const auto& [path, bytes] : files) {
        const std::filesystem::path file = root / path;
        // Does nothing when the folders are already there.
        std::filesystem::create_directories(file.parent_path());
        // Rewriting an identical file would only make the build redo the steps after it.
        std::error_code error;
        // The size is a cheap first test that saves reading most changed files. With an error
        // code, file_size does not throw for a missing file but sets error, and the file is then
        // written.
        if (std::filesystem::file_size(file, error) == bytes.size() && !error) {
            std::ifstream in(file, std::ios::binary);
            std::vector<std::uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == bytes) continue;
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();  // the last bytes are written, and can fail, only here
        // Stream errors stick, so this one test covers a failed open, write or close.
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
}

// ---- Recipes ------------------------------------------------------------------------------

void Recipes::image(std::string file, ImageRecipe recipe) {
    // The first recipe stays registered when emplace refuses the second. The name is passed as a
    // copy, so it is still there for the message.
    if (!images_.emplace(file, std::move(recipe)).second) throw std::runtime_error("two recipes draw " + file);
}

void Recipes::sound(std::string name, SoundRecipe recipe) {
    if (!sounds_.emplace(name, std::move(recipe)).second) throw std::runtime_error("two recipes make " + name);
}

// Null means that no recipe was registered under that name; make_jobs turns it into an error. The
// pointer leads into images_, so it must not outlive this object.
const ImageRecipe* Recipes::find_image(const std::string& file) const {
    const auto found = images_.find(file);
    return found == images_.end() ? nullptr : &found->second;
}

const SoundRecipe* Recipes::find_sound(const std::string& name) const {
    const auto found = sounds_.find(name);
    return found == sounds_.end() ? nullptr : &found->second;
}

}  // namespace korvel::gen
