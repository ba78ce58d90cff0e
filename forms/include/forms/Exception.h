#pragma once
#include <exception>
#include <string>

// The one error type of the game: a failure that carries its message as CP932 bytes.
// Nothing in the game catches it; the form library does, where it dispatched the event.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The message with its one "%s" (or "%d") replaced by arg.
std::string FormatMessage(const std::string& pattern, const std::string& arg);
