// The game's file service as the audio engine's reader of sound files: pieces of the pack's
// entries (or of loose files) arrive on the main thread during the service's tick; a whole
// file's work (its decoding) runs on the service's worker that read it.
#pragma once

#include "assets/files.hpp"
#include "audio/files.hpp"

namespace korvel {

class FileServiceSoundFiles : public SoundFiles {
public:
    explicit FileServiceSoundFiles(Files& files) : files_(files) {}
    void read_stream(const std::string& filename, std::size_t piece_size, Reader reader, bool blocking) override;
    void read_whole(const std::string& filename, WholeReader reader, bool blocking) override;

private:
    Files& files_;
};

}  // namespace korvel
