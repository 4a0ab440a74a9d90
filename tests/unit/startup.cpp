// SPDX-License-Identifier: MIT
// Linked with the programs' own main, an entry file and the stand-in: the start-up binary runs the
// real start-up and prints the state it left when it reaches the event loop.
#include "glrecord.h"

namespace {

const bool printing = (rec::printAtMainLoop = true);

}  // namespace
