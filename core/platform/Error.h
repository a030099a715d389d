#pragma once

#include <exception>
#include <string>
#include <utility>

namespace nivlet {

// Root of every failure the core throws. `what()` is the user-facing sentence;
// each error type of a subsystem derives from this and keeps its own case.
class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// An operation stopped because its caller asked it to.
class Cancelled : public Error {
public:
    Cancelled() : Error("Cancelled") {}
};

// An operation ran past the time it was given.
class TimedOut : public Error {
public:
    TimedOut() : Error("Took too long") {}
};

// Outside input that does not have the shape a reader needs (stored JSON, wire lines).
class DecodingError : public Error {
public:
    using Error::Error;
};

// A setting of the process (environment, build) that makes an operation impossible.
class ConfigurationError : public Error {
public:
    using Error::Error;
};

}  // namespace nivlet
