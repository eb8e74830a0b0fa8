#pragma once

// Runs code that may end its process (CSDL's fatal path does) in a child
// process, and hands back what the child printed, its status and the SDL
// calls it made.

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    std::string out;
    std::string err;
    int status;  // the exit status, or -1 when the child did not exit normally
    std::vector<std::string> calls;
};

ChildResult RunInChild(const std::function<void()>& body);
