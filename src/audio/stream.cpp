// Streamed music: the file is read piece by piece and decoded into buffers of their own of
// at most buffer_size bytes, and the read and the decoding pause while the decoded sounds
// waiting to be queued hold preload_size bytes or more, so music is never decoded whole. A
// piece can decode to far more than one buffer (silence takes almost no bytes): the decoder
// holds no more than one buffer decoded ahead, the rest of the piece waits in it as
// Vorbis, and the rest of a file read to its end is decoded as it plays.
#include <algorithm>
#include <cstdio>
#include <deque>

#include "audio/al.hpp"
#include "audio/engine.hpp"
#include "audio/ogg.hpp"
#include "audio/sound.hpp"

namespace korvel {

namespace {

class StreamPlayer : public SequencePlayer {
public:
    StreamPlayer(AudioEngine& engine, std::string filename, bool looping, std::size_t preload_size, std::size_t piece_size,
                 std::size_t buffer_size, std::size_t queued_buffers)
        : st_(std::make_shared<State>()), queued_buffers_(std::max<std::size_t>(queued_buffers, 2)) {
        st_->buffer_size = std::max<std::size_t>(buffer_size, 4);
        st_->filename = std::move(filename);
        st_->looping = looping;
        st_->preload_size = preload_size;
        st_->piece_size = piece_size;
        st_->alive = engine.alive();
        start_read(st_, engine);
    }
    ~StreamPlayer() override { stop(*st_); }

    bool step(bool need, const std::vector<AudioMessage>& messages, AudioSource& source) override {
        for (AudioMessage m : messages)
            if (m == AudioMessage::absolute_stop) stop(*st_);
        State& s = *st_;
        if (s.input_done && s.decoder && !s.stopped && !fill(s)) end_pass(st_);
        if ((s.finished || s.stopped) && s.waiting.empty()) return false;
        if (need && !s.waiting.empty()) {
            Waiting w = std::move(s.waiting.front());
            s.waiting.pop_front();
            s.waiting_bytes -= w.bytes;
            source.queue(w.sound);
            check_read_ahead(s);
        }
        return true;
    }

    void absolute_stop() override { stop(*st_); }
    std::size_t queue_depth() const override { return queued_buffers_; }

private:
    struct Waiting {
        AudioSoundPtr sound;
        std::size_t bytes = 0;
    };
    struct State {
        std::string filename;
        bool looping = false;
        std::size_t preload_size = 0;
        std::size_t piece_size = 0;
        std::size_t buffer_size = 0;
        std::weak_ptr<void> alive;
        std::deque<Waiting> waiting;
        std::size_t waiting_bytes = 0;
        std::unique_ptr<OggStreamDecoder> decoder;
        AudioEngine* engine = nullptr;
        bool input_done = false;    // the file was read to its end; the decoder may hold more
        SoundFiles::Continue kept;  // the read's go-ahead, held while enough is decoded
        bool finished = false;      // read to its end and not restarted
        bool stopped = false;
        bool pass_played = false;   // this read of the file gave samples
        bool reported = false;      // the file's trouble was told once
    };

    // Moves what the decoder holds into a sound waiting to be queued. False when it held
    // nothing, or when no buffer could be filled (trying again at once would not help).
    static bool queue_decoded(State& s) {
        OggStreamDecoder::Pcm pcm = s.decoder->decoded();
        if (pcm.bytes.empty()) return false;
        ALuint buffer = alGenOneBuffer();
        if (buffer && s.decoder->flush(buffer, s.buffer_size) == 0) {
            std::size_t bytes = std::size_t(alGetBufferi(buffer, AL_SIZE));
            auto box = std::make_shared<SoundBuffer>(buffer, s.alive);
            s.waiting.push_back({make_base_sound(s.filename, {}, std::move(box)), bytes});
            s.waiting_bytes += bytes;
            s.pass_played = true;
            return true;
        }
        if (buffer) alDeleteOneBuffer(buffer);
        return false;
    }

    // Queues decoded sounds until preload_size bytes wait. False when the decoder ran dry.
    static bool fill(State& s) {
        while (s.waiting_bytes < s.preload_size)
            if (!queue_decoded(s)) return false;
        return true;
    }

    // The file has been read and decoded to its end: it is read again when it loops.
    static void end_pass(const std::shared_ptr<State>& st) {
        State& s = *st;
        s.input_done = false;
        if (s.decoder && !s.stopped && !s.alive.expired() && (!s.decoder->is_ogg() || !s.pass_played)) {
            // A file that gives no sound gives none the next time either: without this a
            // looping stream would read it again every frame.
            give_up(s, s.decoder->is_ogg() ? "holds no sound" : "cannot be decoded");
            return;
        }
        s.decoder.reset();
        if (s.looping && !s.stopped && !s.alive.expired() && s.engine) start_read(st, *s.engine);
        else s.finished = true;
    }

    // Ends the stream after one line on standard error; what is already decoded still plays.
    static void give_up(State& s, const char* why) {
        if (!s.reported) std::fprintf(stderr, "Error alutLoadOGG: %s %s; the music stream stops\n", s.filename.c_str(), why);
        s.reported = true;
        s.decoder.reset();
        s.finished = true;
    }

    static void check_read_ahead(State& s) {
        if (s.kept && s.waiting_bytes < s.preload_size) {
            auto next = std::move(s.kept);
            s.kept = nullptr;
            next(true);
        }
    }

    static void stop(State& s) {
        s.stopped = true;
        if (s.kept) {
            auto next = std::move(s.kept);
            s.kept = nullptr;
            next(false);
        }
        s.waiting.clear();
        s.waiting_bytes = 0;
        s.decoder.reset();
    }

    static void start_read(const std::shared_ptr<State>& st, AudioEngine& engine) {
        SoundFiles* files = engine.files();
        if (!files) {
            st->finished = true;
            return;
        }
        st->decoder = std::make_unique<OggStreamDecoder>();
        st->decoder->decode_ahead(st->buffer_size);
        st->engine = &engine;
        st->input_done = false;
        st->pass_played = false;
        std::weak_ptr<State> weak = st;
        SoundFiles::Reader reader;
        reader.process = [weak](std::span<const std::uint8_t> piece, SoundFiles::Continue next) {
            auto s = weak.lock();
            if (!s || s->stopped || !s->decoder || s->alive.expired()) {
                next(false);
                return;
            }
            s->decoder->stream(piece);
            if (s->decoder->is_not_ogg()) {
                // Music is streamed as Ogg Vorbis only; reading it again would not help.
                give_up(*s, "is not Ogg Vorbis");
                next(false);
                return;
            }
            fill(*s);
            if (s->waiting_bytes < s->preload_size) next(true);
            else s->kept = std::move(next);
        };
        reader.done = [weak] {
            auto s = weak.lock();
            if (!s) return;
            if (s->decoder && !s->stopped && !s->alive.expired()) {
                s->decoder->finish();
                s->input_done = true;
                // More than the preload left in the decoder: step() decodes it as it plays.
                if (fill(*s)) return;
            }
            end_pass(s);
        };
        reader.failed = [weak] {
            auto s = weak.lock();
            if (!s) return;
            s->decoder.reset();
            s->finished = true;
        };
        files->read_stream(st->filename, st->piece_size, std::move(reader), false);
    }

    std::shared_ptr<State> st_;
    std::size_t queued_buffers_;
};

}  // namespace

AudioSequencePtr make_stream(std::string name, StreamOptions o) {
    auto seq = std::make_shared<AudioSequence>();
    seq->stream_name = name;
    seq->update_maker = [name = std::move(name), looping = o.looping, preload = o.preload_size,
                         piece = o.piece_size, buffer = o.buffer_size,
                         queued = o.queued_buffers](AudioEngine& engine) -> std::unique_ptr<SequencePlayer> {
        std::string file = engine.filename(name);
        return std::make_unique<StreamPlayer>(engine, file, looping, preload, piece, buffer, queued);
    };
    seq->fader = std::move(o.fader);
    seq->pitch = std::move(o.pitch);
    seq->gain = std::move(o.gain);
    seq->init_delay = o.init_delay;
    seq->lock = std::move(o.lock);
    seq->endless = o.looping;
    return seq;
}

}  // namespace korvel
