// SPDX-License-Identifier: MIT
// The processes still running, found by name: what the tests look for once they have ended Wine or
// weston, to see that nothing of it is left.
#pragma once

#include <string>
#include <vector>

// The processes that still run whose names (their /proc comm, as the kernel cuts it) match one of
// the patterns: a name, "stem*" or "*.ending"; as "name (pid)". In the test's own namespaces, every
// process there is the test's.
std::vector<std::string> running(const std::vector<std::string> &patterns);
