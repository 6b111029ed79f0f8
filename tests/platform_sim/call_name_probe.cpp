// Compiled by the tests, never run: a call the simulated desktop records may be
// named as text, and a name it never records must not compile.
#include "platform/sim/sim_platform.hpp"

std::size_t probe(zelto::platform::sim::SimPlatform& sim) {
#ifdef ZELTO_MISSPELT_CALL
    return sim.count("capture.grab.frist");
#else
    return sim.count("capture.grab.first") + sim.count(zelto::platform::sim::Call::keys_add);
#endif
}
