#pragma once

// A sign of life while a command waits for a model: a model's tool that hangs may keep it
// silent for as long as the request's time limit (ten minutes). When standard error is a
// terminal and nothing has been written for a moment, a line there says since when the
// command has waited ("waiting for the model since 14:03:07 (1 min 5 s)"), counting on each
// second; it is taken back before anything else is written to standard output or error, and
// when the wait ends.

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>
#include <thread>

namespace nivlet::tools {

class WaitingLine {
public:
    // How long the command must be quiet before the line is shown.
    static constexpr std::chrono::seconds quiet{2};

    WaitingLine() {
        if (::isatty(STDERR_FILENO) != 1) return;
        out_.emplace(*this, std::cout);
        err_.emplace(*this, std::cerr);
        ticker_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                draw();
            }
        });
    }

    ~WaitingLine() { end(); }

    WaitingLine(const WaitingLine&) = delete;
    WaitingLine& operator=(const WaitingLine&) = delete;

    // Takes the line back and shows it no more; the streams are written as before.
    void end() {
        if (ticker_.joinable()) {
            ticker_.request_stop();
            ticker_.join();
        }
        std::lock_guard guard(lock_);
        clear();
        ended_ = true;
    }

    // "1 min 5 s": a wait as the line counts it.
    static std::string duration(std::chrono::seconds waited) {
        const auto seconds = waited.count();
        if (seconds < 60) return std::to_string(seconds) + " s";
        if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
        return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
    }

private:
    // Stands in for a stream's buffer while the line may show: takes the line back before a
    // write goes on to the stream's own buffer, and notes the time of the write.
    class Watched : public std::streambuf {
    public:
        Watched(WaitingLine& line, std::ostream& stream) : line_(line), stream_(stream), own_(stream.rdbuf(this)) {}
        ~Watched() override { stream_.rdbuf(own_); }
        Watched(const Watched&) = delete;
        Watched& operator=(const Watched&) = delete;

        std::streambuf& own() { return *own_; }

    protected:
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            line_.written();
            return own_->sputc(traits_type::to_char_type(c));
        }
        std::streamsize xsputn(const char* text, std::streamsize count) override {
            line_.written();
            return own_->sputn(text, count);
        }
        int sync() override { return own_->pubsync(); }

    private:
        WaitingLine& line_;
        std::ostream& stream_;
        std::streambuf* own_;
    };

    using Clock = std::chrono::steady_clock;

    // Before a write: the line goes, and the quiet starts again.
    void written() {
        std::lock_guard guard(lock_);
        clear();
        lastWrite_ = Clock::now();
        since_ = std::time(nullptr);
    }

    void draw() {
        std::lock_guard guard(lock_);
        if (ended_) return;
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - lastWrite_);
        if (waited < quiet || (shown_ && waited == drawnAt_)) return;
        // What the command wrote reaches the terminal before the line.
        out_->own().pubsync();
        std::tm local{};
        ::localtime_r(&since_, &local);
        char clock[16];
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        const std::string line = std::string("\rwaiting for the model since ") + clock + " (" + duration(waited) + ")\x1B[K";
        err_->own().sputn(line.data(), static_cast<std::streamsize>(line.size()));
        err_->own().pubsync();
        shown_ = true;
        drawnAt_ = waited;
    }

    // Called with the lock held.
    void clear() {
        if (!shown_) return;
        err_->own().sputn("\r\x1B[K", 4);
        err_->own().pubsync();
        shown_ = false;
    }

    std::mutex lock_;
    std::optional<Watched> out_;
    std::optional<Watched> err_;
    Clock::time_point lastWrite_ = Clock::now();
    std::time_t since_ = std::time(nullptr);
    std::chrono::seconds drawnAt_{0};
    bool shown_ = false;
    bool ended_ = false;
    std::jthread ticker_;
};

}  // namespace nivlet::tools
