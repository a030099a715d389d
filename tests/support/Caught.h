#pragma once

#include <stdexcept>

namespace nivlet::test {

// The error of type `Error` that `action` throws, for checking its fields; a test that
// expects one fails when nothing is thrown.
template <class Error, class Action>
Error caught(Action action) {
    try {
        action();
    } catch (const Error& error) {
        return error;
    }
    throw std::runtime_error("the expected error was not thrown");
}

}  // namespace nivlet::test
