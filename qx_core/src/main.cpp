// The process entry: build the application and run it. The run's exit request is not passed
// on: a normal end is status 0 (a panic ends the process with 101 before this returns).

#include "app/build_app.hpp"

#include <span>

int main(int argc, char** argv) {
    auto app = qx::core::app::build_app(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
    (void)app.run();
    return 0;
}
